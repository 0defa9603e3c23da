// Fatal errors: the message box and the exit status.
#include "files/fatal.h"

#include <stdarg.h>
#include <stdlib.h>

enum { FATAL_MESSAGE_SIZE = 4096 };

void fatal_error(const char *format, ...)
{
   va_list args;
   va_start(args, format);
   char message[FATAL_MESSAGE_SIZE];
   uvszprintf(message, sizeof message, format, args);
   va_end(args);

   // The mixer must not sound on under the message box. The library's own
   // removal is enough (and harmless with no sound installed): the process
   // ends here, and the game's samples with it.
   remove_sound();
   set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
   // The text goes in as an argument so that a "%" in it is shown as it is.
   allegro_message("%s", message);
   exit(FATAL_STATUS);
}
