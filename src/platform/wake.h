// Wake: the main thread rests until what it waits for comes (a logic step, a click, a key, the pointer) or a deadline passes.
#ifndef DUNECOIL_WAKE_H
#define DUNECOIL_WAKE_H

// What a rest may be ended by. Input (the buttons, the keys, the close
// button, the focus, a quit signal) always ends it.
enum {
   WAKE_FOR_INPUT = 0,
   WAKE_FOR_MOVE  = 1 << 0,   // the pointer moved
   WAKE_FOR_STEP  = 1 << 1    // a logic step fell due
};

// Bounds of a rest, in microseconds.
enum {
   WAKE_LOOK_US   = 1500,     // without a way to be woken, the rest is at most a look this long
   WAKE_SETTLE_US = 1500      // and once after input, which the library may still be taking in
};

// Sets the library's mouse and keyboard callbacks to wake the main thread.
// Call after install_mouse and install_keyboard; until then, and if it
// fails, every rest is at most WAKE_LOOK_US.
void wake_install(void);

// Called as a logic step falls due (the logic timer's handler) and as
// input comes that the library has no callback for (the close button, the
// focus, a signal). Any thread or a signal handler: lock-free, and the
// write it may make never blocks.
void wake_step(void);
void wake_input(void);

// The main thread is about to look at the counters, the mouse and the
// keys: what comes from here on ends the next rest.
void wake_look(void);

// The main thread rests for at most `most_us`, less if something of
// `wanted` (WAKE_FOR_* ored) or input has come since wake_look.
void wake_rest(int most_us, int wanted);

#endif
