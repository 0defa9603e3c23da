// Body grid: filing segments by their cell, and finding the first one within reach of a point.
#include "snake/body_grid.h"

#include <string.h>

#include "snake/snake.h"

static_assert((int)BODY_GRID_SLOTS == (int)SNAKE_POSITIONS, "one slot for each position of a body");
static_assert(BODY_GRID_CELLS <= 65535 && BODY_GRID_SLOTS <= 32767, "links fit their fields");

// A passing test has every float difference within distance * (1 + 2^-22)
// (the bound exceeds the squared distance by under a float's rounding,
// and the difference is rounded once). The margin covers that many times
// over, and the doubles' own rounding of points in the cube.
static const double REACH_MARGIN = 1.001;

// The cell along one axis of a coordinate measured in cells. Never falls
// as u grows, which is all the search needs: a point between u - r and
// u + r lies in a cell between theirs. NaN lands in cell 0; such a point
// passes no distance test.
static int grid_axis(double u)
{
   const double c = u + BODY_GRID_ORIGIN;
   if (!(c >= 0.0))
      return 0;
   if (c >= BODY_GRID_SIDE)
      return BODY_GRID_SIDE - 1;
   return (int)c;
}

static int grid_cell(const Vec3 *p)
{
   const double k = BODY_GRID_CELLS_PER_UNIT;
   int x = grid_axis(p->x * k), y = grid_axis(p->y * k), z = grid_axis(p->z * k);
   return (z * BODY_GRID_SIDE + y) * BODY_GRID_SIDE + x;
}

static int grid_slot(const BodyGrid *grid, int j)
{
   return (grid->newest + j - 1) % BODY_GRID_SLOTS;
}

static int grid_index(const BodyGrid *grid, int slot)
{
   int j = slot - grid->newest + 1;
   return j > 0 ? j : j + BODY_GRID_SLOTS;
}

// Starts a run of count segments at slot, listed first in the cell of p.
static void grid_add_run(BodyGrid *grid, int slot, int count, const Vec3 *p)
{
   const int cell = grid_cell(p);
   const int16_t head = grid->first[cell];
   grid->links[slot] = BodyGridLink{ head, -1, (uint16_t)cell, (int16_t)count, (int16_t)slot };
   if (head >= 0)
      grid->links[head].prev = (int16_t)slot;
   grid->first[cell] = (int16_t)slot;
}

// Lengthens the run that ends at segment j - 1 by count segments,
// numbered from j.
static void grid_extend_run(BodyGrid *grid, int j, int count)
{
   const int run = grid->links[grid_slot(grid, j - 1)].run;
   grid->links[run].count = (int16_t)(grid->links[run].count + count);
   for (int n = j; n < j + count; n++)
      grid->links[grid_slot(grid, n)].run = (int16_t)run;
}

static void grid_remove_run(BodyGrid *grid, int run)
{
   const BodyGridLink link = grid->links[run];
   if (link.prev >= 0)
      grid->links[link.prev].next = link.next;
   else
      grid->first[link.cell] = link.next;
   if (link.next >= 0)
      grid->links[link.next].prev = link.prev;
}

static bool same_point(const Vec3 *a, const Vec3 *b)
{
   return memcmp(a, b, sizeof *a) == 0;
}

BodyGridReach body_grid_reach(float distance)
{
   return BodyGridReach{ vec3_squared_bound(distance),
                         distance * REACH_MARGIN * BODY_GRID_CELLS_PER_UNIT };
}

void body_grid_file(SnakeBody *body)
{
   BodyGrid *grid = &body->grid;
   memset(grid->first, 0xff, sizeof grid->first);
   grid->newest = 0;
   for (int j = 1; j < body->length; j++) {
      if (j > 1 && same_point(&body->pos[j], &body->pos[j - 1]))
         grid_extend_run(grid, j, 1);
      else
         grid_add_run(grid, grid_slot(grid, j), 1, &body->pos[j]);
   }
   grid->filed = 1;
}

void body_grid_shift(SnakeBody *body)
{
   BodyGrid *grid = &body->grid;
   if (body->length < 2)
      return;
   const int run = grid->links[grid_slot(grid, body->length - 1)].run;
   grid->links[run].count--;
   if (grid->links[run].count == 0)
      grid_remove_run(grid, run);
   grid->newest = (grid->newest + BODY_GRID_SLOTS - 1) % BODY_GRID_SLOTS;
   grid_add_run(grid, grid->newest, 1, &body->pos[1]);
}

void body_grid_grow(SnakeBody *body, int old_length)
{
   BodyGrid *grid = &body->grid;
   const int added = body->length - old_length;
   if (added <= 0)
      return;
   // The new segments copy the old tail; with no segment behind the
   // head before, they copy the head and start a run of their own.
   if (old_length > 1)
      grid_extend_run(grid, old_length, added);
   else
      grid_add_run(grid, grid_slot(grid, 1), added, &body->pos[1]);
}

// The first cell and the last along one axis that a point within reach
// of coordinate v can lie in.
static void grid_span(float v, double reach, int *lo, int *hi)
{
   const double u = v * (double)BODY_GRID_CELLS_PER_UNIT;
   *lo = grid_axis(u - reach);
   *hi = grid_axis(u + reach);
}

int body_grid_first(const SnakeBody *body, const Vec3 *p, const BodyGridReach *reach, int from)
{
   const BodyGrid *grid = &body->grid;
   int x0, x1, y0, y1, z0, z1;
   grid_span(p->x, reach->cells, &x0, &x1);
   grid_span(p->y, reach->cells, &y0, &y1);
   grid_span(p->z, reach->cells, &z0, &z1);
   int best = BODY_GRID_NONE;
   for (int z = z0; z <= z1; z++)
      for (int y = y0; y <= y1; y++)
         for (int x = x0; x <= x1; x++) {
            const int cell = (z * BODY_GRID_SIDE + y) * BODY_GRID_SIDE + x;
            for (int run = grid->first[cell]; run >= 0; run = grid->links[run].next) {
               // Every segment of a run lies on one point: the first from
               // `from` on decides for all of them.
               const int j0 = grid_index(grid, run);
               const int j = j0 > from ? j0 : from;
               if (j < j0 + grid->links[run].count && j < best &&
                   vec3_closer_than(&body->pos[j], p, reach->bound))
                  best = j;
            }
         }
   return best;
}
