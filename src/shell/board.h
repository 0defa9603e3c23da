// The table screen and the replay screen, opened from the main menu.
#ifndef DUNECOIL_BOARD_H
#define DUNECOIL_BOARD_H

// Shows the best games, opening on the level of detail in use, and plays
// back the one the player chooses. Returns on Escape or once the close
// button has been pressed (close_requested then stays set). Draws over
// the whole screen through the back buffer; changes no setting, no score
// and no table but by re-reading the file.
void board_run(void);

#endif
