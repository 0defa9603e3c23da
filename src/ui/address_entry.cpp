// The board's address entry: a bounded line edited from the key buffer, drawn straight on the screen, checked before it is kept.
#include "ui/address_entry.h"

#include <stdio.h>
#include <string.h>

#include <allegro.h>

#include "net/board_address.h"
#include "platform/display.h"
#include "platform/quit.h"

// The keys are looked at this often while nothing is typed.
enum { ADDRESS_ENTRY_REST_MS = 10, ADDRESS_LABEL_CHARS = 21 };

#define ADDRESS_ENTRY_PROMPT "Board: %s_  (Enter: keep, Escape: leave)"

// The line shows the end of a long address, where the typing is.
static void address_entry_draw(const char *text, int y, const char *reason)
{
   char line[BOARD_ADDRESS_BYTES + 64];
   snprintf(line, sizeof line, ADDRESS_ENTRY_PROMPT, text);
   size_t most = (size_t)(SCREEN_W / text_length(font, " "));
   size_t length = strlen(line);
   const char *shown = length > most ? line + (length - most) : line;
   int height = text_height(font);
   scare_mouse();
   rectfill(screen, 0, y, SCREEN_W - 1, y + 2 * height + 3, 0);
   textout_centre_ex(screen, font, shown, SCREEN_W / 2, y, makecol(255, 255, 255), 0);
   if (reason)
      textout_centre_ex(screen, font, reason, SCREEN_W / 2, y + height + 4,
                        display_failure_colour(), 0);
   unscare_mouse();
}

// Applies one typed key. Returns false once the editing ends, with
// *keep telling whether Enter ended it.
static bool address_entry_key(char *text, int scancode, int typed, bool *keep)
{
   size_t length = strlen(text);
   if (scancode == KEY_ENTER || scancode == KEY_ENTER_PAD || scancode == KEY_ESC) {
      *keep = scancode != KEY_ESC;
      return false;
   }
   if (scancode == KEY_BACKSPACE && length > 0)
      text[length - 1] = '\0';
   else if (typed > 0x20 && typed < 0x7F && length < BOARD_ADDRESS_CHARS) {
      text[length] = (char)typed;
      text[length + 1] = '\0';
   }
   return true;
}

void address_entry_run(int y)
{
   char text[BOARD_ADDRESS_BYTES];
   snprintf(text, sizeof text, "%s", board_address_get());
   char reason[BOARD_ADDRESS_REASON_BYTES];
   const char *refused = NULL;
   clear_keybuf();
   address_entry_draw(text, y, NULL);
   while (!close_requested) {
      if (!keypressed()) {
         rest(ADDRESS_ENTRY_REST_MS);
         continue;
      }
      int scancode = 0;
      int typed = ureadkey(&scancode);
      bool keep = false;
      if (!address_entry_key(text, scancode, typed, &keep)) {
         if (!keep || board_address_set(text, reason))
            break;
         refused = reason;
      }
      address_entry_draw(text, y, refused);
   }
   // The Enter that ended it must not also choose in the menu.
   while ((key[KEY_ENTER] || key[KEY_ENTER_PAD] || key[KEY_ESC]) && !close_requested)
      rest(1);
   clear_keybuf();
}

const char *address_entry_label(void)
{
   static char label[64];
   const char *address = board_address_get();
   if (address[0] == '\0')
      return "Boa&rd: none";
   const char *host = strstr(address, "://");
   host = host ? host + 3 : address;
   // '&' marks the shortcut in a button's text: an address's own is doubled.
   char shown[2 * ADDRESS_LABEL_CHARS + 1];
   size_t at = 0;
   for (size_t i = 0; host[i] != '\0' && i < ADDRESS_LABEL_CHARS; i++) {
      if (host[i] == '&')
         shown[at++] = '&';
      shown[at++] = host[i];
   }
   shown[at] = '\0';
   snprintf(label, sizeof label, "Boa&rd: %s%s", shown,
            strlen(host) > ADDRESS_LABEL_CHARS ? "..." : "");
   return label;
}
