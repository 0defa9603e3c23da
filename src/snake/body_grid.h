// Body grid: a snake's segments filed by cells of space, so that the bite and eat tests look only near their point.
#ifndef DUNECOIL_BODY_GRID_H
#define DUNECOIL_BODY_GRID_H

#include <stdint.h>

#include "math/vec3.h"

struct SnakeBody;

// Cells a twelfth of a planet unit wide, wider than twice the longest
// reach tested (0.04), so that a test looks into at most two cells along
// each axis. 26 of them along each axis hold the shell (radius 1.025);
// a point outside is filed in the nearest cell of the cube.
enum {
   BODY_GRID_CELLS_PER_UNIT = 12,
   BODY_GRID_SIDE = 26,
   BODY_GRID_ORIGIN = 13,           // the cell from 0 to 1/12 along an axis is number 13
   BODY_GRID_CELLS = BODY_GRID_SIDE * BODY_GRID_SIDE * BODY_GRID_SIDE,
   BODY_GRID_SLOTS = 3000,          // one for each position a body holds
   BODY_GRID_NONE = BODY_GRID_SLOTS // above every segment's index: no segment found
};

// Segments that lie on one point one after the other (the copies of the
// tail that growth adds, until the shifts draw them out) are filed as one
// run, so that a pile costs a search no more than a single segment does.
// A slot's record: for the first slot of a run, the run's neighbours in
// the list of its cell (-1 at either end), the cell and the run's length;
// for every slot, the first slot of its run.
struct BodyGridLink {
   int16_t next, prev;
   uint16_t cell;
   int16_t count;
   int16_t run;
};

// Segments 1 to length - 1 of the body that holds it (the head is never
// tested against itself). Segment j has the slot (newest + j - 1) modulo
// BODY_GRID_SLOTS, so the follow shift files one segment and forgets one
// instead of moving them all. Written only by the functions below; all
// zero (a body cleared by memset or made by new) means not filed yet.
struct BodyGrid {
   int32_t filed;                          // 1 once body_grid_file has run
   int32_t newest;                         // the slot of segment 1
   int16_t first[BODY_GRID_CELLS];         // the first run listed in each cell, -1 for none
   BodyGridLink links[BODY_GRID_SLOTS];    // by slot
};

// How far a test reaches: the distance as vec3_closer_than is given it,
// and the same reach in cells, widened a little to cover the rounding of
// the test's float differences. Made once per distance.
struct BodyGridReach {
   double bound;    // vec3_squared_bound(distance)
   double cells;
};

BodyGridReach body_grid_reach(float distance);

// Files segments 1 to length - 1 of body afresh. snake_step calls it for a
// body not filed yet; whoever writes a body's positions or length by hand
// (a test, a benchmark's layout) calls it before the body steps again.
void body_grid_file(SnakeBody *body);

// Called once the follow shift has moved every segment one back (the
// length unchanged): forgets the segment that fell off the tail and files
// the new segment 1.
void body_grid_shift(SnakeBody *body);

// Files the segments from old_length up to the body's length, just added
// by growth: copies of segment old_length - 1 (of the head when that is 0).
void body_grid_grow(SnakeBody *body, int old_length);

// The lowest index j, from `from` up to below the body's length, for which
// vec3_closer_than(&body->pos[j], p, reach->bound) holds; BODY_GRID_NONE
// when there is none. Decides exactly as that test run over every segment
// would, looking only at the segments filed in the cells within reach of
// p. Reads only; allocates nothing.
int body_grid_first(const SnakeBody *body, const Vec3 *p, const BodyGridReach *reach, int from);

#endif
