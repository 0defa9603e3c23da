// Mute mark: the small "muted" sign in the top right corner, in play and in the menus.
#ifndef DUNECOIL_MUTE_MARK_H
#define DUNECOIL_MUTE_MARK_H

#include <allegro.h>

// The mark's text, and its box at the top right of a target this wide.
#define MUTE_MARK_TEXT  "muted"
void mute_mark_rect(int target_w, int *x, int *y, int *w, int *h);

// Draws the mark into a frame while the sound is muted; draws nothing
// otherwise. Called for every frame of play, after the frame itself, so
// it keeps what lay beneath for the menu that follows the game.
void mute_mark_draw_in_frame(BITMAP *frame);

// Draws the mark into a picture that is neither a frame of play nor a
// menu (the table of best games, a replay) while the sound is muted.
// Keeps nothing: the menu after it still puts back the frame of play.
void mute_mark_draw(BITMAP *target);

// The menus: remember what the screen shows beneath the mark's place as a
// dialog starts, then show or take away the mark as the mute changes.
// The screen may still hold the last frame of play with its mark, in
// which case what lay beneath is kept from that frame.
void mute_mark_menu_start(void);
void mute_mark_menu_show(void);

// An invisible dialog object that mutes and unmutes on M, shows the mute
// mark while muted and starts waiting effects while the dialog idles. Put it after the last button:
// it takes no focus and no clicks, so the buttons' indices stay as they
// are.
int d_sound_proc(int msg, DIALOG *d, int c);

#endif
