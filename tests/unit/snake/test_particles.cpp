// Tests of the particles: slot filling, the random spread, motion and bouncing, ageing and the translucent discs.
#include <math.h>
#include <stdlib.h>

#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include "snake/particles.h"
#include "support.h"

namespace {

// Drives the particle functions on a fixed array of slots and compares the slots, the random
// generator or the drawn pixels with values worked out here. The emit tests replay the generator:
// they read ahead, seed again with the same number, emit, and compare the result with what was
// read. The update tests step particles and check motion and life. The drawing tests paint the
// expected discs with Allegro's own circlefill and count the pixels that differ.
const Vec3 ORIGIN = { 0.0f, 0.0f, 0.0f };

// A live particle that no emit may touch: every field holds a marker.
Particle live_marker(int slot)
{
   // A life above zero marks the slot as taken, and pos.x carries the slot number so that a marker
   // moved to the wrong slot shows up.
   Particle p;
   p.pos = Vec3{ (float)slot, 2.0f, 3.0f };
   p.vel = Vec3{ 0.5f, 0.25f, 0.125f };
   p.size = 99.0f;
   p.colour = 1234;
   p.life = 1;
   p.decay = 7;
   return p;
}

void expect_same_particle(const Particle &a, const Particle &b)
{
   EXPECT_EQ(a.pos.x, b.pos.x);
   EXPECT_EQ(a.pos.y, b.pos.y);
   EXPECT_EQ(a.pos.z, b.pos.z);
   EXPECT_EQ(a.vel.x, b.vel.x);
   EXPECT_EQ(a.vel.y, b.vel.y);
   EXPECT_EQ(a.vel.z, b.vel.z);
   EXPECT_EQ(a.size, b.size);
   EXPECT_EQ(a.colour, b.colour);
   EXPECT_EQ(a.life, b.life);
   EXPECT_EQ(a.decay, b.decay);
}

// The value rand() gives after `skipped` draws from seed.
int rand_after(unsigned seed, int skipped)
{
   // This reseeds the shared generator and leaves it advanced, so a caller has to call srand()
   // again before the code under test. With skipped = 9 the tenth value comes back.
   srand(seed);
   for (int i = 0; i < skipped; i++)
      rand();
   return rand();
}

// A set with every slot alive except those listed.
ParticleSet set_with_free(const std::vector<int> &free_slots)
{
   ParticleSet set;
   for (int i = 0; i < PARTICLE_SLOTS; i++)
      set.slots[i] = live_marker(i);
   for (int i : free_slots)
      set.slots[i] = Particle{};
   return set;
}

}  // namespace

TEST(Particles, ClearAndConstructionLeaveEverySlotZero)
{
   ParticleSet fresh;
   ParticleSet used = set_with_free({});
   particles_clear(&used);

   const Particle zero{};
   for (int i = 0; i < PARTICLE_SLOTS; i++) {
      SCOPED_TRACE(i);
      expect_same_particle(fresh.slots[i], zero);
      expect_same_particle(used.slots[i], zero);
   }
}

TEST(Particles, EmitFillsFreeSlotsInOrderAndSparesLiveOnes)
{
   // Four gaps for three particles: slots 2, 5 and 7 are filled, and slot 9 must stay free to show
   // that the count ends the search.
   ParticleSet set = set_with_free({ 2, 5, 7, 9 });
   const ParticleSet before = set;
   const Vec3 at = { 0.1f, -0.2f, 0.9f };
   const unsigned seed = 4711;
   const int after_nine = rand_after(seed, 9);

   srand(seed);
   particles_emit(&set, 4.0f, 3, &at, &ORIGIN, -0.01f, 0.01f, 77, 1023, 16);

   EXPECT_EQ(rand(), after_nine) << "three rand() values per started particle";
   for (int i : { 2, 5, 7 }) {
      SCOPED_TRACE(i);
      EXPECT_EQ(set.slots[i].size, 4.0f);
      EXPECT_EQ(set.slots[i].pos.x, at.x);
      EXPECT_EQ(set.slots[i].pos.y, at.y);
      EXPECT_EQ(set.slots[i].pos.z, at.z);
      EXPECT_EQ(set.slots[i].colour, 77);
      EXPECT_EQ(set.slots[i].life, 1023);
      EXPECT_EQ(set.slots[i].decay, 16);
   }
   expect_same_particle(set.slots[9], Particle{});
   for (int i : { 0, 1, 3, 4, 6, 8 }) {
      SCOPED_TRACE(i);
      expect_same_particle(set.slots[i], before.slots[i]);
   }
}

TEST(Particles, EmitStopsAtTheFreeSlotsWhateverTheCount)
{
   struct Case { int n; std::vector<int> free_slots; int started; };
   const Case cases[] = {
      { 0,  { 1, 4, 8 }, 3 },   // 0 means every free slot
      { -1, { 0, 9 },    2 },
      { 5,  { 3, 6 },    2 },   // fewer free than asked
      { 2,  {},          0 },   // full set: nothing, no rand()
   };
   for (const Case &c : cases) {
      SCOPED_TRACE(c.n);
      ParticleSet set = set_with_free(c.free_slots);
      // Each started particle takes three values. Asking for 5 with 2 slots free uses 6, so the
      // seventh is next; a full set uses none, so the first is next.
      const int next = rand_after(99, 3 * c.started);
      srand(99);
      particles_emit(&set, 1.0f, c.n, &ORIGIN, &ORIGIN, 0.0f, 1.0f, 5, 10, 1);
      EXPECT_EQ(rand(), next);
      for (int i : c.free_slots)
         EXPECT_EQ(set.slots[i].life, 10) << "slot " << i;
   }
}

TEST(Particles, ZeroSpreadGivesExactlyTheBaseVelocity)
{
   ParticleSet set;
   const Vec3 base = { 0.1f, -0.2f, 0.3f };
   const int next = rand_after(5, 3 * PARTICLE_SLOTS);

   srand(5);
   particles_emit(&set, 2.0f, 0, &ORIGIN, &base, 0.0f, 0.0f, 1, 100, 1);

   EXPECT_EQ(rand(), next) << "the rand() values are taken all the same";
   for (const Particle &p : set.slots) {
      EXPECT_EQ(p.vel.x, base.x);
      EXPECT_EQ(p.vel.y, base.y);
      EXPECT_EQ(p.vel.z, base.z);
   }
}

// The three values go to x, y and z in that order, scaled by the C
// library's own RAND_MAX into [spread_min, spread_max].
TEST(Particles, SpreadTakesXYZInDrawOrder)
{
   // The range is not centred on zero, so swapped ends or a lost offset show up: a draw at half of
   // RAND_MAX must add -0.25 + 0.5 * 1.0 = 0.25.
   const float lo = -0.25f, hi = 0.75f;
   const Vec3 base = { 1.0f, 2.0f, 3.0f };
   srand(321);
   int r[6];
   for (int &v : r)
      v = rand();

   ParticleSet set;
   srand(321);
   particles_emit(&set, 1.0f, 2, &ORIGIN, &base, lo, hi, 1, 100, 1);

   for (int k = 0; k < 2; k++) {
      const Vec3 &vel = set.slots[k].vel;
      // Taking the base off a float sum leaves a small rounding error, hence the tolerance below.
      const float got[3] = { vel.x - base.x, vel.y - base.y, vel.z - base.z };
      for (int c = 0; c < 3; c++) {
         const double expect = lo + (double)r[3 * k + c] / RAND_MAX * (hi - lo);
         EXPECT_NEAR(got[c], expect, 1e-6) << "particle " << k << " part " << c;
      }
   }
}

TEST(Particles, UpdateMovesBouncesAndPulls)
{
   // The wanted values fix the order of a step: move, lift a point inside the unit sphere out to
   // its surface, reverse and halve its velocity, then subtract 0.02 * pos / (d * d), with d the
   // new distance from the centre. For (0, 3, 4) that is 0.02 * 3 / 25 = 0.0024 in y. From z 0.5
   // at speed 0.1 the particle reaches 0.6, is put at 1, and its velocity becomes -0.05 - 0.02 =
   // -0.07.
   struct Case { const char *what; Vec3 pos, vel, want_pos, want_vel; };
   const float h = (float)(sqrt(0.5));
   const Case cases[] = {
      { "at rest above the surface", { 0, 0, 2 }, { 0, 0, 0 }, { 0, 0, 2 }, { 0, 0, -0.01f } },
      { "pull falls with the square", { 0, 3, 4 }, { 0, 0, 0 }, { 0, 3, 4 }, { 0, -0.0024f, -0.0032f } },
      { "sinks in and comes back", { 0, 0, 0.5f }, { 0, 0, 0.1f }, { 0, 0, 1 }, { 0, 0, -0.07f } },
      { "rises out of the surface", { 0, 0, -0.97f }, { 0, 0, 0 }, { 0, 0, -1 }, { 0, 0, 0.02f } },
      { "reversed, not mirrored", { 0.3f, 0.4f, 0 }, { 0.1f, 0, 0 }, { h, h, 0 },
        { -0.05f - 0.02f * h, -0.02f * h, 0 } },
   };
   for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      ParticleSet set;
      set.slots[4].pos = c.pos;
      set.slots[4].vel = c.vel;
      set.slots[4].life = 100;
      set.slots[4].decay = 3;
      particles_update(&set);
      const Particle &p = set.slots[4];
      EXPECT_NEAR(p.pos.x, c.want_pos.x, 1e-6);
      EXPECT_NEAR(p.pos.y, c.want_pos.y, 1e-6);
      EXPECT_NEAR(p.pos.z, c.want_pos.z, 1e-6);
      EXPECT_NEAR(p.vel.x, c.want_vel.x, 1e-7);
      EXPECT_NEAR(p.vel.y, c.want_vel.y, 1e-7);
      EXPECT_NEAR(p.vel.z, c.want_vel.z, 1e-7);
      EXPECT_EQ(p.life, 97);
   }
}

TEST(Particles, ParticleOnTheSurfaceSettlesThere)
{
   ParticleSet set;
   set.slots[0].pos = Vec3{ 0, 0, -0.97f };
   set.slots[0].life = 100;
   particles_update(&set);
   particles_update(&set);
   EXPECT_FLOAT_EQ(set.slots[0].pos.z, -1.0f);
   // The first step leaves a velocity of 0.02. The second moves the particle to -0.98, puts it
   // back at -1 and gives -0.01 + 0.02 = 0.01.
   EXPECT_NEAR(set.slots[0].vel.z, 0.01f, 1e-7);
}

TEST(Particles, MarkerLivesSixtyFourStepsThenStaysStill)
{
   ParticleSet set;
   const Vec3 at = { 0, 0, 1.5f };
   particles_emit(&set, 4.0f, 1, &at, &ORIGIN, 0.0f, 0.0f, 1, 1023, 16);

   for (int i = 0; i < 63; i++)
      particles_update(&set);
   // 1023 - 63 * 16 = 15 is still alive, and life >> 2, the alpha used in drawing, is then a faint
   // 3.
   EXPECT_EQ(set.slots[0].life, 15);
   EXPECT_EQ(set.slots[0].life >> 2, 3);

   particles_update(&set);
   // The last step jumps from 15 past zero to -1, so a check for life == 0 would miss the death.
   EXPECT_EQ(set.slots[0].life, -1);

   const Particle dead = set.slots[0];
   particles_update(&set);
   expect_same_particle(set.slots[0], dead);
}

// Drawing, through a camera that only moves the planet 2 units away, into
// a 64 x 48 viewport: x scale 32 around 32, y scale 24 around 24.
class ParticlesDraw : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override
   {
      test_set_depth(GetParam());
      bmp = create_bitmap(64, 48);
      ref = create_bitmap(64, 48);
      ASSERT_TRUE(bmp && ref);
      background = makecol(20, 90, 160);
      clear_to_color(bmp, background);
      blit(bmp, ref, 0, 0, 0, 0, 64, 48);
      set_projection_viewport(0, 0, 64, 48);
      get_translation_matrix_f(&camera, 0.0f, 0.0f, 2.0f);
   }
   void TearDown() override
   {
      // Google Test calls this even when the ASSERT in SetUp fails, and destroy_bitmap accepts a
      // null pointer. The drawing mode is global in Allegro, so it goes back to solid for the next
      // test.
      destroy_bitmap(bmp);
      destroy_bitmap(ref);
      solid_mode();
   }
   void add(int slot, Vec3 pos, float size, int colour, int life)
   {
      Particle &p = set.slots[slot];
      p.pos = pos;
      p.size = size;
      p.colour = colour;
      p.life = life;
      p.decay = 1;
   }
   // What the library itself draws for one disc of the given alpha.
   void reference_disc(int x, int y, int r, int colour, int alpha)
   {
      drawing_mode(DRAW_MODE_TRANS, NULL, 0, 0);
      set_trans_blender(0, 0, 0, alpha);
      circlefill(ref, x, y, r, colour);
      solid_mode();
   }
   int differing_pixels(BITMAP *a, BITMAP *b)
   {
      int n = 0;
      for (int y = 0; y < a->h; y++)
         for (int x = 0; x < a->w; x++)
            n += getpixel(a, x, y) != getpixel(b, x, y);
      return n;
   }

   int pixels_other_than(BITMAP *a, int colour)
   {
      int n = 0;
      for (int y = 0; y < a->h; y++)
         for (int x = 0; x < a->w; x++)
            n += getpixel(a, x, y) != colour;
      return n;
   }

   int background = 0;
   BITMAP *bmp = nullptr;
   BITMAP *ref = nullptr;
   MATRIX_f camera;
   ParticleSet set;
};

TEST_P(ParticlesDraw, EmptySetDrawsNothingAndEndsSolid)
{
   // Starting in XOR proves that particles_draw sets solid mode itself, even with nothing to draw.
   drawing_mode(DRAW_MODE_XOR, NULL, 0, 0);
   particles_draw(&set, bmp, &camera);
   EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID);
   EXPECT_EQ(differing_pixels(bmp, ref), 0);
}

TEST_P(ParticlesDraw, DiscsAtTheProjectedPointsWithTheirOwnAlpha)
{
   const int red = makecol(255, 0, 0);
   const int yellow = makecol(255, 255, 0);
   // The camera adds 2 to z, and position and size are divided by the result: slot 0 gives 32 +
   // 0.25 * 32 / 2 = 36, 24 - 0.5 * 24 / 2 = 18 and radius 8 / 2 = 4. Alpha is life >> 2, so 403
   // gives 100.
   add(0, { 0.25f, -0.5f, 0.0f }, 8.0f, red, 403);       // (36, 18), r 4, alpha 100
   add(3, { -0.51f, 0.25f, -1.0f }, 5.9f, yellow, 1023); // (15.68, 30) at z 1, r 5, alpha 255
   add(6, { -2.15625f, 0.0f, 0.0f }, 10.0f, red, 200);   // (-2.5, 24) cut toward zero, r 5
   add(8, { 0.0f, 0.0f, 0.0f }, 6.0f, red, 0);           // dead: never drawn

   particles_draw(&set, bmp, &camera);

   reference_disc(36, 18, 4, red, 100);
   reference_disc(15, 30, 5, yellow, 255);
   reference_disc(-2, 24, 5, red, 50);
   ASSERT_GT(pixels_other_than(ref, background), 150) << "the reference shows the discs";
   EXPECT_EQ(differing_pixels(bmp, ref), 0);
   EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID);
}

TEST_P(ParticlesDraw, NothingForParticlesAtOrBehindTheCamera)
{
   // Both are alive, so only their depth can keep them out. Slot 0 would divide by zero, and slot
   // 1 would land inside the viewport with a negative radius.
   add(0, { 0.0f, 0.0f, -2.0f }, 8.0f, makecol(255, 0, 0), 1023);   // z 0
   add(1, { 0.1f, 0.1f, -3.0f }, 8.0f, makecol(255, 0, 0), 1023);   // z -1

   particles_draw(&set, bmp, &camera);

   EXPECT_EQ(differing_pixels(bmp, ref), 0);
   EXPECT_EQ(_drawing_mode, DRAW_MODE_SOLID);
}

INSTANTIATE_TEST_SUITE_P(Depths, ParticlesDraw, ::testing::ValuesIn(GAME_DEPTHS));
