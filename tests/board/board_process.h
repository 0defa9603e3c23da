// dunecoil-board as a process of its own for the tests: started with the options given, on a free port of 127.0.0.1, ended by a signal.
#ifndef DUNECOIL_TESTS_BOARD_BOARD_PROCESS_H
#define DUNECOIL_TESTS_BOARD_BOARD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

struct BoardProcess {
   pid_t pid = -1;
   int port = 0;
   std::string said;   // its first line on the standard output
};

// Starts `program` with --listen 127.0.0.1:0, no rate to speak of and
// `options`; true once it has said where it listens.
bool board_process_start(BoardProcess *board, const std::string &program,
                         const std::vector<std::string> &options);

// Sends `signal_number` and waits for the end: the status waitpid gave,
// or -1 when it was not running.
int board_process_stop(BoardProcess *board, int signal_number);

#endif
