// The key table: today's keys, the player's choices with their refusals, and their lines in dunecoil.cfg.
#include "input/key_table.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <allegro.h>

#include "settings/config.h"

// The library's own names of the keys, which scancode_to_name gives where the keyboard driver
// has none of its own. Exported by the shared library; its headers do not declare it.
extern "C" char *_keyboard_common_names[];

// One row per action, in KeyAction's order.
struct ActionInfo {
   const char *id;
   const char *label;
   int keys[KEY_TABLE_KEYS];
   bool fixed;
};

//    id              label           default keys             fixed
static const ActionInfo ACTIONS[ACTION_COUNT] = {
   { "turn_left",    "turn left",    { KEY_LEFT,  KEY_A     }, false },
   { "turn_right",   "turn right",   { KEY_RIGHT, KEY_D     }, false },
   { "pause",        "pause",        { KEY_P,     KEY_PAUSE }, false },
   { "mute",         "mute",         { KEY_M,     0         }, false },
   { "wireframe",    "wireframe",    { KEY_F11,   0         }, false },
   { "screenshot",   "screenshot",   { KEY_F12,   0         }, false },
   { "help",         "help",         { KEY_F1,    0         }, true  },
   { "full_screen",  "full screen",  { KEY_ENTER, 0         }, false },
};

static KeyTable default_table(void)
{
   KeyTable table;
   for (int a = 0; a < ACTION_COUNT; a++)
      memcpy(table.keys[a], ACTIONS[a].keys, sizeof table.keys[a]);
   return table;
}

// Today's keys until main reads the player's.
KeyTable key_table = default_table();

// Keys no action can be given: Escape ends and goes back everywhere, F1 is help.
static bool key_reserved(int scancode)
{
   return scancode == KEY_ESC || scancode == KEY_F1;
}

// The modifiers: they change other keys, and a toggle on one would fire with every Alt+Enter.
static bool key_modifier(int scancode)
{
   return scancode >= KEY_MODIFIERS && scancode < KEY_MAX;
}

void key_table_defaults(KeyTable *table)
{
   *table = default_table();
}

const char *key_action_label(KeyAction action)
{
   return ACTIONS[action].label;
}

const char *key_action_id(KeyAction action)
{
   return ACTIONS[action].id;
}

bool key_action_fixed(KeyAction action)
{
   return ACTIONS[action].fixed;
}

bool key_table_is(const KeyTable *table, KeyAction action, int scancode)
{
   for (int k : table->keys[action])
      if (k != 0 && k == scancode)
         return true;
   return false;
}

// The action other than `except` that has the key, or ACTION_COUNT.
static int key_holder(const KeyTable *table, int scancode, int except)
{
   for (int a = 0; a < ACTION_COUNT; a++)
      if (a != except && key_table_is(table, (KeyAction)a, scancode))
         return a;
   return ACTION_COUNT;
}

KeyChoice key_table_choose(KeyTable *table, KeyAction action, int scancode, KeyAction *holder)
{
   if (ACTIONS[action].fixed)
      return KEY_FIXED;
   if (key_reserved(scancode) || key_modifier(scancode) || scancode <= 0 || scancode >= KEY_MAX)
      return KEY_RESERVED;
   int other = key_holder(table, scancode, action);
   if (other != ACTION_COUNT) {
      *holder = (KeyAction)other;
      return KEY_TAKEN;
   }
   table->keys[action][0] = scancode;
   for (int k = 1; k < KEY_TABLE_KEYS; k++)
      table->keys[action][k] = 0;
   return KEY_CHOSEN;
}

bool key_table_held(const KeyTable *table, KeyAction action)
{
   for (int k : table->keys[action])
      if (k > 0 && k < KEY_MAX && key[k])
         return true;
   return false;
}

// The key's name for the file: the keyboard driver's (X gives its key symbols' names), or the
// library's own without a keyboard.
static const char *key_file_name(int scancode)
{
   return keyboard_driver ? scancode_to_name(scancode) : _keyboard_common_names[scancode];
}

void key_display_name(int scancode, char *out, size_t size)
{
   // The library's own names read the same on every keyboard: "LEFT", "ENTER", "A".
   const char *name = scancode > 0 && scancode < KEY_MAX ? _keyboard_common_names[scancode] : "";
   bool word = true;
   for (const char *c = name; *c; c++)
      word = word && isalpha((unsigned char)*c);
   size_t n = 0;
   for (const char *c = name; *c && n + 1 < size; c++, n++)
      out[n] = word && c != name ? (char)tolower((unsigned char)*c) : *c;
   if (size > 0)
      out[n] = 0;
}

void key_table_describe(const KeyTable *table, KeyAction action, char *out, size_t size)
{
   if (size == 0)
      return;
   out[0] = 0;
   size_t used = 0;
   for (int k : table->keys[action]) {
      if (k == 0)
         continue;
      char name[32];
      key_display_name(k, name, sizeof name);
      int wrote = snprintf(out + used, size - used, "%s%s%s", used ? " or " : "",
                           action == ACTION_FULL_SCREEN ? "Alt+" : "", name);
      if (wrote < 0 || (size_t)wrote >= size - used)
         return;
      used += (size_t)wrote;
   }
}

// The scan code named so, by the driver's name or the library's own, in any case; or 0.
static int key_by_name(const char *name)
{
   for (int k = 1; k < KEY_MAX; k++)
      if (strcasecmp(key_file_name(k), name) == 0 || strcasecmp(_keyboard_common_names[k], name) == 0)
         return k;
   return 0;
}

// One action's keys from its line; false for anything the table cannot take.
static bool parse_keys(const char *text, int keys[KEY_TABLE_KEYS])
{
   // Longer than any list of two names: no line of the game's own.
   enum { KEYS_LINE_MAX = 64 };
   char line[KEYS_LINE_MAX];
   if (strlen(text) >= sizeof line)
      return false;
   strcpy(line, text);
   int count = 0;
   for (char *part = strtok(line, ","); part; part = strtok(NULL, ",")) {
      while (*part == ' ')
         part++;
      size_t end = strlen(part);
      while (end > 0 && part[end - 1] == ' ')
         part[--end] = 0;
      int k = key_by_name(part);
      if (k == 0 || count == KEY_TABLE_KEYS || key_reserved(k) || key_modifier(k))
         return false;
      for (int i = 0; i < count; i++)
         if (keys[i] == k)
            return false;
      keys[count++] = k;
   }
   for (int i = count; i < KEY_TABLE_KEYS; i++)
      keys[i] = 0;
   return count > 0;
}

// An action read from the file whose key another action has too goes back to its defaults,
// until no key has two actions. Defaults never share a key, so each pass sets back one
// action read from the file, and the passes end.
static void settle_duplicates(KeyTable *table, bool from_file[ACTION_COUNT])
{
   for (bool changed = true; changed;) {
      changed = false;
      for (int a = 0; a < ACTION_COUNT && !changed; a++)
         for (int k : table->keys[a]) {
            int other = k ? key_holder(table, k, a) : ACTION_COUNT;
            if (other == ACTION_COUNT)
               continue;
            int reset = from_file[a] ? a : other;
            memcpy(table->keys[reset], ACTIONS[reset].keys, sizeof table->keys[reset]);
            from_file[reset] = false;
            changed = true;
            break;
         }
   }
}

// What the last key_table_load gave each action: an action whose keys are still these has not
// been changed in Controls, and its line in the file stays as the player wrote it.
static KeyTable loaded = default_table();

void key_table_load(KeyTable *table)
{
   key_table_defaults(table);
   bool from_file[ACTION_COUNT] = {};
   for (int a = 0; a < ACTION_COUNT; a++) {
      const char *text = config_get_string(KEY_TABLE_SECTION, ACTIONS[a].id, NULL);
      int keys[KEY_TABLE_KEYS];
      if (ACTIONS[a].fixed || !text || !parse_keys(text, keys))
         continue;
      memcpy(table->keys[a], keys, sizeof keys);
      from_file[a] = true;
   }
   settle_duplicates(table, from_file);
   loaded = *table;
}

// Whether the action has the same keys in both tables, in any order.
static bool keys_same(const KeyTable *table, const KeyTable *other, int action)
{
   for (int k : other->keys[action])
      if (k != 0 && !key_table_is(table, (KeyAction)action, k))
         return false;
   for (int k : table->keys[action])
      if (k != 0 && !key_table_is(other, (KeyAction)action, k))
         return false;
   return true;
}

void key_table_store(const KeyTable *table)
{
   for (int a = 0; a < ACTION_COUNT; a++) {
      // Only what the player changed since the load: a player who never chose keys gets no
      // section, and a line the game could not read stays as it was written.
      if (ACTIONS[a].fixed || keys_same(table, &loaded, a))
         continue;
      char line[64] = "";
      for (int k : table->keys[a])
         if (k != 0)
            snprintf(line + strlen(line), sizeof line - strlen(line), "%s%s", line[0] ? ", " : "",
                     key_file_name(k));
      config_set_string(KEY_TABLE_SECTION, ACTIONS[a].id, line);
   }
}
