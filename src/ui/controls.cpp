// The Controls screen: a dialog of one button per action, Defaults and Back, and a line for what a choice did.
#include "ui/controls.h"

#include <stdio.h>
#include <string.h>

#include <allegro.h>

#include "input/key_table.h"
#include "platform/quit.h"
#include "sound/sound.h"
#include "ui/backdrop.h"
#include "ui/help.h"
#include "ui/mute_mark.h"

// The dialog's objects: the actions' buttons first, in KeyAction's order, then the texts above
// and below them and the invisible ones.
enum { CONTROLS_DEFAULTS = ACTION_COUNT, CONTROLS_BACK, CONTROLS_BUTTONS,
       CONTROLS_TITLE = CONTROLS_BUTTONS, CONTROLS_HOW, CONTROLS_LINE, CONTROLS_REST,
       CONTROLS_HELP, CONTROLS_OBJECTS };

// The buttons are spaced as the options' are (20 high, 30 apart) where the screen is tall
// enough, and close up where it is not, down to the 320x200 mode; the title and the line on
// how to choose take a text row each above them, the answer line one below.
enum {
   CONTROLS_W      = 280,
   CONTROLS_H      = 20,
   CONTROLS_STEP   = 30,
   CONTROLS_TEXT_ROW = 12,
   CONTROLS_MARGIN = 4,
   CONTROLS_REST_MS = 10,
   CONTROLS_TEXT   = 64,    // a button's text; its label and keys take at most half each
   CONTROLS_HALF   = 32,
   CONTROLS_LINE_SIZE = 96
};

#define CONTROLS_TITLE_TEXT "CONTROLS"
#define CONTROLS_HOW_TEXT "Choose an action, then press its new key."
#define CONTROLS_ASK      "Press a key for %.30s (Escape: keep it)"
#define CONTROLS_TAKEN    "That key is for %.30s already."
#define CONTROLS_RESERVED "Escape and F1 keep their meanings."
#define CONTROLS_FIXED    "Help stays on F1."
#define CONTROLS_SET      "%.30s: %.30s"
#define CONTROLS_RESET    "Every key is back to its default."

// The buttons' texts and the line, rewritten before each showing.
static char button_texts[ACTION_COUNT][CONTROLS_TEXT];
static char line_text[CONTROLS_LINE_SIZE];

// As the menus' own: the dialog gives the processor back while it waits.
static int controls_rest_proc(int msg, DIALOG *d, int c)
{
   (void)d;
   (void)c;
   if (msg == MSG_IDLE) {
      sound_update();
      rest(CONTROLS_REST_MS);
   }
   return D_O_K;
}

// A text centred over the buttons, in white on the screen's black.
static void controls_text(DIALOG *d, int y, const char *text)
{
   d->proc = d_ctext_proc;
   d->x = CONTROLS_W / 2;
   d->y = y;
   d->h = CONTROLS_TEXT_ROW;
   d->dp = (void *)text;
}

static void controls_make(DIALOG *dialog)
{
   memset(dialog, 0, sizeof(DIALOG) * (CONTROLS_OBJECTS + 1));
   int step = MIN(CONTROLS_STEP,
                  (SCREEN_H - CONTROLS_MARGIN - 3 * CONTROLS_TEXT_ROW) / CONTROLS_BUTTONS);
   for (int i = 0; i < CONTROLS_BUTTONS; i++) {
      DIALOG *d = &dialog[i];
      d->proc = d_button_proc;
      d->y = i * step;
      d->w = CONTROLS_W;
      d->h = MIN(CONTROLS_H, step - 2);
      d->flags = D_EXIT;
      d->dp = i < ACTION_COUNT ? (void *)button_texts[i] : NULL;
   }
   dialog[CONTROLS_DEFAULTS].dp = (void *)"&Defaults";
   dialog[CONTROLS_DEFAULTS].key = 'd';
   dialog[CONTROLS_BACK].dp = (void *)"&Back";
   dialog[CONTROLS_BACK].key = 'b';
   controls_text(&dialog[CONTROLS_TITLE], -2 * CONTROLS_TEXT_ROW, CONTROLS_TITLE_TEXT);
   controls_text(&dialog[CONTROLS_HOW], -CONTROLS_TEXT_ROW, CONTROLS_HOW_TEXT);
   controls_text(&dialog[CONTROLS_LINE], CONTROLS_BUTTONS * step, line_text);
   dialog[CONTROLS_REST].proc = controls_rest_proc;
   dialog[CONTROLS_HELP].proc = d_help_proc;
   centre_dialog(dialog);
   set_dialog_color(dialog, gui_fg_color, gui_bg_color);
   for (int i = CONTROLS_TITLE; i <= CONTROLS_LINE; i++) {
      dialog[i].fg = makecol(255, 255, 255);
      dialog[i].bg = 0;
   }
}

static void controls_label(void)
{
   for (int a = 0; a < ACTION_COUNT; a++) {
      char keys[CONTROLS_HALF];
      key_table_describe(&key_table, (KeyAction)a, keys, sizeof keys);
      char label[CONTROLS_HALF - 4];
      snprintf(label, sizeof label, "%s", key_action_label((KeyAction)a));
      label[0] = (char)(label[0] - 'a' + 'A');
      snprintf(button_texts[a], sizeof button_texts[a], "%s: %s", label, keys);
   }
}

// The whole screen again: the backdrop, then every object of the dialog.
static void controls_redraw(DIALOG *dialog, BITMAP *backdrop)
{
   scare_mouse();
   menu_draw_backdrop(backdrop);
   for (DIALOG *d = dialog; d->proc; d++)
      object_message(d, MSG_DRAW, 0);
   unscare_mouse();
}

// Shows the line in place of the last one, over the dialog.
static void controls_say(DIALOG *dialog, BITMAP *backdrop, const char *text)
{
   snprintf(line_text, sizeof line_text, "%s", text);
   controls_redraw(dialog, backdrop);
}

// Waits for one key for the action and answers it on the line.
static void controls_choose(DIALOG *dialog, BITMAP *backdrop, KeyAction action)
{
   char text[CONTROLS_LINE_SIZE];
   if (key_action_fixed(action)) {
      controls_say(dialog, backdrop, CONTROLS_FIXED);
      return;
   }
   snprintf(text, sizeof text, CONTROLS_ASK, key_action_label(action));
   controls_say(dialog, backdrop, text);
   clear_keybuf();
   while (!keypressed() && !close_requested)
      rest(CONTROLS_REST_MS);
   if (close_requested)
      return;
   int scancode = readkey() >> 8;
   if (scancode == KEY_ESC) {
      controls_say(dialog, backdrop, "");
      return;
   }
   KeyAction holder = ACTION_COUNT;
   switch (key_table_choose(&key_table, action, scancode, &holder)) {
   case KEY_CHOSEN: {
      char keys[CONTROLS_HALF];
      key_table_describe(&key_table, action, keys, sizeof keys);
      snprintf(text, sizeof text, CONTROLS_SET, key_action_label(action), keys);
      break;
   }
   case KEY_TAKEN:
      snprintf(text, sizeof text, CONTROLS_TAKEN, key_action_label(holder));
      break;
   case KEY_RESERVED:
      snprintf(text, sizeof text, "%s", CONTROLS_RESERVED);
      break;
   case KEY_FIXED:
      snprintf(text, sizeof text, "%s", CONTROLS_FIXED);
      break;
   }
   snprintf(line_text, sizeof line_text, "%s", text);
}

void controls_run(BITMAP *backdrop)
{
   DIALOG dialog[CONTROLS_OBJECTS + 1];
   line_text[0] = 0;
   int focus = 0;
   for (;;) {
      controls_label();
      controls_make(dialog);
      menu_draw_backdrop(backdrop);
      int choice = do_dialog(dialog, focus);
      if (close_requested || choice < 0 || choice == CONTROLS_BACK)
         return;
      sound_menu_choice();
      focus = choice;
      if (choice == CONTROLS_DEFAULTS) {
         key_table_defaults(&key_table);
         snprintf(line_text, sizeof line_text, "%s", CONTROLS_RESET);
         continue;
      }
      controls_choose(dialog, backdrop, (KeyAction)choice);
   }
}
