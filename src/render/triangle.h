// Flat triangles: the game's own filler, painting exactly the pixels that Allegro's triangle() paints.
#ifndef DUNECOIL_TRIANGLE_H
#define DUNECOIL_TRIANGLE_H

#include <allegro.h>

// Fills the triangle with integer corners (x0, y0), (x1, y1), (x2, y2) in
// colour: the same pixels and values as triangle(bmp, ...) under bmp's
// clipping rectangle, corners in any order, degenerate ones included.
// Linear memory bitmaps of 8, 15, 16, 24 and 32 bits with clipping on, in
// the solid drawing mode, are filled here; anything else is handed to
// triangle() itself. Called by the frame for its faces and by the pick
// for the selection buffer. Allocates nothing.
void triangle_fill(BITMAP *bmp, int x0, int y0, int x1, int y1, int x2, int y2, int colour);

// What painting nearest first knows of one row of a 16-bit buffer that
// started all 0: its runs of painted columns, left to right and apart,
// and whether columns outside them may be painted too.
const int TRIANGLE_COVER_RUNS = 4;

struct TriangleCoverRun {
   int lo, hi;
};

struct TriangleCover {
   TriangleCoverRun run[TRIANGLE_COVER_RUNS];
   int count;
   int split;
};

// Starts painting bmp nearest first: bmp must be a 16-bit memory bitmap
// whose pixels are all 0, clipped to its whole area, with rows holding
// bmp->h records. False when bmp is not such a bitmap (then paint it far
// to near with triangle_fill instead).
bool triangle_cover_start(BITMAP *bmp, TriangleCover *rows);

// Paints the pixels of the triangle that no earlier call has painted, in
// colour (non-zero in its low 16 bits). Triangles given nearest first this
// way leave what triangle_fill leaves given them farthest first; one that
// lies wholly over painted rows is not scanned at all. Allocates nothing.
void triangle_fill_under(BITMAP *bmp, TriangleCover *rows, int x0, int y0, int x1, int y1,
                         int x2, int y2, int colour);

#endif
