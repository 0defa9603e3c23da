// Flat triangles: the game's own filler, painting exactly the pixels that Allegro's triangle() paints.
#ifndef DUNECOIL_TRIANGLE_H
#define DUNECOIL_TRIANGLE_H

#include <allegro.h>

#include "platform/drawing_mode.h"

// Fills the triangle with integer corners (x0, y0), (x1, y1), (x2, y2) in
// colour: the same pixels and values as triangle(bmp, ...) under bmp's
// clipping rectangle, corners in any order, degenerate ones included.
// Linear memory bitmaps of 8, 15, 16, 24 and 32 bits with clipping on, in
// the solid drawing mode, are filled here; anything else is handed to
// triangle() itself. Called by the frame for its faces and by the pick
// for the selection buffer. Allocates nothing.
void triangle_fill(BITMAP *bmp, int x0, int y0, int x1, int y1, int x2, int y2, int colour);

// Whether triangle_fill would fill rows itself under the drawing mode in
// force now (the solid one), for a caller that counts on its pixels, as the
// frame's clear does. Reads the mode only.
inline bool triangle_fill_is_own(void)
{
   return drawing_mode_is_solid();
}

#endif
