// The bytes of the table file: a magic word, a version, the entries with their recordings, a checksum.
#ifndef DUNECOIL_TABLE_FORMAT_H
#define DUNECOIL_TABLE_FORMAT_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "history/table.h"

// Every number is big-endian. The file is
//   "DCHS", version (u32), entry count (u32, at most TABLE_MAX_ENTRIES),
//   the entries, and a hash (u32, FNV-1a in four interleaved lanes) of
//   every byte before it.
// An entry is the table's marks of the game (u8: TABLE_MARK_*, no other
// bit), then the game: lod, snake style, end, pace (u8 each; the pace as
// its steps per second), score, length, steps (u32 each), the end's time
// (i64 seconds), seed, pick count, run count (u32 each), the view and the
// name's length in bytes (u8 each), the name's bytes (UTF-8), then per
// pick its step (u32), face (u16) and the turn speed's float bits (u32),
// then per run its step (u32) and keys (u8).
// Version 2 wrote no marks, and names of printable ASCII only.
// Version 1, the first, wrote no view and no name either, and 0 for the
// pace: its games read as Normal-pace games, turning to the goal, unnamed.
enum {
   TABLE_FORMAT_VERSION = 3,
   TABLE_FORMAT_ASCII_VERSION = 2,
   TABLE_FORMAT_FIRST_VERSION = 1,
   TABLE_FORMAT_HEAD_BYTES = 12,
   TABLE_FORMAT_MARKS_BYTES = 1,
   TABLE_FORMAT_ENTRY_BYTES = 38,       // the game, without the name's bytes
   TABLE_FORMAT_V1_ENTRY_BYTES = 36,
   TABLE_FORMAT_PICK_BYTES = 10,
   TABLE_FORMAT_RUN_BYTES = 5,
   TABLE_FORMAT_HASH_BYTES = 4,
   // The most bytes one game can take, without the marks.
   TABLE_FORMAT_MAX_ENTRY_BYTES = TABLE_FORMAT_ENTRY_BYTES + RECORDING_NAME_BYTES
      + RECORDING_MAX_PICKS * TABLE_FORMAT_PICK_BYTES
      + RECORDING_MAX_RUNS * TABLE_FORMAT_RUN_BYTES,
   // The largest file a table can make; nothing longer is read.
   TABLE_FORMAT_MAX_BYTES = TABLE_FORMAT_HEAD_BYTES + TABLE_FORMAT_HASH_BYTES
      + TABLE_MAX_ENTRIES * (TABLE_FORMAT_MARKS_BYTES + TABLE_FORMAT_MAX_ENTRY_BYTES)
};

// The table's marks of a game, bits of its first byte.
enum { TABLE_MARK_SENT = 1 };   // Recording.sent

// The hash the file ends with.
uint32_t table_format_hash(const unsigned char *bytes, size_t size);

// The table's bytes, replacing what `bytes` held.
void table_format_encode(const Table *table, std::vector<unsigned char> *bytes);

// The bytes of one game, in this version's form without the marks,
// appended to `bytes`: what the replay file holds.
void table_format_encode_entry(const Recording *game, std::vector<unsigned char> *bytes);

// Reads one game in the form of the given version (any of the three;
// without the marks) from the front of `size` bytes into `game`, with
// every check of table_format_decode but the order of the table, and sets
// *used to the bytes it took; `sent` is left false. Returns false for
// anything a save could not have written.
bool table_format_decode_entry(const unsigned char *bytes, size_t size, uint32_t version,
                               Recording *game, size_t *used);

// Reads a table from `size` bytes. Returns false, with the table cleared,
// for anything a save could not have written: another magic word, a
// version other than the three, a wrong hash, a count or value out of
// range, a mark it does not know, a name that is not one (broken UTF-8,
// too long, a control or anything else the font cannot draw), a pick or
// run out of order or past the game's end, bytes missing or left over.
// Never allocates more than the caps allow.
bool table_format_decode(const unsigned char *bytes, size_t size, Table *table);

#endif
