// The game's replay arguments: "--check FILE" checks a replay file headless, a bare FILE opens it.
#ifndef DUNECOIL_REPLAY_COMMAND_H
#define DUNECOIL_REPLAY_COMMAND_H

// Looks at the command line first thing in main. For "--check FILE" it
// checks the file with no window and no sound, prints its one line and
// returns true with the exit status in *status (0 as recorded, 1 not, 2
// refused). For one argument that is no option, it keeps the argument
// as the file to open and returns false; so it does for any other
// command line, leaving it to the rest of main.
bool replay_command(int argc, char **argv, int *status);

// The replay file named on the command line, or null.
const char *replay_command_file(void);

#endif
