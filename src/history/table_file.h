// The table's file in the working directory: read warily, damaged ones set aside, saved by joining with what is on disk.
#ifndef DUNECOIL_TABLE_FILE_H
#define DUNECOIL_TABLE_FILE_H

#include "history/table.h"

#define TABLE_FILE      "dunecoil.scores"
#define TABLE_BAD_FILE  "dunecoil.scores.bad"

// The start of the line on stderr after a failed save; the reason follows.
#define TABLE_SAVE_FAILED "Couldn't save the best games to " TABLE_FILE ": "

// Reads the file into `table`. A missing file, or one that is no regular
// file (a FIFO, a directory, a device; never waited on), gives an empty
// table. A file that cannot be read as a table (damaged, cut short,
// longer than any table, from another version) is renamed to
// TABLE_BAD_FILE, or the first free TABLE_BAD_FILE.N when that is taken
// (an earlier damaged table is never replaced), with one line on stderr
// that names it, and the table is empty too.
// Returns 0, or the errno when the file is there but cannot be opened or
// read (no permission, an input error): the table is then empty, but the
// file holds games, and no save may replace it.
int table_file_load(Table *table);

// Joins `table` with the file as it is on disk now (another copy of the
// game may have saved since), writes the join through a safe save and
// leaves it in `table`. Other copies wait while one reads, joins and
// writes, so two games that end at once are both kept; a wait that lasts
// longer than SAFE_FILE_LOCK_WAIT_MS gives up. Returns 0, or the error of
// a failed save (an errno, or SAFE_FILE_LOCK_TIMEOUT), which has then
// been told in one line on stderr (TABLE_SAVE_FAILED and the reason); the
// file on disk and `table` are then left as they were.
int table_file_save(Table *table);

// The reason of a failed save in words, for an error table_file_save
// returned.
const char *table_file_reason(int error);

#endif
