// The table screen and the replay screen, opened from the main menu.
#ifndef DUNECOIL_BOARD_H
#define DUNECOIL_BOARD_H

// Shows the best games, opening on the level of detail in use, and plays
// back the one the player chooses. Returns on Escape or once the close
// button has been pressed (close_requested then stays set). Draws over
// the whole screen through the back buffer; changes no setting, no score
// and no table but by re-reading the file.
void board_run(void);

// Plays the replay file at `path` as the table screen plays a best game
// (held on its end until a key), or says in one line on the screen and
// on stderr why the file is refused or why it did not end as recorded.
// Returns with the screen cleared but for that line, for the main menu
// to show over. Changes no setting, no score and no table.
void board_open_file(const char *path);

// Draws, under the result lines of a game that entered the table at
// `place` (0..9), the line that says so, over what that line showed
// before; for -1 the line is left blank. When the save of the last game
// over failed, draws instead HISTORY_KEPT_LATER when the game waits for a
// later save (one line), or HISTORY_NOT_KEPT with the reason under the
// name's line, whatever `place` is.
void board_show_place(int place);

#endif
