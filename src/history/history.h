// History: what the game loop hands over of each game, and the table it keeps of the best ones.
#ifndef DUNECOIL_HISTORY_H
#define DUNECOIL_HISTORY_H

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
// World will be made with. Each game of a run gets a seed of its own; the
// first one is the clock's.
void history_game_begin(int lod, int snake_style);

// Notes a logic step of the game: call right after world_tick, with its
// result. Reads the turning keys the step ran with. Allocates nothing.
void history_note_step(const World *world, int result);

// Notes a pick about to be applied. Allocates nothing.
void history_note_pick(const PickResult *result);

// Ends the recording of the finished game (ended by a bite, Escape or the
// close button). A game that enters the table is saved with it at once.
// Returns its place on its level of detail, 0 for the best, or -1.
int history_game_over(const World *world);

// The line under the result lines when the game over's save failed.
#define HISTORY_NOT_KEPT "This game could not be kept in " TABLE_FILE "."

// The error of the last history_game_over's save (see table_file_save),
// 0 when it was kept or there was nothing to save.
int history_save_error(void);

// Draws, under the result lines of a game that entered the table at
// `place` (0..9), the line that says so; nothing for -1. When the save of
// the last game over failed, draws instead HISTORY_NOT_KEPT and under it
// the reason, whatever `place` is.
void history_show_place(int place);

#endif
