// Turning keys: the arrows, and whichever keys type the letters A and D on the player's keyboard.
#ifndef DUNECOIL_TURN_KEYS_H
#define DUNECOIL_TURN_KEYS_H

#include <stdint.h>

// The library's key[] array is indexed by the key's place on a US
// keyboard, whatever the layout. Hooks the library's typing callback
// (after install_keyboard) so that each key press tells which key types
// which letter; until a press says otherwise, A and D are taken to sit
// where a US keyboard has them.
void turn_keys_install(void);

// What the callback does with one press: the key with this scancode has
// just typed unichar. Runs on the library's input thread; lock-free.
void turn_keys_typed(int unichar, int scancode);

// The turning keys held now, as STEER_LEFT and STEER_RIGHT bits: Left or
// the key that types A, Right or the key that types D. Read once before
// each logic step.
uint8_t turn_keys_read(void);

#endif
