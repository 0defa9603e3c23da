// Flat triangles: Allegro's scan-line rules for a three-edge polygon, worked inline on the bitmap's rows.
#include "render/triangle.h"

#include <stdint.h>
#include <string.h>

#include <allegro/internal/aintern.h>

// The library walks its edges in 14.18 fixed point; the same precision
// and the same integer wrap-around give the same rows.
static const int EDGE_FIX_SHIFT = 18;
static const int EDGE_HALF = 1 << (EDGE_FIX_SHIFT - 1);

static const int TRIANGLE_EDGES = 3;

// Corners within this many pixels of the origin keep every edge sum from
// wrapping, as the quick rows assume.
static const int STEADY_CORNER_LIMIT = 2048;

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

// A row of 2- or 4-byte pixels in 16-byte stores of the repeated colour,
// the last one overlapping the one before: spans are mostly a few pixels
// wide, where a plain loop spends more time starting than storing.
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
   } else {
      memcpy(p, &pattern, bytes);
   }
}

template <int BYTES>
static void tri_write(uint8_t *row, int lo, int hi, int colour)
{
   int count = hi - lo + 1;
   if (BYTES == 1) {
      memset(row + lo, (uint8_t)colour, (size_t)count);
   } else if (BYTES == 2) {
      uint64_t pattern = (uint64_t)(uint16_t)colour * 0x0001000100010001ull;
      tri_write_repeated(row + lo * 2, (size_t)count * 2, pattern);
   } else if (BYTES == 4) {
      uint64_t pattern = (uint64_t)(uint32_t)colour * 0x0000000100000001ull;
      tri_write_repeated(row + lo * 4, (size_t)count * 4, pattern);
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
   void fill(int c, int lo, int hi) { tri_write<BYTES>(line[c], lo, hi, colour); }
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

// The x of an edge on its next row, when it neither starts nor ends on
// this one: the half step of the set-up is taken back before its last row.
static int32_t tri_next_x(int32_t x, int32_t dx, int bottom, int c)
{
   x = tri_wrap_add(x, dx);
   if (bottom == c + 1 && dx < 0)
      x = tri_wrap_add(x, -(dx / 2));
   return x;
}

// Rows where two edges are active and neither starts or ends on them: the
// row rules above then give one run, from the left edge (or column 0) to
// the farther reach of the two, worked on in locals since the pixel stores
// could alias anything. Returns the next row left to the general rules.
template <class Out>
static int tri_steady_rows(BITMAP *bmp, TriEdge **active, int c, int last, Out *shared)
{
   // A copy whose address never leaves this function, so that the pixel
   // stores, which may alias anything, do not force a reload every row.
   Out copy = *shared;
   Out *out = &copy;
   TriEdge *left = active[0], *right = active[1];
   if (last > left->bottom - 1)
      last = left->bottom - 1;
   if (last > right->bottom - 1)
      last = right->bottom - 1;
   const int cl = bmp->cl > 0 ? bmp->cl : 0, cr = bmp->cr, ct = bmp->ct;
   int32_t lx = left->x, ldx = left->dx, lw = left->w, rx = right->x, rdx = right->dx, rw = right->w;
   int lbottom = left->bottom, rbottom = right->bottom;
   for (; c <= last; c++) {
      int lo = lx >> EDGE_FIX_SHIFT;
      int far_left = tri_wrap_add(lx, lw) >> EDGE_FIX_SHIFT;
      int hi = tri_wrap_add(rx, rw) >> EDGE_FIX_SHIFT;
      if (hi < far_left)
         hi = far_left;
      if (lo < cl)
         lo = cl;
      if (hi >= cr)
         hi = cr - 1;
      if (lo <= hi && c >= ct)
         out->fill(c, lo, hi);
      // Both edges reach past `last`, so only its step can be the one
      // before an edge's last row.
      if (c < last) {
         lx = tri_wrap_add(lx, ldx);
         rx = tri_wrap_add(rx, rdx);
      } else {
         lx = tri_next_x(lx, ldx, lbottom, c);
         rx = tri_next_x(rx, rdx, rbottom, c);
      }
      if (rx < lx) {
         TriEdge *swap_edge = left;
         left = right;
         right = swap_edge;
         int32_t t;
         t = lx; lx = rx; rx = t;
         t = ldx; ldx = rdx; rdx = t;
         t = lw; lw = rw; rw = t;
         int b = lbottom; lbottom = rbottom; rbottom = b;
      }
   }
   left->x = lx;
   right->x = rx;
   active[0] = left;
   active[1] = right;
   return c;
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
   int top, bottom;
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
   line->bottom = b[1];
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

// The clipping columns as the quick rows use them: the library's spans
// never start left of column 0.
struct TriClip {
   int cl, cr, ct, cb;
};

template <class Out>
static void tri_quick_span(Out *out, const TriClip *clip, int c, int lo, int hi)
{
   if (lo < clip->cl)
      lo = clip->cl;
   if (hi >= clip->cr)
      hi = clip->cr - 1;
   if (lo <= hi)
      out->fill(c, lo, hi);
}

// Rows from..to, where both edges enter and leave the inside and neither
// starts nor ends: one span from the nearer edge to the farther reach.
template <class Out>
static void tri_quick_pair(Out *out, const TriClip *clip, const TriLine *p, const TriLine *q, int from, int to)
{
   if (from > to)
      return;
   int32_t px = tri_line_x(p, from), qx = tri_line_x(q, from);
   const int32_t pdx = p->dx, qdx = q->dx, pw = p->w, qw = q->w;
   const int cl = clip->cl, cr = clip->cr;
   for (int c = from; c <= to; c++) {
      int32_t near = px < qx ? px : qx;
      int32_t pfar = px + pw, qfar = qx + qw;
      int lo = (near >> EDGE_FIX_SHIFT) < cl ? cl : near >> EDGE_FIX_SHIFT;
      int hi = ((pfar > qfar ? pfar : qfar) >> EDGE_FIX_SHIFT);
      if (hi >= cr)
         hi = cr - 1;
      if (lo <= hi)
         out->fill(c, lo, hi);
      px += pdx;
      qx += qdx;
   }
}

// The middle corner's row: the long edge goes on, the upper short edge
// ends and the lower one starts, in order of x as the library keeps them
// (the new edge before any it ties with), worked by the general row rules.
template <class Out>
static void tri_quick_middle(Out *out, const TriClip *clip, const TriLine *lines, int c, int32_t long_x)
{
   TriEdge edges[TRIANGLE_EDGES];
   const int32_t xs[TRIANGLE_EDGES] = { long_x, lines[1].last, lines[2].first };
   for (int k = 0; k < TRIANGLE_EDGES; k++)
      edges[k] = { lines[k].top, lines[k].bottom, xs[k], lines[k].dx, lines[k].w };
   TriEdge *order[TRIANGLE_EDGES] = { &edges[0], &edges[1], &edges[2] };
   if (edges[1].x < edges[0].x) {
      order[0] = &edges[1];
      order[1] = &edges[0];
   }
   if (edges[2].x <= order[0]->x) {
      order[2] = order[1];
      order[1] = order[0];
      order[0] = &edges[2];
   } else if (edges[2].x <= order[1]->x) {
      order[2] = order[1];
      order[1] = &edges[2];
   }
   TriRun run = { c, 1, 0, clip->cl, clip->cr };
   tri_row(order, TRIANGLE_EDGES, c, &run, out);
   if (run.lo <= run.hi)
      tri_run_flush(&run, out);
}

// Triangles whose corners lie on three different rows, within the steady
// limit, drawn row span by row span: the top row, the rows down to the
// middle corner, its row, the rows down to the bottom one and that row.
// Returns false, having drawn nothing, for the triangles it leaves to the
// general rules: a flat edge, or the long edge and the upper short one
// meeting the middle row at the same x, where the library's order of the
// two depends on the rows before.
template <class Out>
static bool tri_quick(BITMAP *bmp, const int *corners, Out *out)
{
   const int *t = corners, *m = corners + 2, *b = corners + 4, *swap;
   if (m[1] < t[1]) { swap = t; t = m; m = swap; }
   if (b[1] < m[1]) { swap = m; m = b; b = swap; }
   if (m[1] < t[1]) { swap = t; t = m; m = swap; }
   if (t[1] == m[1] || m[1] == b[1])
      return false;
   TriLine lines[TRIANGLE_EDGES];   // the long edge, the upper and the lower short one
   tri_line_set_up(&lines[0], t, b);
   tri_line_set_up(&lines[1], t, m);
   tri_line_set_up(&lines[2], m, b);
   int32_t long_x = tri_line_x(&lines[0], m[1]);
   if (long_x == lines[1].last)
      return false;

   const TriClip clip = { bmp->cl > 0 ? bmp->cl : 0, bmp->cr, bmp->ct, bmp->cb };
   int from = t[1] > clip.ct ? t[1] : clip.ct, to = b[1] < clip.cb - 1 ? b[1] : clip.cb - 1;
   if (from > to)
      return true;
   if (from == t[1]) {
      const TriLine *p = &lines[0], *q = &lines[1];
      int32_t near = p->first < q->first ? p->first : q->first;
      int32_t pfar = p->first + (p->w >> 1), qfar = q->first + (q->w >> 1);
      tri_quick_span(out, &clip, t[1], near >> EDGE_FIX_SHIFT, (pfar > qfar ? pfar : qfar) >> EDGE_FIX_SHIFT);
   }
   tri_quick_pair(out, &clip, &lines[0], &lines[1], from > t[1] ? from : t[1] + 1, to < m[1] - 1 ? to : m[1] - 1);
   if (m[1] >= from && m[1] <= to)
      tri_quick_middle(out, &clip, lines, m[1], long_x);
   tri_quick_pair(out, &clip, &lines[0], &lines[2], from > m[1] ? from : m[1] + 1, to < b[1] - 1 ? to : b[1] - 1);
   if (to == b[1]) {
      // Both edges end here: each paints half its reach, with no fill between.
      for (int k = 0; k < TRIANGLE_EDGES; k += 2) {
         int32_t x = lines[k].last;
         tri_quick_span(out, &clip, b[1], x >> EDGE_FIX_SHIFT, (x + (lines[k].w >> 1)) >> EDGE_FIX_SHIFT);
      }
   }
   return true;
}

template <class Out>
static void tri_scan(BITMAP *bmp, const int *corners, Out *out)
{
   bool steady = tri_steady_corners(corners);
   if (steady && tri_quick(bmp, corners, out))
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
      if (steady && active_count == 2 && active[0]->top < c && active[1]->top < c) {
         int last = waiting_count > 0 ? waiting[0]->top - 1 : bottom;
         int next = tri_steady_rows(bmp, active, c, last < bottom ? last : bottom, out);
         if (next != c) {
            c = next;
            continue;
         }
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
   if (!is_memory_bitmap(bmp) || !bmp->clip || _drawing_mode != DRAW_MODE_SOLID) {
      triangle(bmp, x0, y0, x1, y1, x2, y2, colour);
      return;
   }
   const int corners[TRIANGLE_EDGES * 2] = { x0, y0, x1, y1, x2, y2 };
   switch (bitmap_color_depth(bmp)) {
      case 8: {
         TriPlainOut<1> out = { bmp->line, colour };
         tri_scan(bmp, corners, &out);
         break;
      }
      case 15:
      case 16: {
         TriPlainOut<2> out = { bmp->line, colour };
         tri_scan(bmp, corners, &out);
         break;
      }
      case 24: {
         TriPlainOut<3> out = { bmp->line, colour };
         tri_scan(bmp, corners, &out);
         break;
      }
      case 32: {
         TriPlainOut<4> out = { bmp->line, colour };
         tri_scan(bmp, corners, &out);
         break;
      }
      default:
         triangle(bmp, x0, y0, x1, y1, x2, y2, colour);
         break;
   }
}
