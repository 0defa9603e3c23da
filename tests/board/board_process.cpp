// Starting and stopping dunecoil-board for the tests, reading the port from the line it prints.
#include "board_process.h"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

bool board_process_start(BoardProcess *board, const std::string &program,
                         const std::vector<std::string> &options)
{
   std::vector<std::string> words = { program, "--listen", "127.0.0.1:0",
                                      "--uploads-per-minute", "1000000" };
   words.insert(words.end(), options.begin(), options.end());
   std::vector<char *> argv;
   for (std::string &word : words)
      argv.push_back(&word[0]);
   argv.push_back(nullptr);
   int out[2];
   if (pipe(out) != 0)
      return false;
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   posix_spawn_file_actions_addclose(&actions, out[0]);
   int failed = posix_spawn(&board->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
   posix_spawn_file_actions_destroy(&actions);
   close(out[1]);
   if (failed) {
      close(out[0]);
      board->pid = -1;
      return false;
   }
   // "dunecoil-board: listening on http://127.0.0.1:PORT/ ..."
   board->said.clear();
   char c;
   while (board->said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
      board->said += c;
   close(out[0]);
   size_t at = board->said.find("127.0.0.1:");
   board->port = at == std::string::npos ? 0 : atoi(board->said.c_str() + at + 10);
   return board->port > 0;
}

int board_process_stop(BoardProcess *board, int signal_number)
{
   if (board->pid <= 0)
      return -1;
   kill(board->pid, signal_number);
   int status = 0;
   waitpid(board->pid, &status, 0);
   board->pid = -1;
   return status;
}
