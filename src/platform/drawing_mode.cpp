// The library's drawing mode, read from its internal variable.
#include "platform/drawing_mode.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>

bool drawing_mode_is_solid(void)
{
   return _drawing_mode == DRAW_MODE_SOLID;
}
