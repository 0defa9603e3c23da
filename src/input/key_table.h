// The key table: which keys do what, the player's choices over the defaults, kept in dunecoil.cfg by name.
#ifndef DUNECOIL_KEY_TABLE_H
#define DUNECOIL_KEY_TABLE_H

#include <stddef.h>

// What a key can do, in the order the Controls screen and the help page list them.
enum KeyAction {
   ACTION_TURN_LEFT,
   ACTION_TURN_RIGHT,
   ACTION_PAUSE,
   ACTION_MUTE,
   ACTION_WIREFRAME,
   ACTION_SCREENSHOT,
   ACTION_HELP,
   ACTION_FULL_SCREEN,
   ACTION_COUNT
};

// An action has one or two keys; 0 marks no key.
enum { KEY_TABLE_KEYS = 2 };

// The config section the choices live in, one key per action (its id) naming its keys.
#define KEY_TABLE_SECTION "controls"

struct KeyTable {
   int keys[ACTION_COUNT][KEY_TABLE_KEYS];   // scan codes, as key[] is indexed
};

// The table in force. Set by main from the file at start, changed only by the Controls screen;
// read by the game loop, the menus and the help page.
extern KeyTable key_table;

// Today's keys: Left or A, Right or D, P or Pause, M, F11, F12, F1, and Enter (with Alt).
void key_table_defaults(KeyTable *table);

// What the player sees of an action ("turn left"), and its id in the file ("turn_left").
const char *key_action_label(KeyAction action);
const char *key_action_id(KeyAction action);

// Whether the action's key is fixed (help stays on F1).
bool key_action_fixed(KeyAction action);

// The answer to a key chosen for an action.
enum KeyChoice {
   KEY_CHOSEN,        // the action now has this key alone
   KEY_RESERVED,      // Escape or F1, which keep their meanings
   KEY_TAKEN,        // another action has it: `holder` says which
   KEY_FIXED          // the action's key cannot change
};

// Gives `action` the key `scancode` as its only key, unless that is refused. Choosing a key the
// action already has is allowed (it then has that key alone).
KeyChoice key_table_choose(KeyTable *table, KeyAction action, int scancode, KeyAction *holder);

// Whether `scancode` is one of the action's keys.
bool key_table_is(const KeyTable *table, KeyAction action, int scancode);

// Whether any of the action's keys is down in key[] now.
bool key_table_held(const KeyTable *table, KeyAction action);

// The keys as the player reads them, "Left or A", "F11", at most `size` bytes; the full-screen
// key with its "Alt+".
void key_table_describe(const KeyTable *table, KeyAction action, char *out, size_t size);

// A key's name as the player reads it: the library's own name, the same on every keyboard, a word
// in capitals after the first letter ("Left", "Pause", "Enter"), other names as they are ("F11").
void key_display_name(int scancode, char *out, size_t size);

// Reads the table from the loaded config's section (config_load first, and install_keyboard for
// the driver's names): each action's keys by scancode_to_name's names (or the library's own,
// in any case), separated by commas. A name that names no key, more
// keys than an action takes, Escape or F1, or a key another action has too gives that action
// its default keys; everything else keeps the player's keys.
void key_table_load(KeyTable *table);

// Writes the keys of the actions whose keys differ from what the last key_table_load gave them
// into the config's section, by name, for the next config_save: a line of the file, even one the
// game could not read, stays as the player wrote it until the player changes that action; a
// player who never chose keys gets no section.
void key_table_store(const KeyTable *table);

#endif
