// Turning keys: the keys of the key table, a letter found by what each key types, the others by their place.
#include "input/turn_keys.h"

#include <atomic>

#include <allegro.h>

#include "input/key_table.h"
#include "world/world.h"

enum { LETTERS = 26 };

// For each letter, the scancode of the key that last typed it, or -1 once that key typed
// something else. Until a key says otherwise each letter sits where a US keyboard has it.
// Written by the input thread, read by the game loop.
static std::atomic<int> letter_keys[LETTERS];

static bool letter_keys_begin(void)
{
   for (int i = 0; i < LETTERS; i++)
      letter_keys[i] = KEY_A + i;
   return true;
}
static bool letter_keys_ready = letter_keys_begin();

static int lower_case(int c)
{
   return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

void turn_keys_typed(int unichar, int scancode)
{
   (void)letter_keys_ready;
   int c = lower_case(unichar);
   for (int i = 0; i < LETTERS; i++) {
      if (c == 'a' + i)
         letter_keys[i] = scancode;
      else if (letter_keys[i] == scancode)
         letter_keys[i] = -1;
   }
}

// The library's callback for every key press with its character; the
// character goes on unchanged.
static int turn_keys_callback(int key_typed, int *scancode)
{
   turn_keys_typed(key_typed, *scancode);
   return key_typed;
}

void turn_keys_install(void)
{
   keyboard_ucallback = turn_keys_callback;
}

// A key of the table is held: a letter wherever the layout types it, any other key at its place.
static bool turn_key_held(int k)
{
   if (k >= KEY_A && k <= KEY_Z)
      k = letter_keys[k - KEY_A];
   return k > 0 && k < KEY_MAX && key[k];
}

static bool turn_action_held(KeyAction action)
{
   for (int k : key_table.keys[action])
      if (k != 0 && turn_key_held(k))
         return true;
   return false;
}

uint8_t turn_keys_read(void)
{
   uint8_t keys = 0;
   if (turn_action_held(ACTION_TURN_LEFT))
      keys |= STEER_LEFT;
   if (turn_action_held(ACTION_TURN_RIGHT))
      keys |= STEER_RIGHT;
   return keys;
}
