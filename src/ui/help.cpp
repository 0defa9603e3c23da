// Help: the page itself, how it is drawn over the screen and how it closes.
#include "ui/help.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include "files/fatal.h"
#include "input/key_table.h"
#include "platform/quit.h"

const char *const HELP_TITLE = "DUNECOIL: HOW TO PLAY";

// The gases are listed from the best to the plainest, so that the range
// of what a meal is worth shows at a glance.
const HelpGas HELP_GASES[] = {
   /* kind  text */
   { 15,    "H: 226 points, 15 segments" },
   { 11,    "H2O: 122 points, 11 segments" },
   { 3,     "CO2: 10 points, 3 segments" },
   { 0,     "N2: 1 point, no growth" },
};
const int HELP_GAS_COUNT = sizeof HELP_GASES / sizeof HELP_GASES[0];

// Empty strings are blank lines. The controls follow the aim with none between: the page keeps
// its 21 lines, and so its place on a 640x480 screen, with Alt+Enter among them.
static const char *const HELP_LINES_HEAD[] = {
   HELP_TITLE,
   "",
   "Eat molecules to score and grow; biting your own body ends the game.",
   "click on the moon   the snake heads there and the view turns",
};
// The keys the player may change, as the key table has them when the page is drawn.
static const struct {
   KeyAction action;
   const char *what;
} HELP_KEY_ROWS[] = {
   { ACTION_TURN_LEFT,  "turn left while held" },
   { ACTION_TURN_RIGHT, "turn right while held" },
   { ACTION_PAUSE,      "pause; press again to go on" },
   { ACTION_MUTE,       "sound off and on" },
   { ACTION_WIREFRAME,  "shaded or wireframe moon" },
   { ACTION_SCREENSHOT, "save the frame as screen.bmp" },
   { ACTION_FULL_SCREEN, "full screen or a window, and back" },
};
static const char *const HELP_LINES_AFTER_KEYS[] = {
   "Escape              end the game, scored; in the menus: back, quit",
   "F1                  this page",
   "close button        quit; a game in progress is scored first",
   "S in the table      send the chosen game to the board",
};
static const char *const HELP_LINES_AFTER_GASES[] = {
   "",
   "Escape, F1 or a click closes this page.",
};
enum {
   HELP_BEFORE_KEYS = sizeof HELP_LINES_HEAD / sizeof HELP_LINES_HEAD[0],
   HELP_KEYS = sizeof HELP_KEY_ROWS / sizeof HELP_KEY_ROWS[0],
   HELP_AFTER_KEYS = sizeof HELP_LINES_AFTER_KEYS / sizeof HELP_LINES_AFTER_KEYS[0],
   HELP_BEFORE = HELP_BEFORE_KEYS + HELP_KEYS + HELP_AFTER_KEYS,
   HELP_AFTER = sizeof HELP_LINES_AFTER_GASES / sizeof HELP_LINES_AFTER_GASES[0]
};

// The page's box: lines of the 8-pixel font 12 apart, a margin around.
enum {
   HELP_LINE_STEP = 12,
   HELP_MARGIN = 12,
   HELP_REST_MS = 10,      // the page gives the processor back while it waits
   HINT_PADDING = 3,
   HINT_INSET = 6          // from the screen's edges
};

#define HELP_HINT "F1: help"

int help_line_count(void)
{
   return HELP_BEFORE + HELP_GAS_COUNT + HELP_AFTER;
}

// The keys' column is as wide as this; the text after it starts one column further.
enum { HELP_KEYS_WIDTH = 19, HELP_ROW_SIZE = 96 };

// A key row as it reads now: "Left or A           turn left while held".
static const char *help_key_row(int row)
{
   static char texts[HELP_KEYS][HELP_ROW_SIZE];
   char keys[HELP_ROW_SIZE / 2];
   key_table_describe(&key_table, HELP_KEY_ROWS[row].action, keys, sizeof keys);
   snprintf(texts[row], sizeof texts[row], "%-*s %s", HELP_KEYS_WIDTH, keys,
            HELP_KEY_ROWS[row].what);
   return texts[row];
}

const char *help_line(int i)
{
   if (i < HELP_BEFORE_KEYS)
      return HELP_LINES_HEAD[i];
   if (i < HELP_BEFORE_KEYS + HELP_KEYS)
      return help_key_row(i - HELP_BEFORE_KEYS);
   if (i < HELP_BEFORE)
      return HELP_LINES_AFTER_KEYS[i - HELP_BEFORE_KEYS - HELP_KEYS];
   i -= HELP_BEFORE;
   if (i < HELP_GAS_COUNT)
      return HELP_GASES[i].text;
   return HELP_LINES_AFTER_GASES[i - HELP_GAS_COUNT];
}

// Where the page lies on a bitmap of w by h pixels.
struct HelpBox {
   int x, y, w, h;
};

static HelpBox help_box(int w, int h)
{
   int widest = 0;
   for (int i = 0; i < help_line_count(); i++) {
      int width = text_length(font, help_line(i));
      if (width > widest)
         widest = width;
   }
   HelpBox box;
   box.w = widest + 2 * HELP_MARGIN;
   box.h = help_line_count() * HELP_LINE_STEP + 2 * HELP_MARGIN;
   box.x = (w - box.w) / 2;
   box.y = (h - box.h) / 2;
   return box;
}

void help_draw(BITMAP *bmp)
{
   HelpBox box = help_box(bmp->w, bmp->h);
   rectfill(bmp, box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, gui_bg_color);
   rect(bmp, box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, gui_fg_color);
   for (int i = 0; i < help_line_count(); i++)
      textout_ex(bmp, font, help_line(i), box.x + HELP_MARGIN,
                 box.y + HELP_MARGIN + i * HELP_LINE_STEP, gui_fg_color, gui_bg_color);
}

void help_draw_hint(BITMAP *bmp)
{
   int w = text_length(font, HELP_HINT);
   int h = text_height(font);
   int x = HINT_INSET + HINT_PADDING;
   int y = bmp->h - HINT_INSET - HINT_PADDING - h;
   rectfill(bmp, x - HINT_PADDING, y - HINT_PADDING, x + w + HINT_PADDING - 1,
            y + h + HINT_PADDING - 1, gui_bg_color);
   textout_ex(bmp, font, HELP_HINT, x, y, gui_fg_color, gui_bg_color);
}

// A press of the left button while the page is up, however short: a
// click quicker than the page's rest would never show in mouse_b. Set on
// the library's input thread, read and cleared on the main one.
static std::atomic<bool> help_pressed;

static void help_mouse_event(int flags)
{
   if (flags & MOUSE_FLAG_LEFT_DOWN)
      help_pressed = true;
}
END_OF_STATIC_FUNCTION(help_mouse_event)

// Until Escape or F1 is typed, the button is pressed anew, or the window
// is to close. A button already down when the page opened must be let go
// first.
static void help_wait(void)
{
   help_pressed = false;
   void (*old_callback)(int) = mouse_callback;
   mouse_callback = help_mouse_event;
   while (!close_requested) {
      if (keypressed()) {
         int scancode = readkey() >> 8;
         if (scancode == KEY_ESC || scancode == KEY_F1)
            break;
      }
      if (help_pressed.exchange(false))
         break;
      rest(HELP_REST_MS);
   }
   mouse_callback = old_callback;
   // The menu and the game read Escape and the button as they are held:
   // the ones that closed the page must not act there too.
   while ((key[KEY_ESC] || key[KEY_F1] || (mouse_b & 1)) && !close_requested)
      rest(1);
   clear_keybuf();
}

void help_show(void)
{
   // The F1 that opened the page may still sit in the buffer.
   clear_keybuf();
   HelpBox box = help_box(SCREEN_W, SCREEN_H);
   BITMAP *under = create_bitmap(box.w, box.h);
   if (!under)
      fatal_error("not enough memory");
   scare_mouse();
   blit(screen, under, box.x, box.y, 0, 0, box.w, box.h);
   help_draw(screen);
   unscare_mouse();

   help_wait();

   scare_mouse();
   blit(under, screen, 0, 0, box.x, box.y, box.w, box.h);
   unscare_mouse();
   destroy_bitmap(under);
}

int d_help_proc(int msg, DIALOG *d, int c)
{
   (void)d;
   if (msg == MSG_XCHAR && (c >> 8) == KEY_F1) {
      help_show();
      return D_USED_CHAR;
   }
   return D_O_K;
}

void help_key_reset(HelpKey *help_key)
{
   help_key->f1_held = key[KEY_F1] != 0;
}

bool help_key_pressed(HelpKey *help_key)
{
   bool down = key[KEY_F1] != 0;
   bool pressed = down && !help_key->f1_held;
   help_key->f1_held = down;
   return pressed;
}
