// History: what the game loop hands over of each game, and the table it keeps of the best ones.
#ifndef DUNECOIL_HISTORY_H
#define DUNECOIL_HISTORY_H

#include "history/pace.h"
#include "history/recording.h"
#include "history/table.h"
#include "history/table_file.h"
#include "world/pick.h"

struct World;

// The table as this copy of the game last read, joined or saved it. Read
// at start by history_load, changed by history_game_over and by the table
// screen's re-reading of the file; nothing else writes it.
extern Table history_table;

// Reads the table file at start-up (a damaged one is set aside there).
void history_load(void);

// Seeds the C library's generator for a new game and starts recording it:
// call right before world_create, with the level of detail and look the
// World will be made with, and the pace and view (PACE_*,
// RECORDING_VIEW_*) it is played with. Each game of a run gets a seed of
// its own; the first one is the clock's.
void history_game_begin(int lod, int snake_style, int pace = PACE_NORMAL,
                        int view = RECORDING_VIEW_GOAL);

// Notes a logic step of the game: call right after world_tick, with its
// result. Reads the turning keys the step ran with. Allocates nothing.
void history_note_step(const World *world, int result);

// Notes a pick about to be applied. Allocates nothing.
void history_note_pick(const PickResult *result);

// Ends the recording of the finished game (ended by a bite, Escape or the
// close button). Returns the place it would take among the games of its
// pace and level of detail as the table stands, 0 for the best, or -1
// when it would not enter. Saves nothing.
int history_game_finish(const World *world);

// Enters the game just finished, under `name` (an invalid name is kept
// as none), and saves the table with it at once. Returns its place among
// the games of its pace and level of detail after the save, which other
// copies' games may have changed, or -1.
int history_game_keep(const char *name);

// Gives the game just kept by history_game_keep the name `name` (an
// invalid name is kept as none) and saves the table again: the entry
// saved under the name offered is replaced, in the file too. Returns its
// place after the save, or -1.
int history_game_rename(const char *name);

// Saves the table once more when the last save of this copy left games
// in its pending file: call at the end of the process.
void history_keep_pending(void);

// Both at once, the game kept with no name: returns its place, or -1.
int history_game_over(const World *world);

// The line under the result lines when the game over's save failed.
#define HISTORY_NOT_KEPT "This game could not be kept in " TABLE_FILE "."

// The line under the result lines when the game over's save could not
// be made now but the game waits beside the table for the next save.
#define HISTORY_KEPT_LATER "This game will be kept later in " TABLE_FILE "."

// The error of the last game over's save (see table_file_save), 0 when it
// was kept or there was nothing to save.
int history_save_error(void);

// Whether the last game over's save failed only for the lock, and the
// game waits in this copy's pending file: it is kept later.
bool history_kept_later(void);

// The pace and level of detail of the game last finished, for the line
// that names its place.
void history_last_game(int *pace, int *lod);

#endif
