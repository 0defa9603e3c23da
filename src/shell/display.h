// Display start-up: the graphics mode, input, timers and the back buffer.
#ifndef DUNECOIL_DISPLAY_H
#define DUNECOIL_DISPLAY_H

#include <allegro.h>

// The screen-sized memory bitmap every frame is drawn into. Made by
// init_display; only the video-mode change of the options menu replaces it.
extern BITMAP *backbuffer;

// The one way the game sets a graphics mode: set_gfx_mode with the depth already chosen, then the
// window's name, class and icons on whatever window the mode shows in. Returns what
// set_gfx_mode returns (0 on success).
int display_set_mode(int card, int width, int height);

// Sets the saved graphics mode, or on a first run lets the player choose
// one in the mode dialog (cancel ends the process with status 0); installs
// timer, mouse, keyboard and the two timer handlers; shows
// "INITIALIZING..."; makes the back buffer; starts sound, which may find
// no device. Returns only on success.
void init_display(void);

#endif
