// The headless send of a replay file to the board, for dunecoil --send FILE.
#ifndef DUNECOIL_SEND_COMMAND_H
#define DUNECOIL_SEND_COMMAND_H

// Sends the replay file at `path` to the board named in dunecoil.cfg of
// the working directory, waits for the answer (at most the client's
// bound) and says it in one line on stdout, or why nothing was sent on
// stderr. Returns the exit status: 0 ranked (now or before), 1 refused by
// the board (damaged, not as recorded), 2 not sent (no address, a file
// that is no replay, a board out of reach or busy). Needs no display and
// starts no library; writes no file.
int send_command_run(const char *path);

#endif
