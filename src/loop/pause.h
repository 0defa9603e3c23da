// Pause: the player's P and Pause keys, and the pause a lost input focus brings.
#ifndef DUNECOIL_PAUSE_H
#define DUNECOIL_PAUSE_H

// What the keyboard showed at the last look, and whether play stands still.
struct Pause {
   bool paused;
   bool p_held;        // P was down at the last pass
   bool pause_latch;   // key[KEY_PAUSE] at the last pass
};

// The keys as the loop reads them in one pass. The library has no release
// for the Pause key: its entry in key[] flips at every press, so any
// change of pause_latch is one press.
struct PauseKeys {
   bool p_down;
   bool pause_latch;
};

// Play running. The keys as they are now (the P that chose Play in the
// menu may still be down) count only once they change.
void pause_reset(Pause *pause, PauseKeys keys);

// Called once a pass of the game loop. focus_lost: the window lost the
// input focus since the last pass. A new press of P, or a press of Pause,
// toggles; a held P toggles only once; a lost focus pauses and never
// goes on by itself. Returns whether play is paused now.
bool pause_update(Pause *pause, PauseKeys keys, bool focus_lost);

#endif
