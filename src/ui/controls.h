// The Controls screen: each action with its keys, a key chosen for one, and the defaults back.
#ifndef DUNECOIL_CONTROLS_H
#define DUNECOIL_CONTROLS_H

#include <allegro.h>

// Runs the screen over the menus' `backdrop` (drawn by menu_draw_backdrop, "F1: help" and all)
// until Back or Escape (or the close button); F1 shows the help page. Changes key_table only;
// main writes it to dunecoil.cfg at the end. Redraws nothing behind it when it leaves: the
// caller does.
void controls_run(BITMAP *backdrop);

#endif
