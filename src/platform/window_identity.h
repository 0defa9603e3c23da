// The window's identity on the desktop: its class, so that a taskbar ties it to the menu entry, its name and its icons.
#ifndef DUNECOIL_WINDOW_IDENTITY_H
#define DUNECOIL_WINDOW_IDENTITY_H

// The X class of the game's window, as the desktop file's StartupWMClass names it.
#define WINDOW_CLASS_NAME  "dunecoil"
#define WINDOW_CLASS_GROUP "Dunecoil"

// The window's name, as a taskbar or a title bar shows it.
#define WINDOW_TITLE       "Dunecoil"

// Gives the library the window's class and the game's old-style icon. The library makes its X
// window inside allegro_init and reads both then, so main calls this before allegro_init;
// without X it changes nothing.
void window_identity_set(void);

// Names the window the library shows now and sets what today's desktops read first: its class,
// WM_NAME and _NET_WM_NAME (UTF-8), _NET_WM_ICON (the 16, 32 and 48 pixel icons) and
// _NET_WM_PID, with the old-style icon of the windowed one for a full-screen one. The library
// shows a full-screen mode in a window of its own, made with none of these, so this follows
// every successful set_gfx_mode. Without an X window it does nothing.
void window_identity_apply(void);

// Lets the window go without dressing it again: the library sets its name, class and icon anew
// each time it takes a mode's window down, and making the icon asks the X server for its
// colours one by one (a round trip each, hundreds of them, slow under a window manager). Called
// by main once the last game is over, before the library's exit takes the window down; without
// X it does nothing.
void window_identity_leave(void);

// Whether the X input focus is on one of the game's windows (the managed one, the full-screen
// one, or a window inside them), or on none at all, rather than on another program's. Asks the X server; true without X. Called by the game loop
// after the library said the focus left the window, which it also says when the focus only
// passes between the game's own windows.
bool window_identity_has_focus(void);

#endif
