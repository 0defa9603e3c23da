// Glow sprites: additive and translucent sprite drawing that walks the rows of memory bitmaps itself.
#include "render/glow.h"

#include <stdint.h>
#include <string.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "render/blend.h"

// Field widths of the 15- and 16-bit formats, and the one byte-wide field
// of the 24- and 32-bit formats.
static const int FIELD5_BITS = 5;
static const int FIELD6_BITS = 6;
static const unsigned long FIELD5_MAX = (1ul << FIELD5_BITS) - 1;
static const unsigned long FIELD6_MAX = (1ul << FIELD6_BITS) - 1;
static const int PIXEL16_BITS = 16;
static const int BYTE_BITS = 8;
static const uint32_t BYTE_MASK = 0xFF;

// Bytes of a 32-bit word split at their top bit, for adding four bytes at
// once without a carry running into the next byte.
static const uint32_t BYTES_LOW7 = 0x7F7F7F7F;
static const uint32_t BYTES_TOP1 = 0x80808080;

// Allegro's translucency spreads a 15- or 16-bit pixel over 32 bits so that
// the green field sits apart from red and blue, mixes all three with one
// multiplication, and folds the word back. The weights run 0..32 at 15 and
// 16 bits (the alpha divided by 8) and 0..256 at 24 and 32 bits.
static const uint32_t TRANS_SPREAD_15 = 0x3E07C1F;
static const uint32_t TRANS_SPREAD_16 = 0x7E0F81F;
static const uint32_t LOW_HALF = 0xFFFF;
static const int HALF_BITS = 16;
static const int TRANS_SHIFT_16 = 5;
static const int TRANS_SHIFT_24 = 8;
static const uint32_t RED_BLUE_24 = 0xFF00FF;
static const uint32_t GREEN_24 = 0xFF00;

// A 16-byte block of pixels, the width of one SSE2 or NEON register, and
// the same eight 16-bit pixels widened to 32 bits. The compiler's vector
// types make the row loops vector code at every optimisation level.
typedef uint16_t Lanes16 __attribute__((vector_size(16)));
typedef uint32_t Lanes32 __attribute__((vector_size(16)));
typedef uint32_t Wide16 __attribute__((vector_size(32)));

// Whether a blender, on the field of `max` + 1 values at bit `shift`,
// comes down to the sum of the two fields held at `max`.
static bool glow_field_just_adds(unsigned long (*blend)(unsigned long, unsigned long, unsigned long),
                                 int shift, unsigned long max)
{
   for (unsigned long a = 0; a <= max; a++)
      for (unsigned long b = 0; b <= max; b++) {
         unsigned long sum = a + b > max ? max : a + b;
         if (((blend(a << shift, b << shift, 0) >> shift) & max) != sum)
            return false;
      }
   return true;
}

// The additive blenders at 15 and 16 bits bring both fields to 8 bits
// through Allegro's scale tables, add and bring the sum back; with the
// tables Allegro has, that is the plain sum of the fields, held at the
// field's maximum, which the three fields of eight pixels can do at once.
// It is checked once, against the blenders themselves, for every pair of
// field values, so the packed sum can never drift from what
// draw_trans_sprite gives.
static bool glow_fields_just_add(void)
{
   static int verdict = -1;
   if (verdict < 0)
      verdict = glow_field_just_adds(additive_blender15, _rgb_r_shift_15, FIELD5_MAX)
             && glow_field_just_adds(additive_blender15, _rgb_g_shift_15, FIELD5_MAX)
             && glow_field_just_adds(additive_blender15, _rgb_b_shift_15, FIELD5_MAX)
             && glow_field_just_adds(additive_blender16, _rgb_r_shift_16, FIELD5_MAX)
             && glow_field_just_adds(additive_blender16, _rgb_g_shift_16, FIELD6_MAX)
             && glow_field_just_adds(additive_blender16, _rgb_b_shift_16, FIELD5_MAX);
   return verdict == 1;
}

// Per-pixel mixes: sprite pixel s over background pixel d, as the blender
// Allegro would call for that format computes it. Each works on one pixel
// (T the pixel type) or on a block of them (T a vector type), with the
// same arithmetic: the scalar constants apply to every lane.
namespace {

// Three fields of a 15- or 16-bit pixel added at once, each held at its
// maximum: the fields are summed without their top bits, so no carry can
// leave a field; the top bits are put back by exclusive or; a field whose
// true sum passed its maximum is then filled with ones, from just above
// its top bit (modulo 16 bits) down to its lowest bit.
struct AddFields {
   uint16_t fields;    // every bit of the three fields
   uint16_t tops;      // the top bit of each field
   uint16_t tops5;     // the top bits of the 5-bit fields
   uint16_t tops6;     // the top bit of the 6-bit field, if there is one
   template <typename T> T operator()(T a, T b) const
   {
      const uint16_t lows = fields & ~tops;
      T low = (a & lows) + (b & lows);
      T sum = low ^ ((a ^ b) & tops);
      T over = ((a & b) | (low & (a | b))) & tops;
      T bottoms = ((over & tops5) >> (FIELD5_BITS - 1)) | ((over & tops6) >> (FIELD6_BITS - 1));
      T full = (over << 1) - bottoms;
      return (sum | full) & fields;
   }
};

// Four bytes added at once, each held at 255, in the same way; keep clears
// the byte that carries no colour.
struct AddBytes {
   uint32_t keep;
   template <typename T> T operator()(T a, T b) const
   {
      T low = (a & BYTES_LOW7) + (b & BYTES_LOW7);
      T sum = low ^ ((a ^ b) & BYTES_TOP1);
      T over = ((a & b) | (low & (a | b))) & BYTES_TOP1;
      T full = (over >> (BYTE_BITS - 1)) * BYTE_MASK;
      return (sum | full) & keep;
   }
#ifdef __SSE2__
   // SSE2 has the same held sum of sixteen bytes as one instruction.
   Lanes32 operator()(Lanes32 a, Lanes32 b) const
   {
      return (Lanes32)_mm_adds_epu8((__m128i)a, (__m128i)b) & keep;
   }
#endif
};

// The weight of Allegro's translucency, applied in place to a difference
// (so that a 32-byte vector never passes by value). The jelly-like look's
// weights, 8 at 15 and 16 bits and 64 at 24 and 32, are powers of two,
// which a shift applies far faster than SSE2 multiplies 32-bit lanes;
// modulo 2^32 the two are the same.
struct WeightBy {
   uint32_t n;
   template <typename T> void operator()(T *v) const { *v = *v * n; }
};

struct WeightShift {
   int shift;
   template <typename T> void operator()(T *v) const { *v = *v << shift; }
};

// Allegro's translucency at 15 and 16 bits. It works in unsigned long,
// where a negative difference wraps and the masks take the wrapped bits
// back out; every bit that survives the masks comes from the low 32 bits
// of the product, so 32-bit arithmetic gives the same pixel.
template <typename Weight>
struct Trans16 {
   uint32_t spread;
   Weight weight;
   // W is uint32_t or Wide16; taken by reference, since a 32-byte vector
   // would pass in registers that SSE2 does not have.
   template <typename W> void mix(const W &s, const W &d, W *out) const
   {
      W x = (s | (s << HALF_BITS)) & spread;
      W y = (d | (d << HALF_BITS)) & spread;
      W mixed = x - y;
      weight(&mixed);
      mixed = ((mixed >> TRANS_SHIFT_16) + y) & spread;
      *out = (mixed & LOW_HALF) | (mixed >> HALF_BITS);
   }
   uint16_t operator()(uint16_t s, uint16_t d) const
   {
      uint32_t mixed;
      mix<uint32_t>(s, d, &mixed);
      return (uint16_t)mixed;
   }
   Lanes16 operator()(Lanes16 s, Lanes16 d) const
   {
      Wide16 mixed, ws = __builtin_convertvector(s, Wide16), wd = __builtin_convertvector(d, Wide16);
      mix(ws, wd, &mixed);
      return __builtin_convertvector(mixed, Lanes16);
   }
};

// Allegro's translucency at 24 and 32 bits: red and blue in one word,
// green in another; the same holds for its arithmetic.
template <typename Weight>
struct Trans24 {
   Weight weight;
   template <typename T> T operator()(T s, T d) const
   {
      T rb = (s & RED_BLUE_24) - (d & RED_BLUE_24);
      T g = (s & GREEN_24) - (d & GREEN_24);
      weight(&rb);
      weight(&g);
      rb = (rb >> TRANS_SHIFT_24) + d;
      g = (g >> TRANS_SHIFT_24) + (d & GREEN_24);
      return (rb & RED_BLUE_24) | (g & GREEN_24);
   }
};

} // namespace

// The part of the sprite that lands inside the target's clip rectangle.
struct GlowSpan {
   int sx, sy;   // first sprite pixel drawn
   int dx, dy;   // where it lands in the target
   int w, h;     // size of the drawn part
};

// The same bounds as Allegro's sprite routines; with clipping switched
// off they draw the sprite whole, which the bitmap's own edges stand in
// for here so that nothing outside it is touched.
static bool glow_clip(const BITMAP *target, const BITMAP *sprite, int x, int y, GlowSpan *span)
{
   int left = 0, top = 0, right = target->w, bottom = target->h;
   if (target->clip) {
      left = target->cl;
      top = target->ct;
      right = target->cr;
      bottom = target->cb;
   }
   span->sx = left > x ? left - x : 0;
   span->sy = top > y ? top - y : 0;
   span->w = (right - x < sprite->w ? right - x : sprite->w) - span->sx;
   span->h = (bottom - y < sprite->h ? bottom - y : sprite->h) - span->sy;
   span->dx = x + span->sx;
   span->dy = y + span->sy;
   return span->w > 0 && span->h > 0;
}

// One block of a row as it is to be: a mask pixel leaves the background,
// the choice made lane by lane without a branch. Reads the block and
// writes nothing.
template <typename Pixel, typename Lanes, typename Mix>
static inline Lanes glow_block(Pixel *d, const Pixel *s, Pixel mask, Mix mix)
{
   Lanes sv, dv;
   memcpy(&sv, s, sizeof sv);
   memcpy(&dv, d, sizeof dv);
   Lanes mixed = mix(sv, dv);
   return sv == mask ? dv : mixed;
}

// Rows of 16- or 32-bit pixels, a block at a time. When the row is not a
// whole number of blocks, a last block is moved back to end with the row,
// so no pixel outside the row is touched. It overlaps the block before
// it, and is worked out from the background before that block is written:
// every pixel is mixed from its own background only, so the pixels both
// blocks hold come out the same in each, and reading the block back
// after a store that it only partly overlaps, which stalls the
// processor, is avoided. Only a row narrower than a block goes pixel by
// pixel.
template <typename Pixel, typename Lanes, typename Mix>
static void glow_rows(BITMAP *target, BITMAP *sprite, const GlowSpan *span, Mix mix)
{
   const int BLOCK = (int)(sizeof(Lanes) / sizeof(Pixel));
   const Pixel mask = (Pixel)bitmap_mask_color(sprite);
   const int w = span->w;
   const bool ragged = w % BLOCK != 0;
   for (int row = 0; row < span->h; row++) {
      const Pixel *s = (const Pixel *)sprite->line[span->sy + row] + span->sx;
      Pixel *d = (Pixel *)target->line[span->dy + row] + span->dx;
      if (w < BLOCK) {
         for (int i = 0; i < w; i++)
            d[i] = s[i] == mask ? d[i] : mix(s[i], d[i]);
         continue;
      }
      Lanes last = {};
      if (ragged)
         last = glow_block<Pixel, Lanes>(d + w - BLOCK, s + w - BLOCK, mask, mix);
      for (int i = 0; i + BLOCK <= w; i += BLOCK) {
         Lanes block = glow_block<Pixel, Lanes>(d + i, s + i, mask, mix);
         memcpy(d + i, &block, sizeof block);
      }
      if (ragged)
         memcpy(d + w - BLOCK, &last, sizeof last);
   }
}

// A 24-bit pixel is three bytes in the order Allegro stores them.
static uint32_t glow_read3(const uint8_t *p)
{
#ifdef ALLEGRO_BIG_ENDIAN
   return ((uint32_t)p[0] << 16) | ((uint32_t)p[1] << 8) | p[2];
#else
   return p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16);
#endif
}

static void glow_write3(uint8_t *p, uint32_t c)
{
#ifdef ALLEGRO_BIG_ENDIAN
   p[0] = (uint8_t)(c >> 16); p[1] = (uint8_t)(c >> 8); p[2] = (uint8_t)c;
#else
   p[0] = (uint8_t)c; p[1] = (uint8_t)(c >> 8); p[2] = (uint8_t)(c >> 16);
#endif
}

// Rows of 24-bit pixels, one at a time: the format is rare enough that
// its three-byte pixels are not worth blocks of their own.
template <typename Mix>
static void glow_rows24(BITMAP *target, BITMAP *sprite, const GlowSpan *span, Mix mix)
{
   const int bytes = 3;
   const uint32_t mask = (uint32_t)bitmap_mask_color(sprite);
   for (int row = 0; row < span->h; row++) {
      const uint8_t *s = sprite->line[span->sy + row] + span->sx * bytes;
      uint8_t *d = target->line[span->dy + row] + span->dx * bytes;
      for (int i = 0; i < span->w; i++, s += bytes, d += bytes) {
         uint32_t c = glow_read3(s);
         if (c != mask)
            glow_write3(d, mix(c, glow_read3(d)));
      }
   }
}

// Rows are only walked directly in memory bitmaps of one true-colour depth.
static bool glow_direct(BITMAP *target, BITMAP *sprite)
{
   int depth = bitmap_color_depth(target);
   if (!is_memory_bitmap(target) || !is_memory_bitmap(sprite))
      return false;
   if (bitmap_color_depth(sprite) != depth)
      return false;
   return depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// The three fields of a 15- or 16-bit pixel as AddFields needs them, when
// they lie inside the 16 bits without overlapping and the blenders add
// them plainly.
static bool glow_packed_fields(int depth, AddFields *mix)
{
   bool is16 = depth == 16;
   int r = is16 ? _rgb_r_shift_16 : _rgb_r_shift_15;
   int g = is16 ? _rgb_g_shift_16 : _rgb_g_shift_15;
   int b = is16 ? _rgb_b_shift_16 : _rgb_b_shift_15;
   int green_bits = is16 ? FIELD6_BITS : FIELD5_BITS;
   if (r < 0 || g < 0 || b < 0 || r + FIELD5_BITS > PIXEL16_BITS
       || b + FIELD5_BITS > PIXEL16_BITS || g + green_bits > PIXEL16_BITS)
      return false;
   uint32_t red = FIELD5_MAX << r, blue = FIELD5_MAX << b;
   uint32_t green = ((1u << green_bits) - 1) << g;
   if ((red & green) || (red & blue) || (green & blue))
      return false;
   uint32_t green_top = 1u << (g + green_bits - 1);
   uint32_t tops5 = (1u << (r + FIELD5_BITS - 1)) | (1u << (b + FIELD5_BITS - 1));
   mix->fields = (uint16_t)(red | green | blue);
   mix->tops5 = (uint16_t)(is16 ? tops5 : tops5 | green_top);
   mix->tops6 = (uint16_t)(is16 ? green_top : 0);
   mix->tops = mix->tops5 | mix->tops6;
   return glow_fields_just_add();
}

// The bytes that hold red, green and blue at 24 and 32 bits, when each
// channel is a whole byte of its own below bit `limit`: then the additive
// blender is a saturating add of those bytes.
static bool glow_byte_channels(int limit, uint32_t *keep)
{
   const int shifts[3] = { _rgb_r_shift_24, _rgb_g_shift_24, _rgb_b_shift_24 };
   uint32_t bytes = 0;
   for (int p : shifts) {
      if (p < 0 || p % BYTE_BITS != 0 || p + BYTE_BITS > limit)
         return false;
      bytes |= BYTE_MASK << p;
   }
   *keep = bytes;
   return __builtin_popcount(bytes) == 3 * BYTE_BITS;
}

// Whether the additive sum can be packed for this depth; fills the mix
// that does it.
static bool glow_additive_mix(int depth, AddFields *fields, AddBytes *bytes)
{
   if (depth == 15 || depth == 16)
      return glow_packed_fields(depth, fields);
   return glow_byte_channels(depth, &bytes->keep);
}

void glow_draw_additive(BITMAP *target, BITMAP *sprite, int x, int y)
{
   int depth = bitmap_color_depth(target);
   AddFields fields = { 0, 0, 0, 0 };
   AddBytes bytes = { 0 };
   if (!glow_direct(target, sprite) || !glow_additive_mix(depth, &fields, &bytes)) {
      set_additive_blender(0, 0, 0, 255);
      draw_trans_sprite(target, sprite, x, y);
      return;
   }
   GlowSpan span;
   if (!glow_clip(target, sprite, x, y, &span))
      return;
   if (depth == 24)
      glow_rows24(target, sprite, &span, bytes);
   else if (depth == 32)
      glow_rows<uint32_t, Lanes32>(target, sprite, &span, bytes);
   else
      glow_rows<uint16_t, Lanes16>(target, sprite, &span, fields);
}

// Rows of Allegro's translucency at any depth, with the weight applied
// as the caller chose.
template <typename Weight>
static void glow_rows_translucent(BITMAP *target, BITMAP *sprite, const GlowSpan *span,
                                  int depth, Weight weight16, Weight weight24)
{
   if (depth == 15)
      glow_rows<uint16_t, Lanes16>(target, sprite, span, Trans16<Weight>{ TRANS_SPREAD_15, weight16 });
   else if (depth == 16)
      glow_rows<uint16_t, Lanes16>(target, sprite, span, Trans16<Weight>{ TRANS_SPREAD_16, weight16 });
   else if (depth == 24)
      glow_rows24(target, sprite, span, Trans24<Weight>{ weight24 });
   else
      glow_rows<uint32_t, Lanes32>(target, sprite, span, Trans24<Weight>{ weight24 });
}

// The exponent of n when n is a power of two, or -1.
static int glow_power_of_two(uint32_t n)
{
   if (n == 0 || (n & (n - 1)))
      return -1;
   return __builtin_ctz(n);
}

void glow_draw_translucent(BITMAP *target, BITMAP *sprite, int x, int y, int alpha)
{
   if (!glow_direct(target, sprite)) {
      set_trans_blender(0, 0, 0, alpha);
      draw_trans_sprite(target, sprite, x, y);
      return;
   }
   GlowSpan span;
   if (!glow_clip(target, sprite, x, y, &span))
      return;
   // Allegro hands its int alpha to the blender as an unsigned long and
   // turns it into a weight there; only its low 32 bits matter here.
   unsigned long n = (unsigned long)alpha;
   uint32_t n16 = (uint32_t)(n ? (n + 1) / 8 : 0);
   uint32_t n24 = (uint32_t)(n ? n + 1 : 0);
   int depth = bitmap_color_depth(target);
   int shift16 = glow_power_of_two(n16), shift24 = glow_power_of_two(n24);
   if (shift16 >= 0 && shift24 >= 0)
      glow_rows_translucent(target, sprite, &span, depth, WeightShift{ shift16 }, WeightShift{ shift24 });
   else
      glow_rows_translucent(target, sprite, &span, depth, WeightBy{ n16 }, WeightBy{ n24 });
}

void glow_prefetch(BITMAP *target, BITMAP *sprite, int x, int y)
{
   GlowSpan span;
   if (!glow_direct(target, sprite) || !glow_clip(target, sprite, x, y, &span))
      return;
   // A row of the largest sprite spans at most three cache lines: its two
   // ends and its middle are asked for.
   int bytes = (bitmap_color_depth(target) + BYTE_BITS - 1) / BYTE_BITS;
   int first = span.dx * bytes, last = (span.dx + span.w) * bytes - 1;
   for (int row = 0; row < span.h; row++) {
      const uint8_t *d = target->line[span.dy + row];
      __builtin_prefetch(d + first, 1);
      __builtin_prefetch(d + (first + last) / 2, 1);
      __builtin_prefetch(d + last, 1);
   }
}
