// Name entry: a bounded line edited from the key buffer, drawn straight on the screen.
#include "ui/name_entry.h"

#include <stdio.h>
#include <string.h>

#include <allegro.h>

#include "platform/quit.h"
#include "settings/player_name.h"

// The keys are looked at this often while nothing is typed.
enum { NAME_ENTRY_REST_MS = 10 };

#define NAME_ENTRY_PROMPT  "Your name: %s_  (Enter)"
#define NAME_ENTRY_KEPT    "Kept as %s"
#define NAME_ENTRY_NONE    "Kept without a name"

static void name_entry_draw(const char *name, int y, bool editing)
{
   // Room for the prompt and the longest name in UTF-8.
   char line[64 + PLAYER_NAME_BYTES];
   if (editing)
      snprintf(line, sizeof line, NAME_ENTRY_PROMPT, name);
   else if (name[0] != '\0')
      snprintf(line, sizeof line, NAME_ENTRY_KEPT, name);
   else
      snprintf(line, sizeof line, NAME_ENTRY_NONE);
   scare_mouse();
   rectfill(screen, 0, y, SCREEN_W - 1, y + text_height(font) - 1, 0);
   textout_centre_ex(screen, font, line, SCREEN_W / 2, y, makecol(255, 255, 255), 0);
   unscare_mouse();
}

// Applies one typed key: its scancode and the character it typed under
// the player's layout (a Unicode code point). Returns false once the name
// is accepted. Backspace takes a whole character back, however many
// bytes it took.
static bool name_entry_key(char *name, int scancode, int typed)
{
   if (scancode == KEY_ENTER || scancode == KEY_ENTER_PAD || scancode == KEY_ESC)
      return false;
   if (scancode == KEY_BACKSPACE)
      name_text_drop_last(name);
   else if (typed > 0 && (name[0] != '\0' || typed != ' '))
      name_text_append(name, (uint32_t)typed);
   return true;
}

void name_entry_run(char *name, int y)
{
   clear_keybuf();
   name_entry_draw(name, y, true);
   while (!close_requested) {
      if (!keypressed()) {
         rest(NAME_ENTRY_REST_MS);
         continue;
      }
      int scancode = 0;
      int typed = ureadkey(&scancode);
      if (!name_entry_key(name, scancode, typed))
         break;
      name_entry_draw(name, y, true);
   }
   // What a save keeps: a valid name, its end's spaces dropped.
   char clean[PLAYER_NAME_BYTES + 1];
   player_name_clean(name, clean);
   strcpy(name, clean);
   name_entry_draw(name, y, false);
   // The Enter that accepted must not also choose in the menu.
   while ((key[KEY_ENTER] || key[KEY_ENTER_PAD] || key[KEY_ESC]) && !close_requested)
      rest(1);
   clear_keybuf();
}
