// Replay arguments: the headless check, which needs no display, no picture and no game directory, and the file to open.
#include "shell/replay_command.h"

#include <stdio.h>

#include "replay/replay_check.h"

static const char *file_to_open;

// The check runs the game's logic alone: no library start, no picture.
int replay_command_check(const char *path)
{
   int status = replay_check_file(path, stdout);
   if (fflush(stdout) != 0 || ferror(stdout)) {
      fprintf(stderr, "dunecoil: the check's line could not be written\n");
      return REPLAY_CHECK_REFUSED;
   }
   return status;
}

void replay_command_open(const char *path)
{
   file_to_open = path;
}

const char *replay_command_file(void)
{
   return file_to_open;
}
