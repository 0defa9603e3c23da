// The game loop: games one after another, each followed by its game over and the menus.
#ifndef DUNECOIL_GAME_H
#define DUNECOIL_GAME_H

// Shows the first menu and runs games until the player quits; each game
// over is scored against the top score. Returns with no World left; the
// caller writes the settings.
void game_run(void);

// Whether the first game of this run is a player's very first (no best games yet and no
// dunecoil.cfg), which shows the way to steer. Set by main before game_run.
extern bool game_first_ever;

#endif
