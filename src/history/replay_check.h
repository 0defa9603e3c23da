// The check of a replay file: its game run again headless, with one line that says whether it ended as recorded.
#ifndef DUNECOIL_REPLAY_CHECK_H
#define DUNECOIL_REPLAY_CHECK_H

#include <stdio.h>

// What a check ends with, as the process's exit status.
enum { REPLAY_CHECK_AS_RECORDED = 0, REPLAY_CHECK_DIFFERS = 1, REPLAY_CHECK_REFUSED = 2 };

// Reads the replay file at `path` and runs its game through the logic
// steps alone, as fast as they go (the library installed headless and the
// game's pictures in the working directory). Prints one line to `out`:
// the name, pace, level of detail, score, length and time, then "as
// recorded", or what differed and which version made the file. A file
// refused prints one line naming it and why. Returns REPLAY_CHECK_*.
int replay_check_file(const char *path, FILE *out);

#endif
