// Menus: the two dialogs over their backdrop, the options they change and the change of video mode.
#include "ui/menu.h"
#include "ui/address_entry.h"

#include <string.h>

#include <allegro.h>

#include "settings/config.h"
#include "files/fatal.h"
#include "files/picture.h"
#include "settings/settings.h"
#include "history/pace.h"
#include "loop/choices.h"
#include "loop/frame_pace.h"
#include "platform/display.h"
#include "platform/quit.h"
#include "sound/sound.h"
#include "ui/backdrop.h"
#include "ui/board.h"
#include "ui/controls.h"
#include "ui/help.h"
#include "ui/mute_mark.h"

// Indices of the buttons, which do_dialog returns, then of the invisible
// objects after them.
enum { MAIN_PLAY, MAIN_OPTIONS, MAIN_BEST, MAIN_QUIT, MAIN_REST, MAIN_SOUND, MAIN_HELP,
       MAIN_FULL_SCREEN, MAIN_OBJECTS };
enum { OPTION_VIDEO, OPTION_STYLE, OPTION_LOD, OPTION_FRAMES, OPTION_PACE, OPTION_VIEW,
       OPTION_MUSIC, OPTION_VOLUME, OPTION_CONTROLS, OPTION_BOARD, OPTION_BACK, OPTION_REST, OPTION_SOUND,
       OPTION_HELP, OPTION_FULL_SCREEN, OPTION_OBJECTS };

// How long a dialog with nothing to do sleeps before it looks at the
// mouse and keyboard again: short enough to feel instant.
enum { MENU_IDLE_REST_MS = 10 };

enum { LOD_LOW = 2, LOD_HIGH = 4 };
enum { MODE_REPORT_SIZE = 512 };

#define NO_8BPP_MESSAGE  "256 color (8 bpp) video mode not supported."
#define OOPS_BUTTON      "&Oops"
#define OOPS_KEY         'o'

// Invisible and never focused: each pass in which nothing happens, the
// dialog manager calls it idle, and it gives the processor back for a
// moment instead of looking again at once.
static int menu_rest_proc(int msg, DIALOG *d, int c)
{
   (void)d;
   (void)c;
   if (msg == MSG_IDLE)
      rest(MENU_IDLE_REST_MS);
   return D_O_K;
}

// Invisible: Alt+Enter, whatever has the focus, closes the dialog on this object, so that the
// menu switches between a window and full screen and shows the dialog again.
static int menu_full_screen_proc(int msg, DIALOG *d, int c)
{
   (void)d;
   if (msg == MSG_XCHAR && display_full_screen_typed(c >> 8))
      return D_CLOSE | D_USED_CHAR;
   return D_O_K;
}

// Which way the next press of the Volume button goes; Left and Right set it too. Only the
// options dialog changes it.
static bool volume_rising = true;

static void menu_set_volume(DIALOG *button, int volume);

// The Volume button: a press steps the volume as sound_volume_after_press says and closes the
// dialog as any button does; Left and Right, while it has the focus, lower and raise it by a
// step at once, and the button shows the new level.
static int menu_volume_proc(int msg, DIALOG *d, int c)
{
   if (msg == MSG_CHAR && (d->flags & D_GOTFOCUS)) {
      int scancode = c >> 8;
      if (scancode == KEY_LEFT || scancode == KEY_RIGHT) {
         volume_rising = scancode == KEY_RIGHT;
         menu_set_volume(d, sound_volume() + (volume_rising ? 1 : -1));
         sound_menu_choice();
         return D_USED_CHAR;
      }
   }
   return d_button_proc(msg, d, c);
}

// The templates. Positions are relative until centre_dialog moves a copy;
// the colours come from set_dialog_color. Each ends with a null proc.
// The invisible objects have no size, so centring leaves the buttons as
// placed.
static const DIALOG MAIN_TEMPLATE[MAIN_OBJECTS + 1] = {
   /* proc           x  y   w    h   fg bg key  flags   d1 d2 dp                   dp2   dp3 */
   { d_button_proc,  0, 0,  240, 20, 0, 0, 'p', D_EXIT, 0, 0, (void *)"&Play",    NULL, NULL },
   { d_button_proc,  0, 30, 240, 20, 0, 0, 'o', D_EXIT, 0, 0, (void *)"&Options", NULL, NULL },
   { d_button_proc,  0, 60, 240, 20, 0, 0, 'b', D_EXIT, 0, 0, (void *)"&Best games", NULL, NULL },
   { d_button_proc,  0, 90, 240, 20, 0, 0, 'q', D_EXIT, 0, 0, (void *)"&Quit",    NULL, NULL },
   { menu_rest_proc, 0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,               NULL, NULL },
   { d_sound_proc,   0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,               NULL, NULL },
   { d_help_proc,    0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,               NULL, NULL },
   { menu_full_screen_proc, 0, 0, 0, 0, 0, 0, 0, 0,     0, 0, NULL,               NULL, NULL },
   { NULL,           0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,               NULL, NULL }
};

// The frames button's longer text needs a wider button, as much wider on
// either side, so that centring the dialog leaves the others centred.
enum { FRAMES_WIDEN = 36 };

// The board's address is typed on a line this far above the screen's
// bottom, under the options' buttons.
enum { ADDRESS_ENTRY_ABOVE_BOTTOM = 36 };

// The style, detail, frames, pace, view, music, volume and board buttons get
// their texts before each showing. M is the mute key everywhere, so Music
// takes its u.
static const DIALOG OPTIONS_TEMPLATE[OPTION_OBJECTS + 1] = {
   /* proc           x  y   w    h   fg bg key  flags   d1 d2 dp                       dp2   dp3 */
   { d_button_proc,  0, 0,  240, 20, 0, 0, 'v', D_EXIT, 0, 0, (void *)"&Video modes", NULL, NULL },
   { d_button_proc,  0, 30, 240, 20, 0, 0, 's', D_EXIT, 0, 0, NULL,                   NULL, NULL },
   { d_button_proc,  0, 60, 240, 20, 0, 0, 'l', D_EXIT, 0, 0, NULL,                   NULL, NULL },
   { d_button_proc,  -FRAMES_WIDEN, 90, 240 + 2 * FRAMES_WIDEN, 20, 0, 0, 'f', D_EXIT, 0, 0, NULL, NULL, NULL },
   { d_button_proc,  0, 120, 240, 20, 0, 0, 'p', D_EXIT, 0, 0, NULL,                   NULL, NULL },
   { d_button_proc,  0, 150, 240, 20, 0, 0, 'w', D_EXIT, 0, 0, NULL,                   NULL, NULL },
   { d_button_proc,  0, 180, 240, 20, 0, 0, 'u', D_EXIT, 0, 0, NULL,                   NULL, NULL },
   { menu_volume_proc, 0, 210, 240, 20, 0, 0, 'o', D_EXIT, 0, 0, NULL,                 NULL, NULL },
   { d_button_proc,  0, 240, 240, 20, 0, 0, 'c', D_EXIT, 0, 0, (void *)"&Controls",   NULL, NULL },
   { d_button_proc,  0, 270, 240, 20, 0, 0, 'r', D_EXIT, 0, 0, NULL,                   NULL, NULL },
   { d_button_proc,  0, 300, 240, 20, 0, 0, 'b', D_EXIT, 0, 0, (void *)"&Back",       NULL, NULL },
   { menu_rest_proc, 0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,                   NULL, NULL },
   { d_sound_proc,   0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,                   NULL, NULL },
   { d_help_proc,    0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,                   NULL, NULL },
   { menu_full_screen_proc, 0, 0, 0, 0, 0, 0, 0, 0,     0, 0, NULL,                   NULL, NULL },
   { NULL,           0, 0,  0,   0,  0, 0, 0,   0,      0, 0, NULL,                   NULL, NULL }
};

// Indexed by snake_style.
static const char *const STYLE_LABELS[] = {
   "&Snake: Radioactive waste",
   "&Snake: Jelly like substance"
};

// Indexed by lod - LOD_LOW.
static const char *const LOD_LABELS[] = {
   "&Level of Detail: Low",
   "&Level of Detail: Normal",
   "&Level of Detail: High"
};

// Indexed by game_pace.
static const char *const PACE_LABELS[PACE_COUNT] = {
   "&Pace: Calm",
   "&Pace: Normal",
   "&Pace: Quick",
   "&Pace: Frantic"
};

// Indexed by game_view.
static const char *const VIEW_LABELS[] = {
   "Vie&w: turns to the goal",
   "Vie&w: follows the snake"
};

// Indexed by frames_kind.
static const char *const FRAMES_LABELS[] = {
   "&Frames: as fast as possible",
   "&Frames: only when the picture changes"
};

// Indexed by whether the music is on.
static const char *const MUSIC_LABELS[] = {
   "M&usic: off",
   "M&usic: on"
};

// Indexed by the volume, 0 to 10.
static const char *const VOLUME_LABELS[] = {
   "V&olume: 0", "V&olume: 1", "V&olume: 2", "V&olume: 3", "V&olume: 4", "V&olume: 5",
   "V&olume: 6", "V&olume: 7", "V&olume: 8", "V&olume: 9", "V&olume: 10"
};

// Sets the volume (clamped to 0..10), keeps it in dunecoil.cfg and shows it on the button.
static void menu_set_volume(DIALOG *button, int volume)
{
   sound_set_volume(volume);
   config_set_int(CONFIG_VOLUME, sound_volume());
   button->dp = (void *)VOLUME_LABELS[sound_volume()];
   scare_mouse();
   object_message(button, MSG_DRAW, 0);
   unscare_mouse();
}

// One showing of the menus: private copies of both dialogs, and the
// picture behind them, kept at the size of the screen it was made for.
struct Menu {
   DIALOG main[MAIN_OBJECTS + 1];
   DIALOG options[OPTION_OBJECTS + 1];
   BITMAP *backdrop;
};

static void menu_redraw_backdrop(const Menu *menu)
{
   menu_draw_backdrop(menu->backdrop);
}

// The options' buttons keep the template's spacing where the screen is
// tall enough and close up where it is not, so that the smallest mode the
// game takes (320x200) still shows every one of them, in the same order.
enum { OPTION_STEP = 30, OPTION_HEIGHT = 20, OPTION_MARGIN = 4, OPTION_BUTTONS = OPTION_BACK + 1 };

static void menu_space_options(DIALOG *options)
{
   int step = MIN(OPTION_STEP, (SCREEN_H - OPTION_MARGIN) / OPTION_BUTTONS);
   int top = options[0].y;
   for (int i = 0; i < OPTION_BUTTONS; i++) {
      options[i].y = top + i * step;
      options[i].h = MIN(OPTION_HEIGHT, step - 2);
   }
}

static void menu_layout(Menu *menu)
{
   menu_space_options(menu->options);
   centre_dialog(menu->main);
   centre_dialog(menu->options);
   set_dialog_color(menu->main, gui_fg_color, gui_bg_color);
   set_dialog_color(menu->options, gui_fg_color, gui_bg_color);
}

// Mars at twice its size in the middle of black.
static void menu_paint_mars(BITMAP *backdrop)
{
   BITMAP *mars = picture_load("mars.bmp", "%s: %s");
   stretch_blit(mars, backdrop, 0, 0, mars->w, mars->h,
                (backdrop->w - 2 * mars->w) / 2, (backdrop->h - 2 * mars->h) / 2,
                2 * mars->w, 2 * mars->h);
   destroy_bitmap(mars);
   blit(backdrop, screen, 0, 0, 0, 0, backdrop->w, backdrop->h);
}

// The screen as the game left it, without the pointer over it: the copy is stretched and shown
// again long after the pointer has moved on.
static void menu_copy_screen(BITMAP *backdrop)
{
   scare_mouse();
   blit(screen, backdrop, 0, 0, 0, 0, backdrop->w, backdrop->h);
   unscare_mouse();
}

static void menu_open(Menu *menu, bool with_mars)
{
   memcpy(menu->main, MAIN_TEMPLATE, sizeof menu->main);
   memcpy(menu->options, OPTIONS_TEMPLATE, sizeof menu->options);

   menu->backdrop = create_bitmap(SCREEN_W, SCREEN_H);
   if (!menu->backdrop)
      fatal_error("not enough memory");
   clear_bitmap(menu->backdrop);
   if (with_mars)
      menu_paint_mars(menu->backdrop);
   else
      menu_copy_screen(menu->backdrop);
   help_draw_hint(screen);
   menu_layout(menu);
}

// The screen's old contents are gone with the old mode: the backdrop is
// all that is left of them, so it is converted rather than re-read.
static void menu_mode_set(Menu *menu, int card, int width, int height, int depth)
{
   if (depth != settings.gfx_depth) {
      BITMAP *converted = create_bitmap(menu->backdrop->w, menu->backdrop->h);
      if (!converted)
         fatal_error("not enough memory");
      blit(menu->backdrop, converted, 0, 0, 0, 0, converted->w, converted->h);
      destroy_bitmap(menu->backdrop);
      menu->backdrop = converted;
   }
   menu_redraw_backdrop(menu);
   display_mode_taken(card, width, height, depth);
   menu_layout(menu);
}

// The new mode was refused: back to the old one, then tell the player.
static void menu_mode_refused(const Menu *menu, int width, int height, int depth)
{
   char line1[MODE_REPORT_SIZE];
   char line2[MODE_REPORT_SIZE];
   uszprintf(line1, sizeof line1, "Error setting %dx%dx%d graphics mode:",
             width, height, depth);
   // Taken now: setting the old mode again overwrites the library's text.
   ustrzcpy(line2, sizeof line2, allegro_error);

   display_mode_restore();
   menu_redraw_backdrop(menu);
   alert(line1, line2, NULL, OOPS_BUTTON, NULL, OOPS_KEY, 0);
}

// Alt+Enter in a menu: the same screen again in the other kind of mode, or the old one kept
// and one line saying why.
static void menu_toggle_full_screen(Menu *menu)
{
   bool switched = display_toggle_full_screen();
   menu_redraw_backdrop(menu);
   menu_layout(menu);
   if (!switched)
      alert(display_mode_failure(), NULL, NULL, OOPS_BUTTON, NULL, OOPS_KEY, 0);
}

static void menu_change_video_mode(Menu *menu)
{
   int card = settings.gfx_card;
   int width = settings.gfx_width;
   int height = settings.gfx_height;
   int depth = settings.gfx_depth;
   if (gfx_mode_select_ex(&card, &width, &height, &depth) == 0)
      return;
   if (depth == 8) {
      alert(NO_8BPP_MESSAGE, NULL, NULL, OOPS_BUTTON, NULL, OOPS_KEY, 0);
      return;
   }
   set_color_depth(depth);
   if (display_set_mode(card, width, height) == 0)
      menu_mode_set(menu, card, width, height, depth);
   else
      menu_mode_refused(menu, width, height, depth);
}

// The dialog shows its dotted focus box on `focus` alone.
static int menu_dialog(DIALOG *dialog, int focus)
{
   for (DIALOG *object = dialog; object->proc; object++)
      object->flags &= ~D_GOTFOCUS;
   return do_dialog(dialog, focus);
}

// Runs the options dialog until Back or Escape. The focus stays on the
// button last chosen, as the player left it.
static void menu_options(Menu *menu)
{
   int focus = OPTION_VIDEO;
   for (;;) {
      menu->options[OPTION_STYLE].dp = (void *)STYLE_LABELS[settings.snake_style];
      menu->options[OPTION_LOD].dp = (void *)LOD_LABELS[settings.lod - LOD_LOW];
      menu->options[OPTION_FRAMES].dp = (void *)FRAMES_LABELS[frames_kind];
      menu->options[OPTION_PACE].dp = (void *)PACE_LABELS[game_pace];
      menu->options[OPTION_VIEW].dp = (void *)VIEW_LABELS[game_view];
      menu->options[OPTION_MUSIC].dp = (void *)MUSIC_LABELS[sound_music() ? 1 : 0];
      menu->options[OPTION_VOLUME].dp = (void *)VOLUME_LABELS[sound_volume()];
      menu->options[OPTION_BOARD].dp = (void *)address_entry_label();
      int choice = menu_dialog(menu->options, focus);
      menu_redraw_backdrop(menu);
      if (close_requested)
         return;
      if (choice == OPTION_FULL_SCREEN) {
         menu_toggle_full_screen(menu);
         continue;
      }
      if (choice >= 0) {
         focus = choice;
         sound_menu_choice();
      }

      switch (choice) {
      case OPTION_BACK:
      case -1:
         return;
      case OPTION_STYLE:
         settings.snake_style = 1 - settings.snake_style;
         break;
      case OPTION_LOD:
         settings.lod = settings.lod == LOD_HIGH ? LOD_LOW : settings.lod + 1;
         break;
      case OPTION_VIDEO:
         menu_change_video_mode(menu);
         break;
      case OPTION_BOARD:
         address_entry_run(SCREEN_H - ADDRESS_ENTRY_ABOVE_BOTTOM);
         menu_redraw_backdrop(menu);
         if (close_requested)
            return;
         break;
      case OPTION_CONTROLS:
         controls_run(menu->backdrop);
         menu_redraw_backdrop(menu);
         if (close_requested)
            return;
         break;
      case OPTION_FRAMES:
         frames_kind = frames_kind == FRAMES_ON_CHANGE ? FRAMES_AS_FAST_AS_POSSIBLE
                                                       : FRAMES_ON_CHANGE;
         break;
      case OPTION_PACE:
         game_pace = (game_pace + 1) % PACE_COUNT;
         break;
      case OPTION_VIEW:
         game_view = 1 - game_view;
         break;
      case OPTION_MUSIC:
         sound_set_music(!sound_music());
         config_set_int(CONFIG_MUSIC, sound_music() ? 1 : 0);
         break;
      case OPTION_VOLUME:
         sound_set_volume(sound_volume_after_press(sound_volume(), &volume_rising));
         config_set_int(CONFIG_VOLUME, sound_volume());
         break;
      }
   }
}

// Runs the main menu until Play (true) or Quit (false).
static bool menu_main(Menu *menu)
{
   for (;;) {
      int choice = do_dialog(menu->main, MAIN_PLAY);
      menu_redraw_backdrop(menu);
      if (close_requested)
         return false;
      if (choice == MAIN_FULL_SCREEN) {
         menu_toggle_full_screen(menu);
         continue;
      }
      if (choice >= 0)
         sound_menu_choice();

      switch (choice) {
      case MAIN_PLAY:
         return true;
      case MAIN_QUIT:
      case -1:
         return false;
      case MAIN_OPTIONS:
         menu_options(menu);
         if (close_requested)
            return false;
         break;
      case MAIN_BEST:
         board_run();
         menu_redraw_backdrop(menu);
         if (close_requested)
            return false;
         break;
      }
   }
}

bool run_menu(bool with_mars)
{
   Menu menu;
   menu_open(&menu, with_mars);
   bool play = menu_main(&menu);
   destroy_bitmap(menu.backdrop);
   return play;
}
