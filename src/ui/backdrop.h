// The picture behind every menu screen: the main menu, Options and Controls.
#ifndef DUNECOIL_BACKDROP_H
#define DUNECOIL_BACKDROP_H

#include <allegro.h>

// Draws a menu's backdrop over the whole screen, stretched when it was made for another mode,
// and the help hint over it: the picture behind every menu screen.
void menu_draw_backdrop(BITMAP *backdrop);

#endif
