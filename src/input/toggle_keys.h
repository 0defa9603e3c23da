// Toggle keys: presses of the keys that switch something on and off, read from the key buffer, once per press.
#ifndef DUNECOIL_TOGGLE_KEYS_H
#define DUNECOIL_TOGGLE_KEYS_H

#include "input/key_table.h"

// Whether each action's key was down at the last poll. A key held since a poll lets no press of
// it through: its buffer entries are the keyboard's repeats, or the press something before the
// game already acted on. The library marks a key down in key[] a moment before it puts the
// press in the buffer, so a key first seen down with no press read is not held yet: its press
// may be on its way, and counts at the next poll. Down at two polls with no press read, it was
// pressed before the game polled.
struct ToggleKeys {
   bool held[ACTION_COUNT];
   bool unread[ACTION_COUNT];   // down at the last poll, held at none before, no press read
};

// How many presses each action had since the last poll, and how many keys were typed in all.
struct TogglePresses {
   int count[ACTION_COUNT];
   int typed;
};

// Starts polling anew. held: every toggle key counts as held until it is seen up (a key still down
// from the menu, where it already acted, acts no more).
void toggle_keys_reset(ToggleKeys *toggles, bool held);

// The rule on its own, for one poll: `scancodes` are the keys the buffer held, in order; `down`
// whether each action's key is down now. Counts each entry of an action that was not held at
// the last poll (a tap too short for key[] to show counts too), then notes which keys it holds.
void toggle_keys_take(ToggleKeys *toggles, const int *scancodes, int count,
                      const bool down[ACTION_COUNT], TogglePresses *presses);

// One poll of the game loop: empties the library's key buffer (the loop reads no other entry
// from it) and applies toggle_keys_take with key[] and key_table.
void toggle_keys_read(ToggleKeys *toggles, TogglePresses *presses);

#endif
