// Replay files: one recorded game in a file of its own, to give away, open and check, read as hostile.
#ifndef DUNECOIL_REPLAY_FILE_H
#define DUNECOIL_REPLAY_FILE_H

#include <stddef.h>

#include <vector>

#include "history/recording.h"
#include "history/table_format.h"

// Every number is big-endian. The file is
//   "DCRP", version (u32), the length (u8) and printable bytes of the
//   version of the game that wrote it, one game as the table file holds
//   it, without the table's marks (table_format.h), and a hash (u32, the
//   table file's) of every byte before it.
// Version 1 held the game in the form of the table's version 2, whose
// names are ASCII.
enum {
   REPLAY_FILE_VERSION = 2,
   REPLAY_FILE_ASCII_VERSION = 1,
   REPLAY_FILE_MAX_MADE_BY = 32,
   REPLAY_FILE_MAX_BYTES = 4 + 4 + 1 + REPLAY_FILE_MAX_MADE_BY + TABLE_FORMAT_MAX_ENTRY_BYTES + 4
};

// The name's ending, which the desktop matches too.
#define REPLAY_FILE_SUFFIX ".dcreplay"

// Why a file was refused; REPLAY_FILE_OK when it was not.
enum ReplayFileError {
   REPLAY_FILE_OK = 0,
   REPLAY_FILE_UNREADABLE,    // could not be opened or read: errno says why
   REPLAY_FILE_NOT_REGULAR,   // a directory, a FIFO, a device
   REPLAY_FILE_TOO_LARGE,
   REPLAY_FILE_NOT_REPLAY,    // another magic word, or too short for one
   REPLAY_FILE_NEWER,         // a version of the format this build does not know
   REPLAY_FILE_DAMAGED,       // the hash does not match
   REPLAY_FILE_IMPOSSIBLE     // the hash matches, but no game could have been recorded so
};

// One line's words for the error, e.g. "it is not a replay file".
const char *replay_file_reason(ReplayFileError error);

// The file's bytes for `game` (valid, as the table holds its games),
// written by version `made_by` of the game (printable, cut to
// REPLAY_FILE_MAX_MADE_BY), replacing what `bytes` held.
void replay_file_encode(const Recording *game, const char *made_by,
                        std::vector<unsigned char> *bytes);

// Reads a game from `size` bytes: every check the table's reader makes of
// an entry, a score above 0, nothing missing or left over. `made_by` (of
// REPLAY_FILE_MAX_MADE_BY + 1 bytes) gets the version that wrote it,
// as soon as the hash is right. Never allocates past the caps.
ReplayFileError replay_file_decode(const unsigned char *bytes, size_t size, Recording *game,
                                   char *made_by);

// Reads the file at `path` (any path: a link is followed to a regular
// file, nothing else is opened for long, nothing waits) and decodes it.
// On REPLAY_FILE_UNREADABLE *error_number holds errno.
ReplayFileError replay_file_read(const char *path, Recording *game, char *made_by,
                                 int *error_number);

// The file name a game is exported under, in the working directory:
// "dunecoil-YYYY-MM-DD-HHMM-SCORE-PACE.dcreplay" from the local time the
// game ended, with "-2" to "-9" before the ending when `attempt` is 2..9.
// `out` holds at least REPLAY_FILE_NAME_BYTES.
enum { REPLAY_FILE_NAME_BYTES = 64 };
void replay_file_name(const Recording *game, int attempt, char *out);

// Writes the game to a new file of the working directory, named by
// replay_file_name at the first attempt whose name is free, through a
// safe save whose last step refuses a name taken meanwhile; no file that
// exists is replaced. A game already exported under one of its names is
// not written again: `*before` is then true and `name` is that file's.
// Returns 0 with the name in `name` (REPLAY_FILE_NAME_BYTES), or the
// errno of the failure.
int replay_file_export(const Recording *game, const char *made_by, char *name, bool *before);

#endif
