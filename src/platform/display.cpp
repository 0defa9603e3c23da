// Display start-up: the mode from the settings or the first-run dialog, input, back buffer.
#include "platform/display.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>

#include "files/fatal.h"
#include "files/screenshot.h"
#include "settings/settings.h"
#include "input/key_table.h"
#include "platform/library_thread.h"
#include "platform/shared_image.h"
#include "platform/wake.h"
#include "platform/window_identity.h"

BITMAP *backbuffer = NULL;

// Microseconds of a clock that never goes back, for how long a notice shows.
static int64_t display_now_us(void)
{
   auto since = std::chrono::steady_clock::now().time_since_epoch();
   return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

// What the first-run dialog offers before the player picks anything.
enum {
   SAFE_WIDTH      = 320,
   SAFE_HEIGHT     = 200,
   DEFAULT_WIDTH   = 640,
   DEFAULT_HEIGHT  = 480
};

// Palette indices of the dialog colours in the 8-bit safe mode, read under
// the ascending grey palette: black text on light grey.
enum {
   SAFE_GUI_FG  = 0,
   SAFE_GUI_BG  = 200,
   SAFE_GUI_MG  = 127
};

#define MODE_ERROR_FORMAT \
   "Error setting %dx%dx%d graphics mode:\n%s\n" \
   "Try delete the file `dunecoil.opt' in the program's directory."

// A failed switch between a window and full screen is told at the foot of the screen this long.
enum { MODE_NOTICE_US = 4000000, MODE_NOTICE_SIZE = 512, MODE_NOTICE_MARGIN = 4 };

// The line that says the last switch or F12 failed, and until when it shows (display_now_us's
// clock). Written only by display_toggle_full_screen and display_screenshot.
static char mode_failure[MODE_NOTICE_SIZE];
static int64_t mode_failure_until_us;

int display_set_mode(int card, int width, int height)
{
   int result = set_gfx_mode(card, width, height, 0, 0);
   if (result == 0) {
      window_identity_apply();
      shared_image_release_at_end();
   }
   return result;
}

void display_mode_taken(int card, int width, int height, int depth)
{
   settings.gfx_card = card;
   settings.gfx_width = width;
   settings.gfx_height = height;
   settings.gfx_depth = depth;

   // A memory bitmap outlives the mode: one of the same size and depth keeps the last frame,
   // which a paused game shows again as it stood.
   if (!backbuffer || backbuffer->w != width || backbuffer->h != height ||
       bitmap_color_depth(backbuffer) != depth) {
      destroy_bitmap(backbuffer);
      backbuffer = create_bitmap(settings.gfx_width, settings.gfx_height);
      if (!backbuffer)
         fatal_error("Not enough memory for double buffering.");
   }
   gui_fg_color = 0;
   gui_bg_color = makecol(200, 200, 200);
}

void display_mode_restore(void)
{
   set_color_depth(settings.gfx_depth);
   if (display_set_mode(settings.gfx_card, settings.gfx_width, settings.gfx_height) < 0)
      fatal_error("Error setting %dx%dx%d graphics mode:\n%s", settings.gfx_width,
                  settings.gfx_height, settings.gfx_depth, allegro_error);
   gui_fg_color = 0;
   gui_bg_color = makecol(200, 200, 200);
}

bool display_toggle_full_screen(void)
{
   bool to_full_screen = is_windowed_mode();
   int card = to_full_screen ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED;
   set_color_depth(settings.gfx_depth);
   if (display_set_mode(card, settings.gfx_width, settings.gfx_height) == 0) {
      display_mode_taken(card, settings.gfx_width, settings.gfx_height, settings.gfx_depth);
      return true;
   }
   snprintf(mode_failure, sizeof mode_failure, "Couldn't switch to %s at %dx%dx%d: %s",
            to_full_screen ? "full screen" : "a window", settings.gfx_width,
            settings.gfx_height, settings.gfx_depth, allegro_error);
   fprintf(stderr, "dunecoil: %s\n", mode_failure);
   mode_failure_until_us = display_now_us() + MODE_NOTICE_US;
   display_mode_restore();
   return false;
}

int display_failure_colour(void)
{
   return makecol(255, 80, 80);
}

bool display_screenshot(BITMAP *frame)
{
   int error = screenshot_save(frame);
   if (error == 0)
      return true;
   bool shown = display_now_us() < mode_failure_until_us;
   snprintf(mode_failure, sizeof mode_failure, "Couldn't save %s: %s", SCREENSHOT_FILE,
            strerror(error));
   // A held F12 fails on every frame: the line is told once while it stays up.
   if (!shown)
      fprintf(stderr, "dunecoil: %s\n", mode_failure);
   mode_failure_until_us = display_now_us() + MODE_NOTICE_US;
   return false;
}

const char *display_mode_failure(void)
{
   return mode_failure;
}

void display_draw_mode_notice(BITMAP *target)
{
   if (mode_failure[0] == 0 || display_now_us() >= mode_failure_until_us)
      return;
   textout_centre_ex(target, font, mode_failure, target->w / 2,
                     target->h - text_height(font) - MODE_NOTICE_MARGIN,
                     makecol(255, 255, 255), 0);
}

bool display_full_screen_typed(int scancode)
{
   return key_table_is(&key_table, ACTION_FULL_SCREEN, scancode) && (key_shifts & KB_ALT_FLAG);
}

static void install_input(void)
{
   if (install_timer() < 0)
      fatal_error("Couldn't install timer.");
   if (install_mouse() < 0)
      fatal_error("Couldn't install mouse.");
   if (install_keyboard() < 0)
      fatal_error("Couldn't install keyboard.");
   library_thread_calm();
   wake_install();
}

// Greys on the library's 0..63 scale; `reversed` puts white at index 0.
static void set_grey_palette(bool reversed)
{
   PALETTE palette;
   for (int i = 0; i < PAL_SIZE; i++) {
      int level = (reversed ? 255 - i : i) >> 2;
      palette[i].r = level;
      palette[i].g = level;
      palette[i].b = level;
      palette[i].filler = 0;
   }
   set_palette(palette);
}

// Lets the player choose driver, resolution and depth in a small safe mode;
// the choice lands in `settings`. A cancel ends the process quietly, with
// nothing written, so the next start asks again.
static void choose_first_mode(void)
{
   if (display_set_mode(GFX_SAFE, SAFE_WIDTH, SAFE_HEIGHT) < 0)
      fatal_error("Error setting 320x200 graphics mode:\n%s", allegro_error);
   install_input();

   // The library picks the default arrow's colours by best fit in the
   // palette in force when the arrow is made, and keeps those indices:
   // made under the reversed greys, the arrow shows in swapped colours
   // once the ascending greys are back for the dialog.
   set_grey_palette(true);
   set_mouse_sprite(NULL);
   set_grey_palette(false);

   gui_fg_color = SAFE_GUI_FG;
   gui_bg_color = SAFE_GUI_BG;
   gui_mg_color = SAFE_GUI_MG;

   settings.gfx_width = DEFAULT_WIDTH;
   settings.gfx_height = DEFAULT_HEIGHT;
   settings.gfx_depth = desktop_color_depth();
   if (gfx_mode_select_ex(&settings.gfx_card, &settings.gfx_width,
                          &settings.gfx_height, &settings.gfx_depth) == 0)
      exit(0);
   if (settings.gfx_depth == 8)
      fatal_error("256 color (8 bpp) video mode not supported.");
}

static void show_initializing(void)
{
   clear_bitmap(screen);
   textout_centre_ex(screen, font, "INITIALIZING...", SCREEN_W / 2,
                     (SCREEN_H - text_height(font)) / 2,
                     makecol(255, 255, 255), 0);
}

void init_display(void)
{
   bool first_run = false;
   if (settings.gfx_width == 0 || settings.gfx_height == 0) {
      choose_first_mode();
      first_run = true;
   }

   // A saved depth was valid when it was saved: it skips the 8-bit test.
   set_color_depth(settings.gfx_depth);
   if (display_set_mode(settings.gfx_card, settings.gfx_width, settings.gfx_height) < 0)
      fatal_error(MODE_ERROR_FORMAT, settings.gfx_width, settings.gfx_height,
                  settings.gfx_depth, allegro_error);
   if (!first_run)
      install_input();

   gui_fg_color = 0;
   gui_bg_color = makecol(200, 200, 200);
   show_initializing();

   backbuffer = create_bitmap(SCREEN_W, SCREEN_H);
   if (!backbuffer)
      fatal_error("Not enough memory for double buffering.");

}
