// Anti-aliased lines: Wu's method in 16.16 fixed point, written straight into a memory bitmap's rows.
#include "render/aa_line.h"

#include <stdint.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Positions along the minor axis carry 16 bits of fraction; the top 8 of
// them weigh the pair at 15 to 32 bits, the top 6 on the 0..63 grey ramp.
static const int FIX_SHIFT       = 16;
static const int FIX_ONE         = 1 << FIX_SHIFT;
static const int WEIGHT_SHIFT    = 8;
static const int WEIGHT_FULL     = 255;
static const int GREY_SHIFT      = 10;
static const int GREY_FULL       = 63;

static void weights_255(int64_t pos, int *near, int *far)
{
   *far = (int)(pos >> WEIGHT_SHIFT) & WEIGHT_FULL;
   *near = WEIGHT_FULL - *far;
}

// Each pixel format says how it weighs the pair at a fixed-point position
// and how it mixes one weighted pixel into a row. The positions are 64-bit
// so that far-away end points (the planet's edges are projected unclipped)
// cannot overflow; within 32 bits they step exactly as 16.16 ints would.
namespace {

struct Grey8 {
   static const int BYTES = 1;
   static void weights(int64_t pos, int *near, int *far)
   {
      *far = (int)(pos >> GREY_SHIFT) & GREY_FULL;
      *near = GREY_FULL - *far;
   }
   void mix(BITMAP *bmp, int x, int y, int w) const
   {
      // White is added, so a lit pixel only ever gets brighter.
      int p = bmp->line[y][x] + w;
      bmp->line[y][x] = (unsigned char)(p > GREY_FULL ? GREY_FULL : p);
   }
};

// Allegro's translucency (_blender_trans15, 16 and 24), worked inline
// rather than called for every pixel. The library computes in unsigned
// long, where a negative difference wraps; every bit its masks keep comes
// from the low 32 bits of the product, so 32-bit words give the same
// pixel. n is the weight 0..255, raised by one unless 0 as the library does.
static const uint32_t SPREAD_15 = 0x3E07C1F;   // 5:5:5 fields apart, green high
static const uint32_t SPREAD_16 = 0x7E0F81F;   // 5:6:5 likewise
static const uint32_t RED_BLUE_24 = 0xFF00FF;
static const uint32_t GREEN_24 = 0xFF00;

// The library's weight: n raised by one unless 0, without a branch.
static inline uint32_t blend_weight(uint32_t n)
{
   return n + (n != 0);
}

// The colour drawn, its fields apart as blend_spread needs them.
static inline uint32_t blend_spread_colour(uint32_t x, uint32_t spread)
{
   return (x | (x << 16)) & spread;
}

// x_spread is the colour drawn as blend_spread_colour gives it.
static inline uint32_t blend_spread(uint32_t x_spread, uint32_t y, uint32_t n, uint32_t spread)
{
   n = blend_weight(n) / 8;
   y = (y | (y << 16)) & spread;
   uint32_t mixed = ((x_spread - y) * n / 32 + y) & spread;
   return (mixed & 0xFFFF) | (mixed >> 16);
}

// x_rb and x_g are the red-blue and green parts of the colour drawn.
static inline uint32_t blend_trans24(uint32_t x_rb, uint32_t x_g, uint32_t y, uint32_t n)
{
   n = blend_weight(n);
   uint32_t rb = (x_rb - (y & RED_BLUE_24)) * n / 256 + y;
   uint32_t g = (x_g - (y & GREEN_24)) * n / 256 + (y & GREEN_24);
   return (rb & RED_BLUE_24) | (g & GREEN_24);
}

// 15 and 16 bits differ only in where the fields are spread apart. The
// colour is kept spread, as every pixel of the line needs it.
struct TransSpread {
   static const int BYTES = 2;
   uint32_t colour;
   uint32_t spread;
   TransSpread(uint32_t c, uint32_t s) : colour(blend_spread_colour(c, s)), spread(s) {}
   static void weights(int64_t pos, int *near, int *far) { weights_255(pos, near, far); }
   void mix(BITMAP *bmp, int x, int y, int w) const
   {
      uint16_t *row = (uint16_t *)bmp->line[y];
      row[x] = (uint16_t)blend_spread(colour, row[x], (uint32_t)w, spread);
   }
};

// The colour is kept as its red-blue and green parts.
struct Trans24 {
   static const int BYTES = 3;
   uint32_t rb, g;
   explicit Trans24(uint32_t c) : rb(c & RED_BLUE_24), g(c & GREEN_24) {}
   static void weights(int64_t pos, int *near, int *far) { weights_255(pos, near, far); }
   void mix(BITMAP *bmp, int x, int y, int w) const
   {
      // Packed three bytes a pixel, least significant first, whatever the host.
      unsigned char *p = bmp->line[y] + 3 * x;
      uint32_t old = p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
      uint32_t c = blend_trans24(rb, g, old, (uint32_t)w);
      p[0] = (unsigned char)c;
      p[1] = (unsigned char)(c >> 8);
      p[2] = (unsigned char)(c >> 16);
   }
};

struct Trans32 {
   static const int BYTES = 4;
   uint32_t rb, g;
#ifdef __SSE2__
   __m128i lanes;   // rb, rb, g, g: the colour as the pair's lanes need it
   explicit Trans32(uint32_t c)
      : rb(c & RED_BLUE_24), g(c & GREEN_24),
        lanes(_mm_set_epi32((int)(c & GREEN_24), (int)(c & GREEN_24), (int)(c & RED_BLUE_24),
                            (int)(c & RED_BLUE_24)))
   {
   }
#else
   explicit Trans32(uint32_t c) : rb(c & RED_BLUE_24), g(c & GREEN_24) {}
#endif
   static void weights(int64_t pos, int *near, int *far) { weights_255(pos, near, far); }
   void mix(BITMAP *bmp, int x, int y, int w) const
   {
      uint32_t *row = (uint32_t *)bmp->line[y];
      row[x] = blend_trans24(rb, g, row[x], (uint32_t)w);
   }
};

}  // namespace

// A steep line reads a new row, so a new cache line, at every step, and a
// cold one stalls the step; the pair this many steps ahead is asked for
// early. Only on the stretch that is wholly inside the bitmap. A shallow
// line stays on the same two rows for many steps, where asking ahead
// costs instructions and was measured to gain nothing.
static const int PREFETCH_STEPS = 8;

template <bool STEEP>
static inline void wu_prefetch(BITMAP *bmp, int m, int64_t pos, int bytes)
{
   if (STEEP)
      __builtin_prefetch(bmp->line[m] + (int)(pos >> FIX_SHIFT) * bytes, 1);
}

// Both pixels of a pair that lies wholly inside the bitmap: n at weight
// near, n + 1 at weight far, across minor coordinates.
template <bool STEEP, class Pixel>
static inline void wu_mix_pair(BITMAP *bmp, const Pixel &px, int m, int n, int near, int far)
{
   px.mix(bmp, STEEP ? n : m, STEEP ? m : n, near);
   px.mix(bmp, STEEP ? n + 1 : m, STEEP ? m : n + 1, far);
}

#ifdef __SSE2__
// The same pair at 32 bits, both pixels in one SSE2 register as four
// lanes: red-blue of the near and far pixel, then green of both. Each
// lane does the library's own 32-bit arithmetic, so the pixels are the
// same; SSE2 has no 32-bit lane product, which two 16-bit ones give
// here, as the weights (at most 256) fit in 16 bits.
static inline __m128i wu_lanes_times(__m128i d, __m128i weights)
{
   __m128i low = _mm_mullo_epi16(d, weights);
   __m128i carry = _mm_slli_epi32(_mm_mulhi_epu16(d, weights), 16);
   return _mm_add_epi32(low, carry);
}

// The library's weights of the pair for each far weight 0..255 (the near
// one is 255 less it), laid out as the lanes need them: near, far, near,
// far, each in both 16-bit halves of its lane. Looked up rather than
// worked out at every step.
struct PairWeights {
   alignas(16) uint32_t lanes[WEIGHT_FULL + 1][4];
   constexpr PairWeights() : lanes()
   {
      for (uint32_t far = 0; far <= (uint32_t)WEIGHT_FULL; far++) {
         uint32_t near = (uint32_t)WEIGHT_FULL - far;
         uint32_t n_near = (near + (near != 0)) * 0x10001u;
         uint32_t n_far = (far + (far != 0)) * 0x10001u;
         lanes[far][0] = lanes[far][2] = n_near;
         lanes[far][1] = lanes[far][3] = n_far;
      }
   }
};
static constexpr PairWeights PAIR_WEIGHTS{};

// old holds the near pixel in lane 0 and the far one in lane 1; the
// result likewise.
static inline __m128i wu_trans32_pair(const Trans32 &px, __m128i old, int far)
{
   const __m128i fields = _mm_set_epi32((int)GREEN_24, (int)GREEN_24, (int)RED_BLUE_24, (int)RED_BLUE_24);
   const __m128i addend = _mm_set_epi32((int)GREEN_24, (int)GREEN_24, -1, -1);
   __m128i weights = _mm_load_si128((const __m128i *)PAIR_WEIGHTS.lanes[far]);
   __m128i y = _mm_unpacklo_epi64(old, old);
   __m128i d = _mm_sub_epi32(px.lanes, _mm_and_si128(y, fields));
   __m128i mixed = _mm_add_epi32(_mm_srli_epi32(wu_lanes_times(d, weights), 8),
                                 _mm_and_si128(y, addend));
   mixed = _mm_and_si128(mixed, fields);
   return _mm_or_si128(mixed, _mm_srli_si128(mixed, 8));
}

template <bool STEEP>
static inline void wu_mix_pair(BITMAP *bmp, const Trans32 &px, int m, int n, int near, int far)
{
   (void)near;  // always 255 - far
   if (STEEP) {
      // The pair sits side by side in one row.
      uint32_t *p = (uint32_t *)bmp->line[m] + n;
      _mm_storel_epi64((__m128i *)p, wu_trans32_pair(px, _mm_loadl_epi64((const __m128i *)p), far));
      return;
   }
   uint32_t *p0 = (uint32_t *)bmp->line[n] + m;
   uint32_t *p1 = (uint32_t *)bmp->line[n + 1] + m;
   __m128i old = _mm_unpacklo_epi32(_mm_cvtsi32_si128((int)*p0), _mm_cvtsi32_si128((int)*p1));
   __m128i mixed = wu_trans32_pair(px, old, far);
   *p0 = (uint32_t)_mm_cvtsi128_si32(mixed);
   *p1 = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(mixed, 4));
}
#endif

// One step of the walk on the stretch wholly inside the bitmap: the pair
// at major coordinate m straddles minor coordinates n and n + 1. STEEP
// swaps the roles of x and y.
template <bool STEEP, class Pixel>
static inline void wu_step_inside(BITMAP *bmp, const Pixel &px, int m, int64_t pos)
{
   int near, far;
   Pixel::weights(pos, &near, &far);
   wu_mix_pair<STEEP>(bmp, px, m, (int)(pos >> FIX_SHIFT), near, far);
}

// The stretch wholly inside the bitmap: first the steps that have a pair
// PREFETCH_STEPS ahead to ask for, then the last few.
template <bool STEEP, class Pixel>
static void wu_run_inside(BITMAP *bmp, const Pixel &shared, int m, int m_end, int64_t pos,
                          int64_t slope)
{
   // A copy of its own, which no pixel written can alias, stays in
   // registers instead of being read again for every pixel.
   const Pixel px = shared;
   int64_t ahead = pos + PREFETCH_STEPS * slope;
   for (; m < m_end - PREFETCH_STEPS; m++, pos += slope, ahead += slope) {
      wu_prefetch<STEEP>(bmp, m + PREFETCH_STEPS, ahead, Pixel::BYTES);
      wu_step_inside<STEEP>(bmp, px, m, pos);
   }
   for (; m < m_end; m++, pos += slope)
      wu_step_inside<STEEP>(bmp, px, m, pos);
}

// The stretch where the pair leaves the bitmap's minor range somewhere:
// the pixels outside it are skipped.
template <bool STEEP, class Pixel>
static void wu_run_checked(BITMAP *bmp, const Pixel &shared, int m, int m_end, int64_t pos,
                           int64_t slope, int minor_size)
{
   const Pixel px = shared;
   for (; m < m_end; m++, pos += slope) {
      int n = (int)(pos >> FIX_SHIFT);
      int near, far;
      Pixel::weights(pos, &near, &far);
      if ((unsigned)n < (unsigned)minor_size)
         px.mix(bmp, STEEP ? n : m, STEEP ? m : n, near);
      if ((unsigned)(n + 1) < (unsigned)minor_size)
         px.mix(bmp, STEEP ? n + 1 : m, STEEP ? m : n + 1, far);
   }
}

// Walks the major axis from a (inclusive) to b (exclusive), the minor
// position starting at a_minor. The major range is clipped to the bitmap
// first; the per-pixel test is only paid when the pair leaves the bitmap
// somewhere on the clipped stretch, which the end positions tell since
// the minor position moves monotonically.
template <bool STEEP, class Pixel>
static void wu_walk(BITMAP *bmp, const Pixel &px, int a, int b, int a_minor,
                    int64_t slope)
{
   int major_size = STEEP ? bmp->h : bmp->w;
   int minor_size = STEEP ? bmp->w : bmp->h;
   int first = a < 0 ? 0 : a;
   int end = b > major_size ? major_size : b;
   if (first >= end)
      return;

   int64_t pos = (int64_t)a_minor * FIX_ONE + (int64_t)(first - a) * slope;
   int64_t last = pos + (int64_t)(end - 1 - first) * slope;
   int64_t low = (pos < last ? pos : last) >> FIX_SHIFT;
   int64_t high = (pos < last ? last : pos) >> FIX_SHIFT;
   if (low >= 0 && high + 1 < minor_size)
      wu_run_inside<STEEP>(bmp, px, first, end, pos, slope);
   else
      wu_run_checked<STEEP>(bmp, px, first, end, pos, slope, minor_size);
}

// The shared body of every member: picks the major axis, starts from the
// end with the smaller major coordinate and leaves the far end undrawn.
template <class Pixel>
static void wu_line(BITMAP *bmp, int x1, int y1, int x2, int y2, const Pixel &px)
{
   if (x1 == x2 && y1 == y2)
      return;
   int dx = x2 - x1;
   int dy = y2 - y1;
   int adx = dx < 0 ? -dx : dx;
   int ady = dy < 0 ? -dy : dy;
   if (adx > ady) {
      // Swapping the ends negates both differences, so the slope holds.
      int64_t slope = (int64_t)dy * FIX_ONE / dx;
      if (x1 > x2)
         wu_walk<false>(bmp, px, x2, x1, y2, slope);
      else
         wu_walk<false>(bmp, px, x1, x2, y1, slope);
   }
   else {
      int64_t slope = (int64_t)dx * FIX_ONE / dy;
      if (y1 > y2)
         wu_walk<true>(bmp, px, y2, y1, x2, slope);
      else
         wu_walk<true>(bmp, px, y1, y2, x1, slope);
   }
}

void aa_line8(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   (void)colour;
   wu_line(bmp, x1, y1, x2, y2, Grey8());
}

void aa_line15(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   wu_line(bmp, x1, y1, x2, y2, TransSpread((uint32_t)colour, SPREAD_15));
}

void aa_line16(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   wu_line(bmp, x1, y1, x2, y2, TransSpread((uint32_t)colour, SPREAD_16));
}

void aa_line24(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   wu_line(bmp, x1, y1, x2, y2, Trans24((uint32_t)colour));
}

void aa_line32(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   wu_line(bmp, x1, y1, x2, y2, Trans32((uint32_t)colour));
}

void aa_line(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour)
{
   // Allegro clips hline and vline itself, and they include both ends.
   if (y1 == y2) {
      hline(bmp, x1, y1, x2, colour);
      return;
   }
   if (x1 == x2) {
      vline(bmp, x1, y1, y2, colour);
      return;
   }
   switch (bitmap_color_depth(bmp)) {
      case 8:  aa_line8(bmp, x1, y1, x2, y2, colour);  break;
      case 15: aa_line15(bmp, x1, y1, x2, y2, colour); break;
      case 16: aa_line16(bmp, x1, y1, x2, y2, colour); break;
      case 24: aa_line24(bmp, x1, y1, x2, y2, colour); break;
      case 32: aa_line32(bmp, x1, y1, x2, y2, colour); break;
      default: break;  // no member for this depth: nothing drawn
   }
}
