// Replay arguments: the headless check, with the library installed without a display, and the file to open.
#include "shell/replay_command.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <allegro.h>

#include "history/replay_check.h"

// The depth the check makes its World's sprites in; the logic is the
// same at every depth.
enum { CHECK_COLOUR_DEPTH = 16 };

static const char *file_to_open;

// The check needs the moon's picture as the game does.
static int replay_command_check(const char *path)
{
   if (access("mars.bmp", R_OK) != 0) {
      fprintf(stdout, "%s: cannot be checked here: the game's picture mars.bmp is not in "
              "this directory\n", path);
      return REPLAY_CHECK_REFUSED;
   }
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
      fprintf(stdout, "%s: cannot be checked: the library would not start\n", path);
      return REPLAY_CHECK_REFUSED;
   }
   set_color_depth(CHECK_COLOUR_DEPTH);
   int status = replay_check_file(path, stdout);
   fflush(stdout);
   return status;
}

bool replay_command(int argc, char **argv, int *status)
{
   if (argc == 3 && strcmp(argv[1], "--check") == 0) {
      *status = replay_command_check(argv[2]);
      return true;
   }
   if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0')
      file_to_open = argv[1];
   return false;
}

const char *replay_command_file(void)
{
   return file_to_open;
}
