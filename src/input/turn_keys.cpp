// Turning keys: the letters A and D found by what each key types, the arrows by their place.
#include "input/turn_keys.h"

#include <atomic>

#include <allegro.h>

#include "world/world.h"

// The scancode of the key that last typed each letter, or -1 once that
// key typed something else. Written by the input thread, read by the
// game loop.
struct TurnLetter {
   int letter;                    // lower case
   std::atomic<int> scancode;
   uint8_t steer;                 // STEER_* bit it holds
};

static TurnLetter turn_letters[] = {
   { 'a', { KEY_A }, STEER_LEFT  },
   { 'd', { KEY_D }, STEER_RIGHT },
};

static int lower_case(int c)
{
   return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

void turn_keys_typed(int unichar, int scancode)
{
   int c = lower_case(unichar);
   for (TurnLetter &t : turn_letters) {
      if (c == t.letter)
         t.scancode = scancode;
      else if (t.scancode == scancode)
         t.scancode = -1;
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

static bool turn_letter_held(const TurnLetter *t)
{
   int scancode = t->scancode;
   return scancode > 0 && scancode < KEY_MAX && key[scancode];
}

uint8_t turn_keys_read(void)
{
   uint8_t keys = 0;
   if (key[KEY_LEFT])
      keys |= STEER_LEFT;
   if (key[KEY_RIGHT])
      keys |= STEER_RIGHT;
   for (const TurnLetter &t : turn_letters)
      if (turn_letter_held(&t))
         keys |= t.steer;
   return keys;
}
