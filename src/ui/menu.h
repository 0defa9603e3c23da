// Menus: the main menu and the options dialog shown between games.
#ifndef DUNECOIL_MENU_H
#define DUNECOIL_MENU_H

#include <allegro.h>

// Shows the main menu over the Mars picture (with_mars, at start-up) or
// over a copy of the screen as the game left it. Returns true for Play,
// false for Quit, Escape or the close button. The options change
// `settings` at once; a new video mode also re-makes `backbuffer` and the
// dialog colours. Fatal failures end the process here.
bool run_menu(bool with_mars);

#endif
