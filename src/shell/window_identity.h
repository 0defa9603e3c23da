// The window's identity on the desktop: its class, so that a taskbar ties it to the menu entry, and its icon.
#ifndef DUNECOIL_WINDOW_IDENTITY_H
#define DUNECOIL_WINDOW_IDENTITY_H

// The X class and name of the game's window, as the desktop file's StartupWMClass names it.
#define WINDOW_CLASS_NAME  "dunecoil"
#define WINDOW_CLASS_GROUP "Dunecoil"

// Names the window and gives it the game's icon. The library makes its X window inside
// allegro_init and reads both then, so main calls this before allegro_init; without X it
// changes nothing.
void window_identity_set(void);

#endif
