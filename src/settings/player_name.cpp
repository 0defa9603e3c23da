// The player's name: made safe from any text, taken from the password database, kept as a text key.
#include "settings/player_name.h"

#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "settings/config.h"

// Room for one entry of the password database; a larger one gives no name.
enum { PASSWD_BUFFER_BYTES = 16384 };

bool player_name_valid(const char *name)
{
   size_t n = strlen(name);
   if (!name_text_valid(name, n))
      return false;
   return n == 0 || (name[0] != ' ' && name[n - 1] != ' ');
}

// As player_name_clean, up to the first `stop` character of the text.
static void player_name_clean_until(const char *text, char stop, char *out)
{
   out[0] = '\0';
   size_t left = strlen(text);
   for (const char *c = text; left > 0 && *c != stop;) {
      uint32_t code = 0;
      int used = name_text_decode(c, left, &code);
      size_t step = used > 0 ? (size_t)used : 1;
      c += step;
      left -= step;
      if (used == 0 || (out[0] == '\0' && code == ' '))
         continue;
      // What is no letter is left out; a letter with no room ends the name.
      if (!name_text_append(out, code) && name_text_letter(code))
         break;
   }
   size_t n = strlen(out);
   while (n > 0 && out[n - 1] == ' ')
      n--;
   out[n] = '\0';
}

void player_name_clean(const char *text, char *out)
{
   player_name_clean_until(text, '\0', out);
}

void player_name_from_account(const char *gecos, const char *login, char *out)
{
   out[0] = '\0';
   if (gecos)
      player_name_clean_until(gecos, ',', out);
   if (out[0] == '\0' && login)
      player_name_clean(login, out);
}

void player_name_of_account(char *out)
{
   out[0] = '\0';
   std::vector<char> buffer(PASSWD_BUFFER_BYTES);
   struct passwd entry, *found = NULL;
   if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
      return;
   player_name_from_account(found->pw_gecos, found->pw_name, out);
}

// The file drops the '=' a value starts with, so a name that starts with
// one is kept in double quotes; so is a name that would read as a name so
// quoted, which keeps every name's way back exact (a quoted name kept
// before reads as it did).
static bool player_name_quoted(const char *text, size_t n)
{
   return n >= 2 && text[0] == '"' && text[n - 1] == '"';
}

static bool player_name_needs_quotes(const char *name, size_t n)
{
   for (;; name++, n -= 2) {
      if (n > 0 && name[0] == '=')
         return true;
      if (!player_name_quoted(name, n))
         return false;
   }
}

void player_name_last(char *out)
{
   const char *kept = config_get_string(CONFIG_SECTION, CONFIG_NAME, NULL);
   std::string name = kept ? kept : "";
   if (player_name_quoted(name.data(), name.size()) &&
       player_name_needs_quotes(name.data() + 1, name.size() - 2))
      name = name.substr(1, name.size() - 2);
   if (!name.empty() && player_name_valid(name.c_str())) {
      strcpy(out, name.c_str());
      return;
   }
   player_name_of_account(out);
}

void player_name_keep(const char *name)
{
   if (!player_name_valid(name))
      return;
   size_t n = strlen(name);
   if (player_name_needs_quotes(name, n))
      config_set_string(CONFIG_SECTION, CONFIG_NAME, ("\"" + std::string(name) + "\"").c_str());
   else
      config_set_string(CONFIG_SECTION, CONFIG_NAME, name);
}
