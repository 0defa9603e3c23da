// The table's file in the working directory: read warily, damaged ones set aside, saved by joining with what is on disk.
#ifndef DUNECOIL_TABLE_FILE_H
#define DUNECOIL_TABLE_FILE_H

#include "history/table.h"

#define TABLE_FILE      "dunecoil.scores"
#define TABLE_BAD_FILE  "dunecoil.scores.bad"

// The start of the line on stderr after a failed save; the reason follows.
#define TABLE_SAVE_FAILED "Couldn't save the best games to " TABLE_FILE ": "
// The line after it when the games wait for a later save.
#define TABLE_SAVE_PENDING "dunecoil: the games not saved wait beside " TABLE_FILE " for the next save\n"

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
// game may have saved since) and with the pending files of every copy
// (see below), writes the join through a safe save, removes the pending
// files it took in and leaves the join in `table`. Other copies wait
// while one reads, joins and writes, so two games that end at once are
// both kept; a wait that lasts longer than safe_file_lock_directory's
// gives up, and a quit signal shortens it but never skips it. Returns 0,
// or the error of a failed save (an errno, or SAFE_FILE_LOCK_TIMEOUT),
// which has then been told in one line on stderr (TABLE_SAVE_FAILED and
// the reason); the file on disk and `table` are then left as they were.
// When the lock could not be had, the whole of `table` is also kept in
// this copy's pending file beside the table (a second line,
// TABLE_SAVE_PENDING, says so), which the next save of any copy takes in.
// A game held under two names is kept once: a pending file's name wins
// over the file's, the file's over what this copy held before.
int table_file_save(Table *table);

// The same, for a game now in `table` under another name than the one
// saved before: `gone`, the entry as it was saved, is taken out of what
// the file holds first.
int table_file_save_renamed(Table *table, const Recording *gone);

// Whether games wait in a pending file that no save of this copy has
// taken in since: its own, left by its last save that failed, or another
// copy's, read by table_file_load_pending.
bool table_file_pending(void);

// Joins into `table` the games that wait in the pending files of every
// copy, without taking them over: what the table screen shows and the
// next save of this copy writes (table_file_pending is then true).
void table_file_load_pending(Table *table);

// The reason of a failed save in words, for an error table_file_save
// returned.
const char *table_file_reason(int error);

#endif
