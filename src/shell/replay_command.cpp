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
int replay_command_check(const char *path)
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

void replay_command_open(const char *path)
{
   file_to_open = path;
}

const char *replay_command_file(void)
{
   return file_to_open;
}
