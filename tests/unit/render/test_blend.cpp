// Tests of the additive blenders, through Allegro's translucent sprite drawing and called directly.
#include <stdlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "render/blend.h"
#include "support.h"

namespace {

// Checks additive blending against sums worked out separately, at each depth in GAME_DEPTHS and in
// closer detail at 15, 16 and 32 bits. Most tests go through draw_additive, which lays one row of
// packed colours over another and reads the row back, so entry i of the result comes from entry i
// of both inputs. Colours and field shifts belong to a pixel format, so a test sets the depth
// before it builds any colour. BlendDirect calls the blender functions themselves, to feed them
// bits that a packed colour would not hold.
struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

Bitmap make_row(int depth, const std::vector<int> &pixels)
{
   Bitmap bmp(create_bitmap_ex(depth, (int)pixels.size(), 1));
   EXPECT_NE(bmp.get(), nullptr);
   for (size_t i = 0; i < pixels.size(); i++)
      putpixel(bmp.get(), (int)i, 0, pixels[i]);
   return bmp;
}

// Draws each sprite pixel over the background pixel at the same place,
// with the additive blender installed at the given alpha.
std::vector<int> draw_additive(int depth, const std::vector<int> &sprite_pixels,
                               const std::vector<int> &back_pixels, int alpha = 255)
{
   Bitmap sprite = make_row(depth, sprite_pixels);
   Bitmap target = make_row(depth, back_pixels);
   // The blender is global Allegro state, so it is installed again for every draw and no test
   // depends on what an earlier one left.
   set_additive_blender(0, 0, 0, alpha);
   // Sprite pixels of the mask colour are skipped here and would read back as plain background, so
   // callers must keep that colour out of sprite_pixels.
   draw_trans_sprite(target.get(), sprite.get(), 0, 0);
   std::vector<int> out;
   for (size_t i = 0; i < back_pixels.size(); i++)
      out.push_back(getpixel(target.get(), (int)i, 0));
   return out;
}

int rgb(int depth, int r, int g, int b)
{
   return makecol_depth(depth, r, g, b);
}

// A spread of colours, none of them the sprites' mask colour.
std::vector<int> sample_colours(int depth)
{
   // The last two entries sit one step from the ends at 16 bits: (8, 4, 8) packs to fields 1, 1, 1
   // and (247, 251, 247) to 30, 62, 30.
   const int LEVELS[][3] = {
      {   0,   0,   0 }, { 255, 255, 255 }, { 100, 100, 100 }, { 200,  10,  60 },
      {  17, 130, 250 }, { 255,   0,   0 }, {   0, 255,   0 }, {   0,   0, 255 },
      {  90, 180,  45 }, { 128, 128, 128 }, {   8,   4,   8 }, { 247, 251, 247 },
   };
   std::vector<int> out;
   for (const auto &l : LEVELS)
      out.push_back(rgb(depth, l[0], l[1], l[2]));
   return out;
}

class BlendDepth : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override { test_set_depth(depth()); }
   int depth() const { return GetParam(); }
};

// (200, 100, 0) over (100, 100, 100): red saturates, the other channels
// add. At 15 and 16 bits the fields go through the scale tables: red
// 25 + 12 saturates to 31, green 12 + 12 (5 bits) gives 24 and 25 + 25
// (6 bits) gives 50, blue 0 + 12 stays 12.
TEST_P(BlendDepth, AddsAndSaturatesPerChannel)
{
   int want;
   switch (depth()) {
      // The expected fields are spelled out because low bits are lost before the addition: packing
      // green 200 directly at 15 bits gives 25, while 12 + 12 gives 24.
      case 15:
         want = (31 << _rgb_r_shift_15) | (24 << _rgb_g_shift_15) | (12 << _rgb_b_shift_15);
         break;
      case 16:
         want = (31 << _rgb_r_shift_16) | (50 << _rgb_g_shift_16) | (12 << _rgb_b_shift_16);
         break;
      default:
         // Whole-byte channels lose nothing, so plain sums serve: 200 + 100 is held at 255, 100 +
         // 100 is 200 and 0 + 100 is 100.
         want = rgb(depth(), 255, 200, 100);
         break;
   }
   std::vector<int> got = draw_additive(depth(), { rgb(depth(), 200, 100, 0) },
                                        { rgb(depth(), 100, 100, 100) });
   EXPECT_EQ(got[0], want);
}

TEST_P(BlendDepth, BlackKeepsTheBackgroundAndWhiteGivesWhite)
{
   std::vector<int> back = sample_colours(depth());
   std::vector<int> black(back.size(), rgb(depth(), 0, 0, 0));
   std::vector<int> white(back.size(), rgb(depth(), 255, 255, 255));
   EXPECT_EQ(draw_additive(depth(), black, back), back);
   EXPECT_EQ(draw_additive(depth(), white, back), white);
}

TEST_P(BlendDepth, IgnoresTheBlenderAlpha)
{
   std::vector<int> colours = sample_colours(depth());
   // Reversing the twelve samples pairs entry i with entry 11 - i, so no colour meets itself.
   std::vector<int> sprite(colours.rbegin(), colours.rend());
   std::vector<int> opaque = draw_additive(depth(), sprite, colours, 255);
   // Guards the two checks below, which would also pass if drawing left the background untouched.
   EXPECT_NE(opaque, colours);
   EXPECT_EQ(draw_additive(depth(), sprite, colours, 0), opaque);
   EXPECT_EQ(draw_additive(depth(), sprite, colours, 77), opaque);
}

TEST_P(BlendDepth, EitherOrderGivesTheSameSum)
{
   std::vector<int> colours = sample_colours(depth());
   std::vector<int> others(colours.rbegin(), colours.rend());
   EXPECT_EQ(draw_additive(depth(), colours, others), draw_additive(depth(), others, colours));
}

INSTANTIATE_TEST_SUITE_P(Depths, BlendDepth, ::testing::ValuesIn(GAME_DEPTHS));

// The same sum worked out field by field from the scale tables.
int scaled_sum(int x, int y, int shift, int bits)
{
   int mask = (1 << bits) - 1;
   const int *scale = bits == 5 ? _rgb_scale_5 : _rgb_scale_6;
   int s = scale[(x >> shift) & mask] + scale[(y >> shift) & mask];
   // Two full fields add up to 510, and 510 >> 3 is 63, which would spill out of a 5-bit field
   // into its neighbour.
   if (s > 255)
      s = 255;
   return (s >> (8 - bits)) << shift;
}

TEST(BlendHighColour, MatchesTheScaleTablesOnRandomPixels)
{
   // Red and blue have 5 bits in both formats, so only the width of green is stored.
   struct Format { int depth, r_shift, g_shift, b_shift, g_bits; };
   const Format FORMATS[] = {
      { 15, _rgb_r_shift_15, _rgb_g_shift_15, _rgb_b_shift_15, 5 },
      { 16, _rgb_r_shift_16, _rgb_g_shift_16, _rgb_b_shift_16, 6 },
   };
   const int PAIRS = 200;
   // A fixed seed repeats the same pairs on each run with the same C library.
   srand(4711);
   for (const Format &f : FORMATS) {
      SCOPED_TRACE(f.depth);
      test_set_depth(f.depth);
      std::vector<int> sprite, back, want;
      while ((int)sprite.size() < PAIRS) {
         int x = rand() & 0xffff, y = rand() & 0xffff;
         // Unpacking and repacking keeps only the colour fields, which drops the spare top bit at
         // 15 bits.
         x = rgb(f.depth, getr_depth(f.depth, x), getg_depth(f.depth, x), getb_depth(f.depth, x));
         y = rgb(f.depth, getr_depth(f.depth, y), getg_depth(f.depth, y), getb_depth(f.depth, y));
         // Only the sprite value is tested, since a background pixel of the mask colour is still
         // blended. The loop counts accepted pairs, so a rejected one is replaced.
         if (x == (f.depth == 15 ? MASK_COLOR_15 : MASK_COLOR_16))
            continue;
         sprite.push_back(x);
         back.push_back(y);
         want.push_back(scaled_sum(x, y, f.r_shift, 5) | scaled_sum(x, y, f.g_shift, f.g_bits)
                        | scaled_sum(x, y, f.b_shift, 5));
      }
      EXPECT_EQ(draw_additive(f.depth, sprite, back), want);
   }
}

// Bits outside the colour fields never reach the result: the top bit of
// a 15-bit word, the alpha byte of a 32-bit pixel.
TEST(BlendDirect, ClearsEveryBitOutsideTheFields)
{
   test_set_depth(15);
   unsigned long x15 = (unsigned long)rgb(15, 40, 80, 120);
   unsigned long y15 = (unsigned long)rgb(15, 16, 8, 200);
   unsigned long sum15 = additive_blender15(x15, y15, 255);
   // Both top bits are set at once, so a carry out of them is covered as well as a plain copy.
   EXPECT_EQ(additive_blender15(x15 | 0x8000, y15 | 0x8000, 255), sum15);
   EXPECT_EQ(sum15 & 0x8000, 0u);

   // The two alpha bytes differ and add up to more than a byte holds: 0xAB + 0x7F is 0x12A.
   unsigned long x32 = 0xAB000000ul | (unsigned long)rgb(32, 200, 100, 0);
   unsigned long y32 = 0x7F000000ul | (unsigned long)rgb(32, 100, 100, 100);
   EXPECT_EQ(additive_blender24(x32, y32, 0), (unsigned long)rgb(32, 255, 200, 100));
}

TEST(BlendTrueColour, AlphaByteOfThe32BitResultIsZero)
{
   test_set_depth(32);
   const unsigned ALPHA = 0xFF000000u;
   std::vector<int> colours = sample_colours(32);
   std::vector<int> back, sprite, want;
   for (size_t i = 0; i < colours.size(); i++) {
      int y = colours[i], x = colours[colours.size() - 1 - i];
      back.push_back((int)(ALPHA | (unsigned)y));
      sprite.push_back((int)(0x40000000u | (unsigned)x));
      // The getters ignore the alpha byte and rgb leaves it zero, so want holds pure colour sums:
      // entry 2 adds 100 and 128 to give 228 in each channel.
      want.push_back(rgb(32, std::min(255, getr32(x) + getr32(y)),
                         std::min(255, getg32(x) + getg32(y)),
                         std::min(255, getb32(x) + getb32(y))));
   }
   // A 32-bit pixel is read back as the whole word, so a leftover alpha byte would make the rows
   // differ.
   EXPECT_EQ(draw_additive(32, sprite, back), want);
}

}  // namespace
