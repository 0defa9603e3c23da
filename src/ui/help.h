// Help: one page of the controls, the worth of a few gases and the aim of the game, opened with F1.
#ifndef DUNECOIL_HELP_H
#define DUNECOIL_HELP_H

#include <allegro.h>

// A gas as the page gives it; the text must match the game's rules.
struct HelpGas {
   int kind;            // index into GAS_NAMES
   const char *text;    // "H: 226 points, 15 segments"
};
extern const HelpGas HELP_GASES[];
extern const int HELP_GAS_COUNT;

// The page's lines from top to bottom, for tests and for drawing; the keys' lines as the key
// table has them now (a line lives until the next call for it).
extern const char *const HELP_TITLE;
int help_line_count(void);
const char *help_line(int i);

// Shows the page over the middle of the screen, in the menus' font and
// colours, until Escape, F1, a click or the close button; waits for the
// closing key or button to be let go, empties the key buffer, and puts
// back what the page covered. Ends the process through fatal_error when
// there is no memory to keep that.
void help_show(void);

// Draws the page into bmp, centred: for help_show and for tests.
void help_draw(BITMAP *bmp);

// Draws "F1: help" into the bottom left corner of bmp, in the menus' font
// and colours, on a small patch of their background.
void help_draw_hint(BITMAP *bmp);

// An invisible dialog object for the menus: F1 shows the page.
int d_help_proc(int msg, DIALOG *d, int c);

// F1 in the game loop: one press is one showing, however long it is held.
struct HelpKey {
   bool f1_held;
};
void help_key_reset(HelpKey *help_key);
bool help_key_pressed(HelpKey *help_key);

#endif
