// The player's name: made safe from any text, taken from the password database, kept as a text key.
#include "files/player_name.h"

#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "files/config.h"

// Room for one entry of the password database; a larger one gives no name.
enum { PASSWD_BUFFER_BYTES = 16384 };

static bool player_name_printable(char c)
{
   return c >= ' ' && c <= '~';
}

bool player_name_valid(const char *name)
{
   size_t n = strlen(name);
   if (n > PLAYER_NAME_MAX)
      return false;
   for (size_t i = 0; i < n; i++)
      if (!player_name_printable(name[i]))
         return false;
   return n == 0 || (name[0] != ' ' && name[n - 1] != ' ');
}

// As player_name_clean, up to the first `stop` byte of the text.
static void player_name_clean_until(const char *text, char stop, char *out)
{
   size_t n = 0;
   for (const char *c = text; *c != '\0' && *c != stop; c++) {
      if (!player_name_printable(*c) || (n == 0 && *c == ' '))
         continue;
      if (n == PLAYER_NAME_MAX)
         break;
      out[n++] = *c;
   }
   while (n > 0 && out[n - 1] == ' ')
      n--;
   out[n] = '\0';
}

void player_name_clean(const char *text, char *out)
{
   player_name_clean_until(text, '\0', out);
}

void player_name_of_account(char *out)
{
   out[0] = '\0';
   std::vector<char> buffer(PASSWD_BUFFER_BYTES);
   struct passwd entry, *found = NULL;
   if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
      return;
   // The full name is the first of the field's comma-separated parts.
   if (found->pw_gecos)
      player_name_clean_until(found->pw_gecos, ',', out);
   if (out[0] == '\0' && found->pw_name)
      player_name_clean(found->pw_name, out);
}

void player_name_last(char *out)
{
   const char *kept = config_get_string(CONFIG_SECTION, CONFIG_NAME, NULL);
   if (kept && kept[0] != '\0' && player_name_valid(kept)) {
      strcpy(out, kept);
      return;
   }
   player_name_of_account(out);
}

void player_name_keep(const char *name)
{
   if (player_name_valid(name))
      config_set_string(CONFIG_SECTION, CONFIG_NAME, name);
}
