// Tests of the glow sprites: every pixel must be what draw_trans_sprite with the installed blender draws.
#include <stdint.h>

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "render/blend.h"
#include "render/glow.h"
#include "support.h"

namespace {

// -1 stands for the additive blender; any other value is the alpha of
// Allegro's translucency blender.
const int ADDITIVE = -1;
const int BLENDS[] = { ADDITIVE, 63, 0, 1, 7, 8, 128, 254, 255 };

const int TARGET_W = 40, TARGET_H = 30;
const int SPRITE_W = 13, SPRITE_H = 9;

// Every eighth sprite pixel is the mask colour, which both ways must skip.
const unsigned MASK_EVERY = 8;

unsigned long random_pixel(std::mt19937 &rng, int depth)
{
   uint32_t v = rng();
   switch (depth) {
      case 15: return v & 0x7FFF;
      case 16: return v & 0xFFFF;
      case 24: return v & 0xFFFFFF;
      default: return v;
   }
}

void fill_random(BITMAP *bmp, std::mt19937 &rng, bool with_mask)
{
   int depth = bitmap_color_depth(bmp);
   for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++) {
         unsigned long c = random_pixel(rng, depth);
         if (with_mask && rng() % MASK_EVERY == 0)
            c = bitmap_mask_color(bmp);
         putpixel(bmp, x, y, (int)c);
      }
}

void draw_reference(BITMAP *target, BITMAP *sprite, int x, int y, int blend)
{
   if (blend == ADDITIVE)
      set_additive_blender(0, 0, 0, 255);
   else
      set_trans_blender(0, 0, 0, blend);
   draw_trans_sprite(target, sprite, x, y);
}

void draw_fast(BITMAP *target, BITMAP *sprite, int x, int y, int blend)
{
   if (blend == ADDITIVE)
      glow_draw_additive(target, sprite, x, y);
   else
      glow_draw_translucent(target, sprite, x, y, blend);
}

// The first pixel where the two bitmaps differ, or "" when none does.
std::string first_difference(BITMAP *a, BITMAP *b)
{
   for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++)
         if (getpixel(a, x, y) != getpixel(b, x, y))
            return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): "
                 + std::to_string(getpixel(a, x, y)) + " instead of "
                 + std::to_string(getpixel(b, x, y));
   return "";
}

struct Placement {
   const char *name;
   int x, y;
};

// Sprite positions against the whole 40 x 30 target: inside, across each
// edge and corner, just outside each edge, far away.
const Placement TARGET_PLACES[] = {
   { "inside",            10,  10 },
   { "at origin",          0,   0 },
   { "across left",       -5,  10 },
   { "across right",      33,  10 },
   { "across top",        10,  -4 },
   { "across bottom",     10,  25 },
   { "across top left",   -5,  -4 },
   { "across top right",  33,  -4 },
   { "across low left",   -5,  25 },
   { "across low right",  33,  25 },
   { "touching right",    27,  21 },
   { "left of it",       -13,  10 },
   { "right of it",       40,  10 },
   { "above it",          10,  -9 },
   { "below it",          10,  30 },
   { "far away",       -1000, 5000 },
};

// The same against the clip rectangle from (7, 5) to (30, 20), both
// included.
const int CLIP_X1 = 7, CLIP_Y1 = 5, CLIP_X2 = 30, CLIP_Y2 = 20;
const Placement CLIP_PLACES[] = {
   { "inside clip",       12,   8 },
   { "across clip left",   3,   8 },
   { "across clip right", 25,   8 },
   { "across clip top",   12,   1 },
   { "across clip bottom",12,  16 },
   { "across clip corner", 5,   3 },
   { "left of clip",      -6,   8 },
   { "right of clip",     31,   8 },
   { "above clip",        12,  -4 },
   { "below clip",        12,  21 },
};

class GlowTest : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
   void SetUp() override
   {
      depth_ = std::get<0>(GetParam());
      blend_ = std::get<1>(GetParam());
      test_set_depth(depth_);
      fast_ = create_bitmap(TARGET_W, TARGET_H);
      reference_ = create_bitmap(TARGET_W, TARGET_H);
      sprite_ = create_bitmap(SPRITE_W, SPRITE_H);
      ASSERT_TRUE(fast_ && reference_ && sprite_);
      rng_.seed((unsigned)(depth_ * 1000 + blend_ + 1));
   }
   void TearDown() override
   {
      destroy_bitmap(fast_);
      destroy_bitmap(reference_);
      destroy_bitmap(sprite_);
   }

   // Draws the sprite both ways over one fresh random background and
   // compares every pixel of the targets.
   void check(const Placement &at)
   {
      fill_random(sprite_, rng_, true);
      fill_random(reference_, rng_, false);
      blit(reference_, fast_, 0, 0, 0, 0, TARGET_W, TARGET_H);
      draw_reference(reference_, sprite_, at.x, at.y, blend_);
      draw_fast(fast_, sprite_, at.x, at.y, blend_);
      EXPECT_EQ(first_difference(fast_, reference_), "") << at.name;
   }

   int depth_ = 0, blend_ = 0;
   BITMAP *fast_ = nullptr, *reference_ = nullptr, *sprite_ = nullptr;
   std::mt19937 rng_;
};

TEST_P(GlowTest, MatchesAllegroClippedToTheTarget)
{
   for (const Placement &at : TARGET_PLACES)
      check(at);
}

TEST_P(GlowTest, MatchesAllegroClippedToTheClipRectangle)
{
   set_clip_rect(fast_, CLIP_X1, CLIP_Y1, CLIP_X2, CLIP_Y2);
   set_clip_rect(reference_, CLIP_X1, CLIP_Y1, CLIP_X2, CLIP_Y2);
   for (const Placement &at : CLIP_PLACES)
      check(at);
}

// With clipping off Allegro draws the whole sprite; inside the target
// that must still be the same picture.
TEST_P(GlowTest, MatchesAllegroWithClippingOff)
{
   set_clip_state(fast_, FALSE);
   set_clip_state(reference_, FALSE);
   check(TARGET_PLACES[0]);
   check(TARGET_PLACES[1]);
}

// A sprite wider and taller than the target is cut on all four sides.
TEST_P(GlowTest, MatchesAllegroForASpriteLargerThanTheTarget)
{
   destroy_bitmap(sprite_);
   sprite_ = create_bitmap(TARGET_W + 9, TARGET_H + 7);
   ASSERT_NE(sprite_, nullptr);
   check({ "covering", -4, -3 });
}

// Every pair of channel values, sprite over background: a grey ramp of
// all 256 levels (which at 15 and 16 bits reaches every value of every
// field) drawn over each of the 256 grey levels in turn.
TEST_P(GlowTest, MatchesAllegroForEveryPairOfChannelValues)
{
   const int LEVELS = 256;
   destroy_bitmap(sprite_);
   destroy_bitmap(fast_);
   destroy_bitmap(reference_);
   sprite_ = create_bitmap(LEVELS, 1);
   fast_ = create_bitmap(LEVELS, LEVELS);
   reference_ = create_bitmap(LEVELS, LEVELS);
   ASSERT_TRUE(fast_ && reference_ && sprite_);
   for (int i = 0; i < LEVELS; i++) {
      putpixel(sprite_, i, 0, makecol(i, i, i));
      for (int x = 0; x < LEVELS; x++)
         putpixel(reference_, x, i, makecol(i, i, i));
   }
   blit(reference_, fast_, 0, 0, 0, 0, LEVELS, LEVELS);
   for (int row = 0; row < LEVELS; row++) {
      draw_reference(reference_, sprite_, 0, row, blend_);
      draw_fast(fast_, sprite_, 0, row, blend_);
   }
   EXPECT_EQ(first_difference(fast_, reference_), "");
}

// Asking for the rows under a sprite reads the target's row table but
// never a pixel, and only for rows that hold part of the sprite: the
// target is a sub-bitmap, whose row table ends with its last row, so a
// row looked up past either end shows under the sanitizers, and every
// pixel of the parent must stay as it was.
TEST(GlowPrefetch, TouchesNoPixelAndNoRowOutsideTheTarget)
{
   for (int depth : GAME_DEPTHS) {
      SCOPED_TRACE(depth);
      test_set_depth(depth);
      std::mt19937 rng((unsigned)depth);
      BITMAP *parent = create_bitmap(TARGET_W + 20, TARGET_H + 20);
      BITMAP *before = create_bitmap(TARGET_W + 20, TARGET_H + 20);
      BITMAP *sprite = create_bitmap(SPRITE_W, SPRITE_H);
      ASSERT_TRUE(parent && before && sprite);
      BITMAP *target = create_sub_bitmap(parent, 10, 10, TARGET_W, TARGET_H);
      ASSERT_NE(target, nullptr);
      fill_random(parent, rng, false);
      fill_random(sprite, rng, true);
      blit(parent, before, 0, 0, 0, 0, parent->w, parent->h);
      for (int clip : { TRUE, FALSE }) {
         set_clip_state(target, clip);
         for (const Placement &at : TARGET_PLACES)
            glow_prefetch(target, sprite, at.x, at.y);
      }
      EXPECT_EQ(first_difference(parent, before), "");
      destroy_bitmap(target);
      destroy_bitmap(sprite);
      destroy_bitmap(before);
      destroy_bitmap(parent);
   }
}

std::string glow_case_name(const ::testing::TestParamInfo<std::tuple<int, int>> &info)
{
   int blend = std::get<1>(info.param);
   std::string mode = blend == ADDITIVE ? "additive" : "alpha" + std::to_string(blend);
   return std::to_string(std::get<0>(info.param)) + "bit_" + mode;
}

INSTANTIATE_TEST_SUITE_P(DepthsAndBlenders, GlowTest,
                         ::testing::Combine(::testing::ValuesIn(GAME_DEPTHS),
                                            ::testing::ValuesIn(BLENDS)),
                         glow_case_name);

} // namespace
