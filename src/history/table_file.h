// The table's file in the working directory: read warily, damaged ones set aside, saved by joining with what is on disk.
#ifndef DUNECOIL_TABLE_FILE_H
#define DUNECOIL_TABLE_FILE_H

#include "history/table.h"

#define TABLE_FILE      "dunecoil.scores"
#define TABLE_BAD_FILE  "dunecoil.scores.bad"

// Reads the file into `table`. A missing file, or one that is no regular
// file (a FIFO, a directory, a device; never waited on), gives an empty
// table. A file that cannot be read as a table (damaged, cut short,
// longer than any table, from another version) is renamed to
// TABLE_BAD_FILE with one line on stderr, and the table is empty too.
void table_file_load(Table *table);

// Joins `table` with the file as it is on disk now (another copy of the
// game may have saved since), writes the join through a safe save and
// leaves it in `table`. Other copies wait while one reads, joins and
// writes, so two games that end at once are both kept. Returns 0, or the
// errno of a failed save (the file on disk is then left as it was).
int table_file_save(Table *table);

#endif
