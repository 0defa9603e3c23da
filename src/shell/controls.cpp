// The Controls screen: a dialog of one button per action, Defaults and Back, and a line for what a choice did.
#include "shell/controls.h"

#include <stdio.h>
#include <string.h>

#include <allegro.h>

#include "input/key_table.h"
#include "shell/game.h"
#include "shell/mute_mark.h"
#include "sound/sound.h"

// The dialog's objects: the actions' buttons first, in KeyAction's order.
enum { CONTROLS_DEFAULTS = ACTION_COUNT, CONTROLS_BACK, CONTROLS_LINE, CONTROLS_REST,
       CONTROLS_OBJECTS };

// Rows small enough for ten buttons and the line in the 320x200 mode.
enum {
   CONTROLS_W      = 280,
   CONTROLS_H      = 14,
   CONTROLS_STEP   = 16,
   CONTROLS_REST_MS = 10,
   CONTROLS_TEXT   = 64,    // a button's text; its label and keys take at most half each
   CONTROLS_HALF   = 32,
   CONTROLS_LINE_SIZE = 96
};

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

static void controls_make(DIALOG *dialog)
{
   memset(dialog, 0, sizeof(DIALOG) * (CONTROLS_OBJECTS + 1));
   for (int i = 0; i < ACTION_COUNT + 2; i++) {
      DIALOG *d = &dialog[i];
      d->proc = d_button_proc;
      d->y = i * CONTROLS_STEP;
      d->w = CONTROLS_W;
      d->h = CONTROLS_H;
      d->flags = D_EXIT;
      d->dp = i < ACTION_COUNT ? (void *)button_texts[i] : NULL;
   }
   dialog[CONTROLS_DEFAULTS].dp = (void *)"&Defaults";
   dialog[CONTROLS_DEFAULTS].key = 'd';
   dialog[CONTROLS_BACK].dp = (void *)"&Back";
   dialog[CONTROLS_BACK].key = 'b';
   DIALOG *line = &dialog[CONTROLS_LINE];
   line->proc = d_ctext_proc;
   line->x = CONTROLS_W / 2;
   line->y = (ACTION_COUNT + 2) * CONTROLS_STEP;
   line->h = CONTROLS_H;
   line->dp = line_text;
   dialog[CONTROLS_REST].proc = controls_rest_proc;
   centre_dialog(dialog);
   set_dialog_color(dialog, gui_fg_color, gui_bg_color);
   // Text on the screen's black, below the buttons.
   line->fg = makecol(255, 255, 255);
   line->bg = 0;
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

// Shows the line alone, over the dialog.
static void controls_say(DIALOG *dialog, const char *text)
{
   snprintf(line_text, sizeof line_text, "%s", text);
   DIALOG *line = &dialog[CONTROLS_LINE];
   rectfill(screen, 0, line->y, SCREEN_W - 1, line->y + line->h, 0);
   object_message(line, MSG_DRAW, 0);
}

// Waits for one key for the action and answers it on the line.
static void controls_choose(DIALOG *dialog, KeyAction action)
{
   char text[CONTROLS_LINE_SIZE];
   if (key_action_fixed(action)) {
      controls_say(dialog, CONTROLS_FIXED);
      return;
   }
   snprintf(text, sizeof text, CONTROLS_ASK, key_action_label(action));
   controls_say(dialog, text);
   clear_keybuf();
   while (!keypressed() && !close_requested)
      rest(CONTROLS_REST_MS);
   if (close_requested)
      return;
   int scancode = readkey() >> 8;
   if (scancode == KEY_ESC) {
      controls_say(dialog, "");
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

void controls_run(void)
{
   DIALOG dialog[CONTROLS_OBJECTS + 1];
   line_text[0] = 0;
   int focus = 0;
   for (;;) {
      controls_label();
      controls_make(dialog);
      clear_bitmap(screen);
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
      controls_choose(dialog, (KeyAction)choice);
   }
}
