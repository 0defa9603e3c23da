// The private X server of a test process: Xvfb, the game's window, input through XTest, captures.
#ifndef DUNECOIL_E2E_X_SESSION_H
#define DUNECOIL_E2E_X_SESSION_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "picture.h"

// Starts Xvfb on a free display number and connects to it. On failure
// returns false with the reason in *error.
bool x_session_start(std::string *error);
void x_session_stop(void);

// The X server's process, whose processor time the tests measure.
pid_t x_session_server_pid(void);

// Starts Debian's openbox on the session's display, as a player's desktop
// would have one, and waits until it manages windows. The game's window is
// then framed, placed where the manager chooses and sent the manager's
// requests. Stopped by x_session_stop. On failure returns false with the
// reason in *error.
bool x_session_start_window_manager(std::string *error);
void x_session_stop_window_manager(void);

// Kills the X server at once, as a crashed or ended session does, after
// letting go of the test's own connection; a new one is then started for
// whatever the process does next. Returns false when none came up.
bool x_session_kill_server(void);

// ":N", for the DISPLAY of the game.
const std::string &x_session_display(void);

// A viewable child of the root window. With no window manager the game's
// window is the only one, at the top-left corner of the screen; under one
// it is the client window inside the manager's frame, wherever that is.
struct GameWindow {
   unsigned long id = 0;   // 0: no window
   int width = 0;
   int height = 0;
   int x = 0;              // its top-left corner on the screen
   int y = 0;
};
// Whether the window is one the library made for full screen: override-redirect, out of a
// window manager's hands.
bool x_window_full_screen(const GameWindow &window);

GameWindow x_find_window(void);

// Input, in screen pixels (the window sits at 0, 0). Keys are named as
// X keysyms: "Escape", "F12", "Down", "p". A tap or click is a press and
// a release some tens of milliseconds apart, so the game's loop sees both.
void x_pointer_move(int x, int y);
void x_pointer_where(int *x, int *y);
void x_click(int x, int y);
// The left button alone, pressed or released at once where the pointer is.
void x_button(bool down);
void x_key_down(const char *keysym);
void x_key_up(const char *keysym);
void x_key_tap(const char *keysym);

// Makes the keyboard type each keysym ("eacute", "EuroSign") that no key
// types yet, on a key that typed nothing, as a player's own layout would;
// x_key_tap then reaches it. Call it before the game connects: a client
// reads the keyboard's map once. Returns false when no free key is left.
bool x_keys_add(const std::vector<std::string> &keysyms);

// Sends the keys to the window whatever the pointer is over, so that a
// key needs no pointer motion (which the dialogs follow with the focus).
void x_focus(const GameWindow &window);

// Gives the input focus to a small window of the test's own, as a player
// switching to another program would, then closes that window again (the
// focus then goes back to the window under the pointer).
void x_focus_elsewhere(void);

// The same window of the test's own, left with the focus: the game can be
// looked at while another window holds it. x_close_other closes it; the
// focus then goes back to the window under the pointer.
unsigned long x_focus_other(void);
void x_close_other(unsigned long other);

// The left button pressed at x, y and held; x_button_up lets it go.
void x_button_down(int x, int y);
void x_button_up(void);

// What a window manager does for the close button.
void x_request_close(const GameWindow &window);

// The screen's pixels from x, y (where the window is); empty on failure.
Picture x_capture(int width, int height, int x = 0, int y = 0);

#endif
