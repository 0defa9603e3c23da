// Display start-up: the graphics mode, input and the back buffer.
#ifndef DUNECOIL_DISPLAY_H
#define DUNECOIL_DISPLAY_H

#include <stddef.h>

#include <allegro.h>

// The screen-sized memory bitmap every frame is drawn into. Made by
// init_display; only the video-mode change of the options menu replaces it.
extern BITMAP *backbuffer;

// The one way the game sets a graphics mode: set_gfx_mode with the depth already chosen, then the
// window's name, class and icons on whatever window the mode shows in. Returns what
// set_gfx_mode returns (0 on success).
int display_set_mode(int card, int width, int height);

// Takes a mode that display_set_mode has just set for good: the settings (saved in dunecoil.opt
// at the end), a back buffer of its size, the dialog colours. Callers redraw the screen.
void display_mode_taken(int card, int width, int height, int depth);

// Sets the settings' mode again after a mode was refused; a failure even then is fatal.
void display_mode_restore(void);

// Switches between a window and full screen at the size and depth of today, through
// display_set_mode and display_mode_taken as a change of video mode in Options does. Returns
// whether it switched; when not, the old mode is back, and the line saying so is on stderr,
// in display_mode_failure and, for a few seconds, in display_draw_mode_notice. The screen's
// contents are lost either way: the caller redraws.
bool display_toggle_full_screen(void);

// The line that said why the last switch failed ("" before any failure).
const char *display_mode_failure(void);

// Draws that line, or a failed F12's, whichever came last, at the foot of `target` for a few
// seconds after the failure, else nothing: white, as the frame's other lines.
void display_draw_mode_notice(BITMAP *target);

// The colour of a line that tells of a failure, and of nothing else: (255, 80, 80).
int display_failure_colour(void);

// F12's save of `frame` as SCREENSHOT_FILE. A failure is told, in the same line and for as long
// as a failed switch, by display_draw_mode_notice (and once on stderr while it shows); the
// caller that draws no more frames (a paused game) gets false and shows that line itself.
bool display_screenshot(BITMAP *frame);

// Whether a key just read from the key buffer (its scan code) is Alt+Enter.
bool display_full_screen_typed(int scancode);

// Sets the saved graphics mode, or on a first run lets the player choose
// one in the mode dialog (cancel ends the process with status 0); installs
// timer, mouse and keyboard; shows "INITIALIZING..."; makes the back
// buffer. Returns only on success. main then installs the clock's timer
// handlers (clock_start) and starts sound.
void init_display(void);

#endif
