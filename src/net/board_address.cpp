// The board's address: checked before it is kept or used, since the file may hold anything.
#include "net/board_address.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "settings/config.h"

// Puts the address through one check on its way into the config and again on its way out.
// board_address_set stores what passes, or an empty text to clear it; board_address_get returns ""
// for a refused text and leaves the config alone. The check tries length, characters, then scheme
// and host, and writes a reason only when it refuses.
static const char *const BOARD_ADDRESS_SCHEMES[] = { "http://", "https://" };

bool board_address_check(const char *address, char *reason)
{
   size_t length = strlen(address);
   if (length == 0) {
      snprintf(reason, BOARD_ADDRESS_REASON_BYTES, "no address is set");
      return false;
   }
   if (length > BOARD_ADDRESS_CHARS) {
      snprintf(reason, BOARD_ADDRESS_REASON_BYTES, "the address is longer than %d characters",
               BOARD_ADDRESS_CHARS);
      return false;
   }
   // Where char is signed, bytes from 0x80 up are negative and fail the first comparison; where it
   // is unsigned, they fail the second.
   for (size_t i = 0; i < length; i++)
      if (address[i] <= 0x20 || address[i] >= 0x7F) {
         snprintf(reason, BOARD_ADDRESS_REASON_BYTES,
                  "the address holds a blank or a character that is not plain ASCII");
         return false;
      }
   for (const char *scheme : BOARD_ADDRESS_SCHEMES) {
      size_t prefix = strlen(scheme);
      if (strncasecmp(address, scheme, prefix) != 0)
         continue;
      if (address[prefix] == '\0' || address[prefix] == '/') {
         snprintf(reason, BOARD_ADDRESS_REASON_BYTES, "the address names no host");
         return false;
      }
      return true;
   }
   snprintf(reason, BOARD_ADDRESS_REASON_BYTES,
            "only http:// and https:// addresses are sent to");
   return false;
}

const char *board_address_get(void)
{
   const char *address = config_get_string(BOARD_ADDRESS_SECTION, BOARD_ADDRESS_KEY, "");
   char reason[BOARD_ADDRESS_REASON_BYTES];
   return board_address_check(address, reason) ? address : "";
}

bool board_address_set(const char *address, char *reason)
{
   // The check refuses an empty text, so it is let past here; reason is then left unwritten.
   if (address[0] != '\0' && !board_address_check(address, reason))
      return false;
   config_set_string(BOARD_ADDRESS_SECTION, BOARD_ADDRESS_KEY, address);
   return true;
}
