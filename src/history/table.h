// The table of best games: ten per pace and level of detail, ranked, and joined with another copy's table.
#ifndef DUNECOIL_TABLE_H
#define DUNECOIL_TABLE_H

#include <stddef.h>

#include <vector>

#include "history/recording.h"

enum {
   TABLE_LOD_FIRST = 2,      // Low
   TABLE_LOD_LAST = 4,       // High
   TABLE_LODS = 3,
   TABLE_PER_LOD = 10,
   TABLE_MAX_ENTRIES = PACE_COUNT * TABLE_LODS * TABLE_PER_LOD
};

// Entries sorted by pace, then level of detail, then rank within the
// two: the higher
// score first; at the same score the game that ended earlier; then by
// recording_compare, so that two copies joining the same games agree on
// their order whatever they hold. No two entries hold the same game.
struct Table {
   std::vector<Recording> entries;   // at most TABLE_MAX_ENTRIES
};

void table_clear(Table *table);

// Enters a finished game. Returns its place among the games of its pace
// and level of detail, 0 for the best, or -1 when it is not kept: a
// score of 0, a recording past its caps, a level of detail outside 2..4,
// a pace that is none of PACE_*, or a place below the tenth. A game
// already in the table keeps its entry and gives its place; the entry is
// marked sent when either is. A game pushed below the tenth by it leaves
// the table.
int table_insert(Table *table, const Recording *game);

// The place table_insert would give the game, without entering it: 0 for
// the best of its pace and level of detail, or -1 when it would not be
// kept.
int table_place_for(const Table *table, const Recording *game);

// Enters every game of `from` into `table`: the best of both remain.
void table_merge(Table *table, const Table *from);

// The indices into table->entries of one pace and level of detail, best
// first. Returns how many, 0..TABLE_PER_LOD.
int table_group_entries(const Table *table, int pace, int lod, int indices[TABLE_PER_LOD]);

// The same for the games at Normal pace.
int table_lod_entries(const Table *table, int lod, int indices[TABLE_PER_LOD]);

#endif
