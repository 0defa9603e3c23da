// Toggle keys: the key buffer's entries counted once per press, repeats and keys held from before left out.
#include "input/toggle_keys.h"

#include <string.h>

#include <allegro.h>

// Entries read in one poll at most; more wait for the next one.
enum { TOGGLE_BUFFER_MAX = 32 };

void toggle_keys_reset(ToggleKeys *toggles, bool held)
{
   for (int a = 0; a < ACTION_COUNT; a++) {
      toggles->held[a] = held;
      toggles->unread[a] = false;
   }
}

void toggle_keys_take(ToggleKeys *toggles, const int *scancodes, int count,
                      const bool down[ACTION_COUNT], TogglePresses *presses)
{
   memset(presses, 0, sizeof *presses);
   presses->typed = count;
   bool read[ACTION_COUNT] = {};
   for (int i = 0; i < count; i++)
      for (int a = 0; a < ACTION_COUNT; a++)
         if (key_table_is(&key_table, (KeyAction)a, scancodes[i])) {
            read[a] = true;
            if (!toggles->held[a])
               presses->count[a]++;
         }
   for (int a = 0; a < ACTION_COUNT; a++) {
      bool was_held = toggles->held[a], was_unread = toggles->unread[a];
      toggles->held[a] = down[a] && (was_held || was_unread || read[a]);
      toggles->unread[a] = down[a] && !toggles->held[a];
   }
}

void toggle_keys_read(ToggleKeys *toggles, TogglePresses *presses)
{
   // key[] before the buffer: a press that comes between the two is then counted now or at
   // the next look, never taken for a key held since this one.
   bool down[ACTION_COUNT];
   for (int a = 0; a < ACTION_COUNT; a++)
      down[a] = key_table_held(&key_table, (KeyAction)a);
   int scancodes[TOGGLE_BUFFER_MAX];
   int count = 0;
   while (count < TOGGLE_BUFFER_MAX && keypressed()) {
      int scancode = 0;
      ureadkey(&scancode);
      scancodes[count++] = scancode;
   }
   toggle_keys_take(toggles, scancodes, count, down, presses);
}
