// Turning keys: the key table's turning keys, a letter among them found by what the player's layout types.
#ifndef DUNECOIL_TURN_KEYS_H
#define DUNECOIL_TURN_KEYS_H

#include <stdint.h>

// The library's key[] array is indexed by the key's place on a US
// keyboard, whatever the layout. Hooks the library's typing callback
// (after install_keyboard) so that each key press tells which key types
// which letter; until a press says otherwise, each letter is taken to sit
// where a US keyboard has it.
void turn_keys_install(void);

// What the callback does with one press: the key with this scancode has
// just typed unichar. Runs on the library's input thread; lock-free.
void turn_keys_typed(int unichar, int scancode);

// The turning keys held now, as STEER_LEFT and STEER_RIGHT bits: the key
// table's keys for turning left and right (by default Left or A, Right or
// D), a letter being whichever key types it. Read once before each logic
// step.
uint8_t turn_keys_read(void);

#endif
