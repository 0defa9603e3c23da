// Fatal errors: the message box and exit status 1, and the pictures the game cannot do without.
#include "shell/fatal.h"

#include <errno.h>
#include <stdarg.h>
#include <stdlib.h>

#include "sound/sound.h"

enum { FATAL_MESSAGE_SIZE = 4096 };

void fatal_error(const char *format, ...)
{
   char message[FATAL_MESSAGE_SIZE];
   va_list args;

   va_start(args, format);
   uvszprintf(message, sizeof message, format, args);
   va_end(args);

   // The mixer must not sound on under the message box.
   sound_stop();
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   // The text goes in as an argument so that a "%" in it is shown as it is.
   allegro_message("%s", message);
   exit(1);
}

const char *picture_failure_reason(int error)
{
   // load_bitmap fails on a file it cannot parse without setting errno;
   // the system's text for 0 would read "Success".
   if (error == 0)
      return PICTURE_UNREADABLE;
   return ustrerror(error);
}

BITMAP *picture_load(const char *filename, const char *format)
{
   // A stale error number from an earlier call must not become the reason.
   errno = 0;
   BITMAP *picture = load_bitmap(filename, NULL);
   if (!picture)
      fatal_error(format, filename, picture_failure_reason(errno));
   return picture;
}
