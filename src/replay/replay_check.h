// The check of a replay file: its game run again headless, with one line that says whether it ended as recorded.
#ifndef DUNECOIL_REPLAY_CHECK_H
#define DUNECOIL_REPLAY_CHECK_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// What a check ends with, as the process's exit status.
enum { REPLAY_CHECK_AS_RECORDED = 0, REPLAY_CHECK_DIFFERS = 1, REPLAY_CHECK_REFUSED = 2 };

// What a check found: the verdict, why, and the figures it proved.
// As recorded, the score, length, steps and end are the replayed game's
// own, and the level of detail is proved by the faces its picks name. The
// pace, look and view are the file's word: a step is the same step at
// every pace, in either look and either view, so no replay can tell them
// apart (and `seconds`, the steps at that pace, is as much a claim). Not
// as recorded, the figures are the file's and the reason says what
// differed; refused, every figure is 0 and the name empty.
struct ReplayCheck {
   int status;            // REPLAY_CHECK_AS_RECORDED, _DIFFERS or _REFUSED
   char reason[256];      // why refused or what differed, printable ASCII only; "" when as recorded
   char name[64];         // the player's name as stored in the file (UTF-8), NUL-terminated
   int pace, lod, look, view;
   int score, length;
   uint32_t steps;        // logic steps the game lasted
   uint32_t seconds;      // its time as the table shows it
   int end;               // RECORDING_END_BITE or RECORDING_END_QUIT
   char made_by[33];      // the version of the game that wrote the file, printable ASCII
};

// Sets up what a check needs, once per process, with no display and no sound.
// Opens no file and installs nothing of the library: the check reads no
// picture and makes no bitmap.
void replay_check_init(void);

// Checks a replay file held in memory (at most the replay file's size limit); touches no file, prints nothing.
// Bounded: a game claiming more than RECORDING_MAX_STEPS is refused
// before it runs, so no check runs more steps than that. The logic draws
// from the C library's one generator (rand()): a process runs one check
// at a time, and nothing else may draw from rand() while it runs. Returns
// check->status.
int replay_check_bytes(const unsigned char *bytes, size_t size, ReplayCheck *check);

// Reads the replay file at `path` (a regular file, at most the replay
// file's size) and checks it with replay_check_bytes, after
// replay_check_init. Prints one line to `out`: the name and the proved
// figures, then "as recorded", or "not as recorded" and what differed; a
// file refused prints its name and why. Names and paths are printed in
// double quotes, with every control character, quote, backslash and byte
// that is no printable UTF-8 escaped, so nothing in them can reach the
// terminal as a control or forge a line. Returns REPLAY_CHECK_*.
int replay_check_file(const char *path, FILE *out);

#endif
