// The game's replay runs: "--check FILE" checks a replay file headless, a bare FILE opens it.
#ifndef DUNECOIL_REPLAY_COMMAND_H
#define DUNECOIL_REPLAY_COMMAND_H

// "--check FILE": checks the file with no window and no sound, prints its
// one line and returns the exit status (0 as recorded, 1 not, 2 refused).
int replay_command_check(const char *path);

// A bare FILE: keeps it as the replay to open once the game is up.
void replay_command_open(const char *path);

// The replay file named on the command line, or null.
const char *replay_command_file(void);

#endif
