// Tests of the anti-aliased lines: the weights of the pixel pairs, symmetry, dispatch by depth and clipping.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <random>

#include <gtest/gtest.h>
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include "render/aa_line.h"
#include "support.h"

namespace {

const int ALL_DEPTHS[] = { 8, 15, 16, 24, 32 };
const int GREY_WHITE = 63;

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

Bitmap make_bitmap(int depth, int w, int h)
{
   Bitmap bmp(create_bitmap_ex(depth, w, h));
   EXPECT_NE(bmp.get(), nullptr);
   return bmp;
}

// A background that differs from pixel to pixel, so that a weight landing
// on the wrong pixel, or a pixel written twice, shows. At 8 bits it stays
// low on the grey ramp so that added white does not always saturate.
int background(int depth, int x, int y)
{
   if (depth == 8)
      return (x * 3 + y * 5) % 21;
   return makecol_depth(depth, 40 + (x * 29 + y * 7) % 160,
                        60 + (x * 11 + y * 23) % 150, 30 + (x * 5 + y * 31) % 180);
}

// Paints the background of the area (ox, oy, w, h) of bmp with the pattern
// of a bitmap whose origin is at (ox, oy).
void fill_background(BITMAP *bmp, int depth, int ox, int oy, int w, int h)
{
   for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
         putpixel(bmp, ox + x, oy + y, background(depth, x, y));
}

Bitmap background_bitmap(int depth, int w, int h)
{
   Bitmap bmp = make_bitmap(depth, w, h);
   fill_background(bmp.get(), depth, 0, 0, w, h);
   return bmp;
}

int line_colour(int depth)
{
   return depth == 8 ? 40 : makecol_depth(depth, 250, 210, 60);
}

typedef void (*LineFunc)(BITMAP *, int, int, int, int, int);

LineFunc member_for(int depth)
{
   switch (depth) {
      case 8:  return aa_line8;
      case 15: return aa_line15;
      case 16: return aa_line16;
      case 24: return aa_line24;
      default: return aa_line32;
   }
}

// The value a pixel of the pair takes, from the top 8 bits f of the
// fraction: 255 - f for the first pixel, f for the second; the grey ramp
// uses the top 6 of them and adds white.
int expected_pixel(int depth, int colour, int old, int f, bool second)
{
   if (depth == 8) {
      int g = f >> 2;
      int level = old + (second ? g : GREY_WHITE - g);
      return level > GREY_WHITE ? GREY_WHITE : level;
   }
   unsigned long w = (unsigned long)(second ? f : 255 - f);
   switch (depth) {
      case 15: return (int)_blender_trans15((unsigned long)colour, (unsigned long)old, w);
      case 16: return (int)_blender_trans16((unsigned long)colour, (unsigned long)old, w);
      default: return (int)_blender_trans24((unsigned long)colour, (unsigned long)old, w);
   }
}

// One step of a line: along x for a shallow line (pair at rows minor and
// minor + 1 of column major), along y for a steep one.
struct Step {
   int major, minor, f;
};

struct WeightCase {
   const char *name;
   int x1, y1, x2, y2;
   bool steep;
   std::vector<Step> steps;
};

const WeightCase WEIGHT_CASES[] = {
   { "half slope", 10, 10, 20, 15, false,
     { { 10, 10,   0 }, { 11, 10, 128 }, { 12, 11,   0 }, { 13, 11, 128 }, { 14, 12,   0 },
       { 15, 12, 128 }, { 16, 13,   0 }, { 17, 13, 128 }, { 18, 14,   0 }, { 19, 14, 128 } } },
   { "half slope reversed", 20, 15, 10, 10, false,
     { { 10, 10,   0 }, { 11, 10, 128 }, { 12, 11,   0 }, { 13, 11, 128 }, { 14, 12,   0 },
       { 15, 12, 128 }, { 16, 13,   0 }, { 17, 13, 128 }, { 18, 14,   0 }, { 19, 14, 128 } } },
   { "steep half slope", 10, 10, 15, 20, true,
     { { 10, 10,   0 }, { 11, 10, 128 }, { 12, 11,   0 }, { 13, 11, 128 }, { 14, 12,   0 },
       { 15, 12, 128 }, { 16, 13,   0 }, { 17, 13, 128 }, { 18, 14,   0 }, { 19, 14, 128 } } },
   { "diagonal", 0, 0, 10, 10, true,
     { { 0, 0, 0 }, { 1, 1, 0 }, { 2, 2, 0 }, { 3, 3, 0 }, { 4, 4, 0 },
       { 5, 5, 0 }, { 6, 6, 0 }, { 7, 7, 0 }, { 8, 8, 0 }, { 9, 9, 0 } } },
   // Exact diagonals are stepped along y: from the top end, so (10, 0) is
   // drawn and (0, 10) is not.
   { "anti-diagonal", 0, 10, 10, 0, true,
     { { 0, 10, 0 }, { 1, 9, 0 }, { 2, 8, 0 }, { 3, 7, 0 }, { 4, 6, 0 },
       { 5, 5, 0 }, { 6, 4, 0 }, { 7, 3, 0 }, { 8, 2, 0 }, { 9, 1, 0 } } },
   // Slope -3 * 65536 / 10 truncates to -19660; -19661 would give f = 127
   // (and g = 31) in column 15.
   { "truncated slope", 10, 15, 20, 12, false,
     { { 10, 15,   0 }, { 11, 14, 179 }, { 12, 14, 102 }, { 13, 14,  25 }, { 14, 13, 204 },
       { 15, 13, 128 }, { 16, 13,  51 }, { 17, 12, 230 }, { 18, 12, 153 }, { 19, 12,  76 } } },
};

// Lists every pixel of bmp that differs from what the line's steps give,
// with every pixel outside the pairs expected as it was in before.
std::string pair_mismatches(BITMAP *bmp, BITMAP *before, int depth, int colour,
                            const WeightCase &c)
{
   std::vector<int> expected(bmp->w * bmp->h);
   for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++)
         expected[y * bmp->w + x] = getpixel(before, x, y);
   for (const Step &s : c.steps) {
      for (int second = 0; second < 2; second++) {
         int x = c.steep ? s.minor + second : s.major;
         int y = c.steep ? s.major : s.minor + second;
         int &e = expected[y * bmp->w + x];
         e = expected_pixel(depth, colour, e, s.f, second);
      }
   }
   std::ostringstream out;
   for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++)
         if (getpixel(bmp, x, y) != expected[y * bmp->w + x])
            out << " (" << x << "," << y << ")=" << std::hex << getpixel(bmp, x, y)
                << " want " << expected[y * bmp->w + x] << std::dec;
   return out.str();
}

std::string bitmap_mismatches(BITMAP *a, BITMAP *b)
{
   std::ostringstream out;
   for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++)
         if (getpixel(a, x, y) != getpixel(b, x, y))
            out << " (" << x << "," << y << ")";
   return out.str();
}

int changed_pixels(BITMAP *bmp, int depth)
{
   int n = 0;
   for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++)
         n += getpixel(bmp, x, y) != background(depth, x, y);
   return n;
}

class AaLineDepth : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override { test_set_depth(depth()); }
   int depth() const { return GetParam(); }
};

TEST_P(AaLineDepth, PairsGetTheFixedPointWeights)
{
   const int W = 32, H = 24;
   int colour = line_colour(depth());
   Bitmap before = background_bitmap(depth(), W, H);
   for (const WeightCase &c : WEIGHT_CASES) {
      SCOPED_TRACE(c.name);
      Bitmap bmp = background_bitmap(depth(), W, H);
      aa_line(bmp.get(), c.x1, c.y1, c.x2, c.y2, colour);
      EXPECT_EQ(pair_mismatches(bmp.get(), before.get(), depth(), colour, c), "");
      // Where the fraction is 0 the first pixel takes the whole colour.
      int full = depth() == 8 ? GREY_WHITE : colour;
      const Step &s = c.steps[0];
      EXPECT_EQ(c.steep ? getpixel(bmp.get(), s.minor, s.major)
                        : getpixel(bmp.get(), s.major, s.minor), full);
   }
}

// A line that climbs one row over 256 columns gives its pairs every weight
// from 0 to 255 in turn. Over random backgrounds and in random colours
// each pixel must come out as the library's own blender makes it.
TEST_P(AaLineDepth, EveryWeightBlendsAsTheLibraryDoes)
{
   if (depth() == 8)
      return;   // the grey ramp adds white; its shares are pinned above
   std::mt19937 random(depth());
   for (int round = 0; round < 20; round++) {
      Bitmap bmp = make_bitmap(depth(), 260, 2);
      for (int y = 0; y < 2; y++)
         for (int x = 0; x < 260; x++)
            putpixel(bmp.get(), x, y, makecol_depth(depth(), random() & 255,
                                                    random() & 255, random() & 255));
      Bitmap before = make_bitmap(depth(), 260, 2);
      blit(bmp.get(), before.get(), 0, 0, 0, 0, 260, 2);
      int colour = makecol_depth(depth(), random() & 255, random() & 255, random() & 255);

      aa_line(bmp.get(), 0, 0, 256, 1, colour);

      for (int f = 0; f < 256; f++) {
         ASSERT_EQ(getpixel(bmp.get(), f, 0),
                   expected_pixel(depth(), colour, getpixel(before.get(), f, 0), f, false))
            << "weight " << 255 - f;
         ASSERT_EQ(getpixel(bmp.get(), f, 1),
                   expected_pixel(depth(), colour, getpixel(before.get(), f, 1), f, true))
            << "weight " << f;
      }
   }
}

// The same for a steep line, one column over 256 rows, whose pairs lie
// side by side in a row; at 32 bits the backgrounds use every bit, the
// unused top byte included.
TEST_P(AaLineDepth, EveryWeightOfASteepLineBlendsAsTheLibraryDoes)
{
   if (depth() == 8)
      return;   // the grey ramp adds white; its shares are pinned above
   std::mt19937 random(depth() + 1);
   for (int round = 0; round < 20; round++) {
      Bitmap bmp = make_bitmap(depth(), 2, 260);
      for (int y = 0; y < 260; y++)
         for (int x = 0; x < 2; x++) {
            int any = depth() == 32 ? (int)random()
                                    : makecol_depth(depth(), random() & 255, random() & 255,
                                                    random() & 255);
            putpixel(bmp.get(), x, y, any);
         }
      Bitmap before = make_bitmap(depth(), 2, 260);
      blit(bmp.get(), before.get(), 0, 0, 0, 0, 2, 260);
      int colour = makecol_depth(depth(), random() & 255, random() & 255, random() & 255);

      aa_line(bmp.get(), 0, 0, 1, 256, colour);

      for (int f = 0; f < 256; f++) {
         ASSERT_EQ(getpixel(bmp.get(), 0, f),
                   expected_pixel(depth(), colour, getpixel(before.get(), 0, f), f, false))
            << "weight " << 255 - f;
         ASSERT_EQ(getpixel(bmp.get(), 1, f),
                   expected_pixel(depth(), colour, getpixel(before.get(), 1, f), f, true))
            << "weight " << f;
      }
   }
}

TEST_P(AaLineDepth, EitherEndFirstGivesTheSameLine)
{
   const int LINES[][4] = {
      { 10, 10, 20, 15 }, { 10, 15, 20, 12 }, { 3, 2, 9, 20 }, { 12, 20, 5, 1 },
      { 0, 0, 10, 10 }, { 30, 1, 2, 22 }, { 1, 23, 31, 0 },
   };
   int colour = line_colour(depth());
   for (const auto &l : LINES) {
      SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " " << l[2] << "," << l[3]);
      Bitmap forward = background_bitmap(depth(), 32, 24);
      Bitmap reverse = background_bitmap(depth(), 32, 24);
      aa_line(forward.get(), l[0], l[1], l[2], l[3], colour);
      aa_line(reverse.get(), l[2], l[3], l[0], l[1], colour);
      EXPECT_GT(changed_pixels(forward.get(), depth()), 0);
      EXPECT_EQ(bitmap_mismatches(forward.get(), reverse.get()), "");
   }
}

// Level lines and single points go through hline and vline: every pixel
// from one end to the other in the plain colour, nothing around them.
TEST_P(AaLineDepth, LevelLinesAndPointsIncludeBothEnds)
{
   struct Case { int x1, y1, x2, y2; int left, top, right, bottom; };
   const Case CASES[] = {
      { 10, 10, 20, 10,   10, 10, 20, 10 },
      { 20, 10, 10, 10,   10, 10, 20, 10 },
      { 10, 10, 10, 20,   10, 10, 10, 20 },
      { 10, 20, 10, 10,   10, 10, 10, 20 },
      { 10, 10, 10, 10,   10, 10, 10, 10 },
   };
   int colour = line_colour(depth());
   for (const Case &c : CASES) {
      SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
      Bitmap bmp = background_bitmap(depth(), 32, 24);
      aa_line(bmp.get(), c.x1, c.y1, c.x2, c.y2, colour);
      int wrong = 0;
      for (int y = 0; y < 24; y++)
         for (int x = 0; x < 32; x++) {
            bool inside = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
            wrong += getpixel(bmp.get(), x, y) != (inside ? colour : background(depth(), x, y));
         }
      EXPECT_EQ(wrong, 0);
   }
}

TEST_P(AaLineDepth, MembersDrawNothingForASinglePoint)
{
   Bitmap bmp = background_bitmap(depth(), 32, 24);
   member_for(depth())(bmp.get(), 10, 10, 10, 10, line_colour(depth()));
   EXPECT_EQ(changed_pixels(bmp.get(), depth()), 0);
}

TEST_P(AaLineDepth, SlopedLinesUseTheMemberOfTheDepth)
{
   int colour = line_colour(depth());
   Bitmap through = background_bitmap(depth(), 32, 24);
   Bitmap direct = background_bitmap(depth(), 32, 24);
   aa_line(through.get(), 3, 2, 29, 21, colour);
   aa_line(through.get(), 27, 1, 4, 22, colour);
   member_for(depth())(direct.get(), 3, 2, 29, 21, colour);
   member_for(depth())(direct.get(), 27, 1, 4, 22, colour);
   EXPECT_GT(changed_pixels(through.get(), depth()), 0);
   EXPECT_EQ(bitmap_mismatches(through.get(), direct.get()), "");
}

INSTANTIATE_TEST_SUITE_P(Depths, AaLineDepth, ::testing::ValuesIn(ALL_DEPTHS));

// The grey member adds white and saturates at 63; the colour is not used.
TEST(AaLine8, AddsWhiteAndSaturates)
{
   struct Case { int level, x1, y1, x2, y2, x, y, want; };
   const Case CASES[] = {
      // Column 1 of a slope of 5/32: g = 10, shares 53 and 10.
      { 60, 0, 0, 32, 5,   1, 0, 63 },
      { 60, 0, 0, 32, 5,   1, 1, 63 },
      {  5, 0, 0, 32, 5,   1, 0, 58 },
      {  5, 0, 0, 32, 5,   1, 1, 15 },
      {  5, 0, 0, 32, 5,   0, 0, 63 },
      {  5, 0, 0, 32, 5,   0, 1,  5 },
      // Row 1 of a steep slope of 63/64: g = 63, shares 0 and 63.
      { 60, 0, 0, 63, 64,  0, 1, 60 },
      { 60, 0, 0, 63, 64,  1, 1, 63 },
      {  0, 0, 0, 63, 64,  1, 1, 63 },
      // Above the ramp already: still clamped to white.
      { 200, 0, 0, 32, 5,  1, 1, 63 },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(::testing::Message() << "level " << c.level << " at " << c.x << "," << c.y);
      for (int colour : { 0, 255 }) {
         Bitmap bmp = make_bitmap(8, 80, 80);
         clear_to_color(bmp.get(), c.level);
         aa_line(bmp.get(), c.x1, c.y1, c.x2, c.y2, colour);
         EXPECT_EQ(getpixel(bmp.get(), c.x, c.y), c.want);
      }
   }
}

// A depth without a member: sloped lines draw nothing, level lines still
// go through hline and vline. Faked by relabelling a 16-bit bitmap's
// drawing table, so hline and vline keep working.
TEST(AaLineOtherDepth, DrawsOnlyLevelLines)
{
   test_set_depth(16);
   int colour = makecol_depth(16, 255, 255, 255);
   Bitmap bmp = background_bitmap(16, 32, 24);
   GFX_VTABLE *real = bmp->vtable;
   GFX_VTABLE fake = *real;
   fake.color_depth = 12;
   bmp->vtable = &fake;
   aa_line(bmp.get(), 2, 3, 25, 17, colour);
   aa_line(bmp.get(), 5, 20, 9, 2, colour);
   int after_sloped = changed_pixels(bmp.get(), 16);
   aa_line(bmp.get(), 4, 5, 8, 5, colour);
   aa_line(bmp.get(), 20, 10, 20, 12, colour);
   bmp->vtable = real;
   EXPECT_EQ(after_sloped, 0);
   EXPECT_EQ(changed_pixels(bmp.get(), 16), 5 + 3);
   EXPECT_EQ(getpixel(bmp.get(), 8, 5), colour);
   EXPECT_EQ(getpixel(bmp.get(), 20, 12), colour);
}

// A line that leaves the bitmap must draw exactly the inside pixels of the
// whole line. The reference draws the same line into a bitmap that holds
// all of it plus a margin, with the small bitmap's background at the right
// place; AddressSanitizer watches the small bitmap's edges.
class AaLineClip : public ::testing::TestWithParam<int> {};

TEST_P(AaLineClip, DrawsExactlyTheInsidePixels)
{
   struct Case { int x1, y1, x2, y2; bool touches; };
   const int W = 40, H = 30, MARGIN = 2;
   const Case CASES[] = {
      {     -5,      3,     10,     12, true  },   // left border
      {     -3,    -10,      5,     20, true  },   // top-left, steep
      {     35,      5,     47,      9, true  },   // right border
      {     10,     -6,     20,      8, true  },   // top border, steep
      {      5,     25,     12,     36, true  },   // bottom border, steep
      {     -7,     -9,     47,     38, true  },   // corner to corner
      {      0,     29,     39,     28, true  },   // second pixels below the last row
      {     -5,     29,     45,     30, true  },
      {      0,     -1,     39,      0, true  },   // pairs straddling the top
      {     39,     -3,     38,     33, true  },   // second pixels right of the last column
      {     -1,      5,      0,     25, true  },   // pairs straddling the left
      {    -10,    -10,     -2,     -4, false },
      {     41,      0,     60,     10, false },
      { -20000,      5,  12000,     25, true  },   // far end points
      {  20000,     20, -12000,      3, true  },
      {     10, -20000,     30,  12000, true  },
      {     25,  20000,      5, -12000, true  },
      { -20000,    -30,  12000,     60, true  },
      { -20000,     40,  12000,     50, false },
      { -20000,      7,  20000,      7, true  },   // level lines
      {      5, -20000,      5,  20000, true  },
      {   -100,     30,    100,     30, false },
      {     50,     -5,     50,     40, false },
   };
   int depth = GetParam();
   test_set_depth(depth);
   int colour = line_colour(depth);
   for (const Case &c : CASES) {
      SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
      Bitmap small = background_bitmap(depth, W, H);
      aa_line(small.get(), c.x1, c.y1, c.x2, c.y2, colour);

      int left = std::min({ 0, c.x1, c.x2 }) - MARGIN;
      int top = std::min({ 0, c.y1, c.y2 }) - MARGIN;
      int right = std::max({ W - 1, c.x1, c.x2 }) + MARGIN;
      int bottom = std::max({ H - 1, c.y1, c.y2 }) + MARGIN;
      Bitmap big = make_bitmap(depth, right - left + 1, bottom - top + 1);
      clear_to_color(big.get(), background(depth, 1, 2));
      fill_background(big.get(), depth, -left, -top, W, H);
      aa_line(big.get(), c.x1 - left, c.y1 - top, c.x2 - left, c.y2 - top, colour);

      Bitmap cropped = make_bitmap(depth, W, H);
      blit(big.get(), cropped.get(), -left, -top, 0, 0, W, H);
      EXPECT_EQ(bitmap_mismatches(small.get(), cropped.get()), "");
      EXPECT_EQ(changed_pixels(small.get(), depth) > 0, c.touches);
   }
}

INSTANTIATE_TEST_SUITE_P(Depths, AaLineClip, ::testing::ValuesIn(ALL_DEPTHS));

}  // namespace
