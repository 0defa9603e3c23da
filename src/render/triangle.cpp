// Flat triangles: Allegro's scan-line rules for a three-edge polygon, worked inline on the bitmap's rows.
#include "render/triangle.h"

#include <stdint.h>
#include <string.h>

// The library walks its edges in 14.18 fixed point; the same precision
// and the same integer wrap-around give the same rows.
static const int EDGE_FIX_SHIFT = 18;
static const int EDGE_HALF = 1 << (EDGE_FIX_SHIFT - 1);

static const int TRIANGLE_EDGES = 3;

// Corners within this many pixels of the origin keep every edge sum from
// wrapping, as the quick rows assume.
static const int STEADY_CORNER_LIMIT = 2048;

// Columns kept between a quick triangle's corners and the clipping columns
// for its rows to be drawn unclipped.
static const int QUICK_CLIP_MARGIN = 2;

// One edge, top corner first: x is where the edge meets the row being
// drawn, dx its step per row, w how far the edge reaches to the right of x
// within one row (the width of its steep run).
struct TriEdge {
   int top, bottom;
   int32_t x, dx, w;
};

// The rows' spans are merged into runs before they are written: the
// library writes the same pixels span by span, in the same colour.
struct TriRun {
   int c;               // the row
   int lo, hi;          // the run so far; lo > hi when empty
   int cl, cr;          // clipping columns, cr excluded
};

// Integer arithmetic as the library's int arithmetic does it on this
// machine: wrapping at 32 bits, where C++ would leave it undefined.
static int32_t tri_wrap_add(int32_t a, int32_t b)
{
   return (int32_t)((uint32_t)a + (uint32_t)b);
}

static int32_t tri_wrap_shift(int32_t a, int shift)
{
   return (int32_t)((uint32_t)a << shift);
}

static int32_t tri_abs(int32_t a)
{
   return a >= 0 ? a : (int32_t)(0u - (uint32_t)a);
}

// Edge set-up: the x of its first row starts half a pixel in; a falling
// edge (dx < 0) is moved half a step left, and a flat edge gets twice its
// length as step, so that it covers its whole row.
static void tri_edge_set_up(TriEdge *edge, const int *a, const int *b)
{
   if (b[1] < a[1]) {
      const int *swap = a;
      a = b;
      b = swap;
   }
   edge->top = a[1];
   edge->bottom = b[1];
   edge->x = tri_wrap_add(tri_wrap_shift(a[0], EDGE_FIX_SHIFT), EDGE_HALF);
   int32_t run = tri_wrap_shift((int32_t)((uint32_t)b[0] - (uint32_t)a[0]), EDGE_FIX_SHIFT);
   if (b[1] != a[1])
      edge->dx = run / (b[1] - a[1]);
   else
      edge->dx = tri_wrap_shift(run, 1);
   int32_t reach = tri_wrap_add(tri_abs(edge->dx), -1);
   edge->w = reach > 0 ? reach : 0;
   if (edge->dx < 0)
      edge->x = tri_wrap_add(edge->x, edge->dx / 2);
}

// A row of 1-, 2- or 4-byte pixels in stores of the repeated colour, the
// last one overlapping the one before, all of fixed sizes: spans are mostly
// a few pixels wide, where a plain loop, or a call to memset, spends more
// time starting than storing.
static void tri_write_repeated(uint8_t *p, size_t bytes, uint64_t pattern)
{
   if (bytes >= 16) {
      uint64_t pair[2] = { pattern, pattern };
      size_t at = 0;
      for (; at + 16 <= bytes; at += 16)
         memcpy(p + at, pair, 16);
      if (at < bytes)
         memcpy(p + bytes - 16, pair, 16);
   } else if (bytes >= 8) {
      memcpy(p, &pattern, 8);
      memcpy(p + bytes - 8, &pattern, 8);
   } else if (bytes >= 4) {
      memcpy(p, &pattern, 4);
      memcpy(p + bytes - 4, &pattern, 4);
   } else if (bytes >= 2) {
      memcpy(p, &pattern, 2);
      memcpy(p + bytes - 2, &pattern, 2);
   } else {
      memcpy(p, &pattern, 1);
   }
}

// The colour repeated over 8 bytes, as tri_write stores it.
static uint64_t tri_pattern(int bytes, int colour)
{
   if (bytes == 1)
      return (uint64_t)(uint8_t)colour * 0x0101010101010101ull;
   if (bytes == 2)
      return (uint64_t)(uint16_t)colour * 0x0001000100010001ull;
   return (uint64_t)(uint32_t)colour * 0x0000000100000001ull;
}

template <int BYTES>
static void tri_write(uint8_t *row, int lo, int hi, int colour, uint64_t pattern)
{
   int count = hi - lo + 1;
   if (BYTES != 3) {
      tri_write_repeated(row + lo * BYTES, (size_t)count * BYTES, pattern);
   } else {
      uint8_t *p = row + lo * 3;
      for (int i = 0; i < count; i++, p += 3) {
         p[0] = (uint8_t)colour;
         p[1] = (uint8_t)(colour >> 8);
         p[2] = (uint8_t)(colour >> 16);
      }
   }
}

// Where the spans of a plain fill go: straight into the bitmap's rows.
template <int BYTES>
struct TriPlainOut {
   unsigned char **line;
   int colour;
   uint64_t pattern;
   void fill(int c, int lo, int hi) { tri_write<BYTES>(line[c], lo, hi, colour, pattern); }
};

// Clipped as the library's span clips: to the clipping columns only,
// since the rows were clipped before.
template <class Out>
static void tri_run_flush(TriRun *run, Out *out)
{
   int lo = run->lo < run->cl ? run->cl : run->lo;
   int hi = run->hi >= run->cr ? run->cr - 1 : run->hi;
   if (lo <= hi)
      out->fill(run->c, lo, hi);
   run->lo = 1;
   run->hi = 0;
}

// Spans come in from left to right and never overlap.
template <class Out>
static void tri_run_add(TriRun *run, int lo, int hi, Out *out)
{
   if (run->lo <= run->hi && lo == run->hi + 1) {
      run->hi = hi;
      return;
   }
   if (run->lo <= run->hi)
      tri_run_flush(run, out);
   run->lo = lo;
   run->hi = hi;
}

// One row, edges in order of x. Each edge paints its own reach, and the
// gap between an edge that enters the inside and the next one is filled;
// an edge that starts or ends on this row reaches only half as far. The
// spans never go left of column 0 nor back over what is painted.
template <class Out>
static void tri_row(TriEdge *const *active, int count, int c, TriRun *run, Out *out)
{
   int painted = 0, fill_from = 0, inside = 0, filling = 0;
   for (int k = 0; k < count; k++) {
      const TriEdge *edge = active[k];
      int32_t reach = edge->w;
      if (edge->bottom != c)
         inside = 1 - inside;
      else
         reach = edge->w >> 1;
      if (edge->top == c)
         reach = edge->w >> 1;
      int near = edge->x >> EDGE_FIX_SHIFT;
      int far = tri_wrap_add(edge->x, reach) >> EDGE_FIX_SHIFT;

      if (filling < 1 && inside >= 1) {
         fill_from = far;
      } else if (filling >= 1) {
         if (painted < fill_from + 1)
            painted = fill_from + 1;
         if (painted <= near - 1)
            tri_run_add(run, painted, near - 1, out);
         fill_from = far;
      }
      if (painted < near)
         painted = near;
      if (painted <= far) {
         tri_run_add(run, painted, far, out);
         painted = far + 1;
      }
      filling = inside;
   }
}

// Puts the edge into the list at `at`, moving the rest down one place.
// The lists hold at most three edges: fixed-length loops over them unroll,
// where a loop as long as the list became a call to memmove.
static void tri_insert(TriEdge **list, int *count, TriEdge *edge, int at)
{
   for (int k = TRIANGLE_EDGES - 1; k > at; k--)
      if (k <= *count)
         list[k] = list[k - 1];
   list[at] = edge;
   (*count)++;
}

// Takes the edge at `at` out of the list, moving the rest up one place.
static void tri_remove(TriEdge **list, int *count, int at)
{
   for (int k = 1; k < TRIANGLE_EDGES; k++)
      if (k > at && k < *count)
         list[k - 1] = list[k];
   (*count)--;
}

// Keeps the active edges in order of x with the library's insertion: a
// new edge goes before the first one that is not left of it.
static void tri_activate(TriEdge **active, int *count, TriEdge *edge)
{
   int at = 0;
   while (at < *count && active[at]->x < edge->x)
      at++;
   tri_insert(active, count, edge, at);
}

// Steps the edges to the next row, dropping those that end on this one;
// the set-up's half steps are taken back on an edge's first and last
// rows, and an edge that passes its left neighbour moves before it.
static void tri_step(TriEdge **active, int *count, int c)
{
   int k = 0;
   while (k < *count) {
      TriEdge *edge = active[k];
      if (c >= edge->bottom) {
         tri_remove(active, count, k);
         continue;
      }
      edge->x = tri_wrap_add(edge->x, edge->dx);
      if (edge->top == c && edge->dx > 0)
         edge->x = tri_wrap_add(edge->x, -(edge->dx / 2));
      if (edge->bottom == c + 1 && edge->dx < 0)
         edge->x = tri_wrap_add(edge->x, -(edge->dx / 2));
      for (int j = k; j > 0 && active[j]->x < active[j - 1]->x; j--) {
         TriEdge *swap = active[j];
         active[j] = active[j - 1];
         active[j - 1] = swap;
      }
      k++;
   }
}

// The edges wait in order of their top row, a later edge before an
// earlier one of the same top, as the library's list keeps them.
static void tri_queue(TriEdge **waiting, int *count, TriEdge *edge)
{
   int at = 0;
   while (at < *count && waiting[at]->top < edge->top)
      at++;
   tri_insert(waiting, count, edge, at);
}

static bool tri_steady_corners(const int *corners)
{
   for (int k = 0; k < TRIANGLE_EDGES * 2; k++)
      if (corners[k] < -STEADY_CORNER_LIMIT || corners[k] >= STEADY_CORNER_LIMIT)
         return false;
   return true;
}

// One edge of the quick triangles, top corner strictly above the bottom
// one, with its x on any of its rows in closed form: the set-up's half
// step, taken back on the first row below the top for a rising edge and on
// the bottom row for a falling one, is the same -(|dx| / 2) on every row
// in between.
struct TriLine {
   int top;
   int32_t first, base, last;   // x on the top row, on row top + k as base + k dx, on the bottom row
   int32_t dx, w;
};

static void tri_line_set_up(TriLine *line, const int *a, const int *b)
{
   int height = b[1] - a[1];
   int32_t x = tri_wrap_add(tri_wrap_shift(a[0], EDGE_FIX_SHIFT), EDGE_HALF);
   int32_t dx = tri_wrap_shift(b[0] - a[0], EDGE_FIX_SHIFT) / height;
   int32_t half = tri_abs(dx) >> 1;
   line->top = a[1];
   line->dx = dx;
   line->w = dx > 0 ? dx - 1 : (dx < 0 ? -dx - 1 : 0);
   line->base = x - half;
   line->first = dx < 0 ? line->base : x;
   line->last = dx < 0 ? x + height * dx : line->base + height * dx;
}

static int32_t tri_line_x(const TriLine *line, int c)
{
   return line->base + (c - line->top) * line->dx;
}

// The clipping rectangle as the quick rows use it: the library's spans
// never start left of column 0.
struct TriClip {
   int cl, cr, ct, cb;
};

// Columns lo..hi of row c, clipped when CLIP.
template <bool CLIP, class Out>
static void tri_quick_span(Out *out, const TriClip *clip, int c, int lo, int hi)
{
   if (CLIP) {
      if (lo < clip->cl)
         lo = clip->cl;
      if (hi >= clip->cr)
         hi = clip->cr - 1;
      if (lo > hi)
         return;
   }
   out->fill(c, lo, hi);
}

// Row c as the row rules paint it for two edges that both enter or leave
// the inside there, met at x1 and x2 and reaching reach1 and reach2: one
// span from the nearer edge to the farther reach, in either order of the
// two, since neither reaches left of where it meets the row. CLIP false
// when the span is known to lie within the clipping columns.
template <bool CLIP, class Out>
static void tri_quick_two(Out *out, const TriClip *clip, int c, int32_t x1, int32_t reach1, int32_t x2,
                          int32_t reach2)
{
   int32_t near = x1 < x2 ? x1 : x2, far1 = x1 + reach1, far2 = x2 + reach2;
   tri_quick_span<CLIP>(out, clip, c, near >> EDGE_FIX_SHIFT, (far1 > far2 ? far1 : far2) >> EDGE_FIX_SHIFT);
}

// An edge that ends on row c without leaving the inside paints its own
// reach there and nothing between it and its neighbours: where it lies
// between two that do, their span covers it anyway. So does a flat edge,
// from the column of one of its corners to the other's.
template <bool CLIP, class Out>
static void tri_quick_one(Out *out, const TriClip *clip, int c, int32_t x, int32_t reach)
{
   tri_quick_span<CLIP>(out, clip, c, x >> EDGE_FIX_SHIFT, (x + reach) >> EDGE_FIX_SHIFT);
}

// Rows from..to, where edges p and q go on through the row.
template <bool CLIP, class Out>
static void tri_quick_pair(Out *shared, const TriClip *shared_clip, const TriLine *p, const TriLine *q,
                           int from, int to)
{
   if (from > to)
      return;
   // Copies whose addresses never leave this function, so that the pixel
   // stores, which may alias anything, do not force reloads every row.
   Out out = *shared;
   const TriClip clip = *shared_clip;
   int32_t px = tri_line_x(p, from), qx = tri_line_x(q, from);
   const int32_t pdx = p->dx, qdx = q->dx, pw = p->w, qw = q->w;
   for (int c = from; c <= to; c++) {
      tri_quick_two<CLIP>(&out, &clip, c, px, pw, qx, qw);
      px += pdx;
      qx += qdx;
   }
}

// A quick triangle: its corners' rows top to bottom, the long edge from
// the top corner to the bottom one, the short ones to and from the middle
// corner (on a flat top or bottom, the one of the two that is not flat),
// and a flat bottom's columns.
struct TriShape {
   int y[TRIANGLE_EDGES];
   TriLine along, upper, lower;
   int flat_lo, flat_hi;
};

// The rows of a quick triangle from..to: the top row, the rows down to
// the middle corner, its row, the rows down to the bottom corner and that
// row. An edge reaches half as far on its first and last rows; on the
// middle row the upper short edge ends and the lower one starts; a flat
// edge is drawn on its row only. CLIP false when the corners keep clear
// of the clipping columns: an edge meets each row and reaches no further
// than a pixel beyond its corners' columns.
template <bool CLIP, class Out>
static void tri_quick_rows(Out *shared, const TriClip *clip, const TriShape *shape, int from, int to)
{
   // A copy whose address never leaves this function, so that the pixel
   // stores, which may alias anything, do not force reloads every row.
   Out copy = *shared;
   Out *out = &copy;
   const int *y = shape->y;
   const TriLine *along = &shape->along, *upper = &shape->upper, *lower = &shape->lower;
   // On a flat top row, the span of the two edges from its corners
   // covers the flat edge's columns.
   if (from == y[0])
      tri_quick_two<CLIP>(out, clip, y[0], along->first, along->w >> 1, upper->first, upper->w >> 1);
   if (y[0] < y[1] && y[1] < y[2]) {
      tri_quick_pair<CLIP>(out, clip, along, upper, from > y[0] ? from : y[0] + 1, to < y[1] - 1 ? to : y[1] - 1);
      if (y[1] >= from && y[1] <= to) {
         tri_quick_two<CLIP>(out, clip, y[1], tri_line_x(along, y[1]), along->w, lower->first, lower->w >> 1);
         tri_quick_one<CLIP>(out, clip, y[1], upper->last, upper->w >> 1);
      }
      upper = lower;
      from = from > y[1] ? from : y[1] + 1;
   }
   tri_quick_pair<CLIP>(out, clip, along, upper, from > y[0] ? from : y[0] + 1, to < y[2] - 1 ? to : y[2] - 1);
   if (to == y[2]) {
      tri_quick_one<CLIP>(out, clip, y[2], along->last, along->w >> 1);
      tri_quick_one<CLIP>(out, clip, y[2], upper->last, upper->w >> 1);
      if (y[1] == y[2])
         tri_quick_span<CLIP>(out, clip, y[2], shape->flat_lo, shape->flat_hi);
   }
}

// Puts the higher of two corners first, by selection rather than a branch
// on the corners' order, which is as good as random.
static void tri_order(const int **upper, const int **lower)
{
   const int *a = *upper, *b = *lower;
   bool swap = b[1] < a[1];
   *upper = swap ? b : a;
   *lower = swap ? a : b;
}

// Triangles within the steady limit, sorted top to bottom once. Returns
// false, having drawn nothing, when all three corners lie on one row, left
// to the general rules. Within the limit even a flat edge's doubled step
// cannot wrap, and it paints from one corner's column to the other's.
template <class Out>
static bool tri_quick(BITMAP *bmp, const int *corners, Out *out)
{
   const int *t = corners, *m = corners + 2, *b = corners + 4;
   tri_order(&t, &m);
   tri_order(&m, &b);
   tri_order(&t, &m);
   TriShape shape = { { t[1], m[1], b[1] }, {}, {}, {}, 0, 0 };
   if (t[1] == b[1])
      return false;
   tri_line_set_up(&shape.along, t, b);
   if (t[1] < m[1])
      tri_line_set_up(&shape.upper, t, m);
   if (m[1] < b[1])
      tri_line_set_up(t[1] < m[1] ? &shape.lower : &shape.upper, m, b);
   if (m[1] == b[1]) {
      shape.flat_lo = b[0] < m[0] ? b[0] : m[0];
      shape.flat_hi = b[0] < m[0] ? m[0] : b[0];
   }

   const TriClip clip = { bmp->cl > 0 ? bmp->cl : 0, bmp->cr, bmp->ct, bmp->cb };
   int from = t[1] > clip.ct ? t[1] : clip.ct, to = b[1] < clip.cb - 1 ? b[1] : clip.cb - 1;
   if (from > to)
      return true;
   int left = t[0] < m[0] ? t[0] : m[0], right = t[0] < m[0] ? m[0] : t[0];
   left = b[0] < left ? b[0] : left;
   right = b[0] > right ? b[0] : right;
   if (left - QUICK_CLIP_MARGIN >= clip.cl && right + QUICK_CLIP_MARGIN < clip.cr)
      tri_quick_rows<false>(out, &clip, &shape, from, to);
   else
      tri_quick_rows<true>(out, &clip, &shape, from, to);
   return true;
}

template <class Out>
static void tri_scan(BITMAP *bmp, const int *corners, Out *out)
{
   if (tri_steady_corners(corners) && tri_quick(bmp, corners, out))
      return;

   TriEdge edges[TRIANGLE_EDGES];
   TriEdge *waiting[TRIANGLE_EDGES], *active[TRIANGLE_EDGES];
   int waiting_count = 0, active_count = 0;
   int top = 0, bottom = 0;

   // Edge k runs from corner k back to the corner before it.
   const int *previous = corners + (TRIANGLE_EDGES - 1) * 2;
   for (int k = 0; k < TRIANGLE_EDGES; k++) {
      tri_edge_set_up(&edges[k], corners + k * 2, previous);
      previous = corners + k * 2;
      if (k == 0 || edges[k].top < top)
         top = edges[k].top;
      if (k == 0 || edges[k].bottom > bottom)
         bottom = edges[k].bottom;
      tri_queue(waiting, &waiting_count, &edges[k]);
   }
   if (bottom >= bmp->cb)
      bottom = bmp->cb - 1;

   TriRun run = { 0, 1, 0, bmp->cl, bmp->cr };
   int c = top;
   while (c <= bottom) {
      while (waiting_count > 0 && waiting[0]->top == c) {
         tri_activate(active, &active_count, waiting[0]);
         tri_remove(waiting, &waiting_count, 0);
      }
      if (c >= bmp->ct) {
         run.c = c;
         tri_row(active, active_count, c, &run, out);
         if (run.lo <= run.hi)
            tri_run_flush(&run, out);
      }
      tri_step(active, &active_count, c);
      c++;
   }
}

void triangle_fill(BITMAP *bmp, int x0, int y0, int x1, int y1, int x2, int y2, int colour)
{
   if (!is_memory_bitmap(bmp) || !bmp->clip || !triangle_fill_is_own()) {
      triangle(bmp, x0, y0, x1, y1, x2, y2, colour);
      return;
   }
   const int corners[TRIANGLE_EDGES * 2] = { x0, y0, x1, y1, x2, y2 };
   switch (bitmap_color_depth(bmp)) {
      case 8: {
         TriPlainOut<1> out = { bmp->line, colour, tri_pattern(1, colour) };
         tri_scan(bmp, corners, &out);
         break;
      }
      case 15:
      case 16: {
         TriPlainOut<2> out = { bmp->line, colour, tri_pattern(2, colour) };
         tri_scan(bmp, corners, &out);
         break;
      }
      case 24: {
         TriPlainOut<3> out = { bmp->line, colour, tri_pattern(3, colour) };
         tri_scan(bmp, corners, &out);
         break;
      }
      case 32: {
         TriPlainOut<4> out = { bmp->line, colour, tri_pattern(4, colour) };
         tri_scan(bmp, corners, &out);
         break;
      }
      default:
         triangle(bmp, x0, y0, x1, y1, x2, y2, colour);
         break;
   }
}
