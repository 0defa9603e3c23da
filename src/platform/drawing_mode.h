// The library's drawing mode as the triangle filler asks about it.
#ifndef DUNECOIL_DRAWING_MODE_H
#define DUNECOIL_DRAWING_MODE_H

// Whether the library draws solid now (drawing_mode(DRAW_MODE_SOLID, ...),
// its default and what solid_mode() puts back). The library keeps the mode
// in one of its internal variables and offers no call that reads it; the
// triangle filler asks, since it fills solid rows alone and hands every
// other mode to the library's triangle. Any thread; reads only.
bool drawing_mode_is_solid(void);

#endif
