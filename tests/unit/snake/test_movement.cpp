// Tests of the snake's step: steering, the follow shift, eating, growth and the bite.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "math/vec3.h"
#include "snake/molecule.h"
#include "snake/movement.h"
#include "snake/snake.h"
#include "support.h"

namespace {

// Expected figures are written to seven decimals; allow their rounding plus one
// unit in the last place of a float near 1.
const float SEVEN_DIGITS = 1.5e-7f;

#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol) \
   do { \
      EXPECT_NEAR((v).x, (ex), (tol)); \
      EXPECT_NEAR((v).y, (ey), (tol)); \
      EXPECT_NEAR((v).z, (ez), (tol)); \
   } while (0)

#define EXPECT_VEC_EQ(a, b) \
   do { \
      EXPECT_EQ((a).x, (b).x); \
      EXPECT_EQ((a).y, (b).y); \
      EXPECT_EQ((a).z, (b).z); \
   } while (0)

// The point of the shell in the direction of (x, y, z).
Vec3 shell(float x, float y, float z)
{
   Vec3 v = { x, y, z };
   float f = PLANET_RADIUS_SURFACE / vec3_length(&v);
   return Vec3{ x * f, y * f, z * f };
}

const Vec3 NORTH = { 0, 0, 1.025f };
const Vec3 SOUTH = { 0, 0, -1.025f };
// Straight below NORTH: aiming there leaves the head where it is.
const Vec3 BELOW_NORTH = { 0, 0, 0.5f };

// Where a molecule lands when spawned after srand(seed), the i-th spawn
// in a row (the C generator has no other user in these tests).
std::vector<Molecule> spawn_preview(unsigned seed, int count)
{
   srand(seed);
   std::vector<Molecule> out;
   for (int i = 0; i < count; i++) {
      Molecule m = {};
      molecule_spawn(&m);
      destroy_bitmap(m.label);
      m.label = nullptr;
      out.push_back(m);
   }
   return out;
}

class MovementTest : public ::testing::Test {
protected:
   std::unique_ptr<Snake> snake{ new Snake() };
   SnakeBody &body = snake->body[0];

   // Molecules parked at the south pole with labels of their own; the
   // snakes of these tests stay well away from it.
   void SetUp() override
   {
      test_set_depth(16);
      for (Molecule &m : snake->molecules) {
         m.kind = 0;
         m.pos = SOUTH;
         m.label = create_bitmap(8, 12);
      }
   }

   void TearDown() override
   {
      for (Molecule &m : snake->molecules)
         destroy_bitmap(m.label);
   }

   // A head at NORTH that holds still (aimed straight down), segment 1 on
   // it, and the other segments at the points given. A test that moves
   // segments by hand afterwards files the body again.
   void still_snake(const std::vector<Vec3> &rest)
   {
      body.length = 2 + (int)rest.size();
      body.pos[0] = NORTH;
      body.pos[1] = NORTH;
      for (size_t j = 0; j < rest.size(); j++)
         body.pos[2 + j] = rest[j];
      body_grid_file(&body);
   }

   int step_still()
   {
      return snake_step(snake.get(), &BELOW_NORTH, true);
   }

   void expect_far_from_body(const Vec3 &p)
   {
      for (int j = 0; j < body.length; j++)
         ASSERT_GT(vec3_distance(&p, &body.pos[j]), 0.1f) << "pick another seed";
   }
};

TEST_F(MovementTest, FirstStepOfANewGame)
{
   body.length = 5;
   body.pos[0] = Vec3{ 0, 0.1019913f, 1.0199131f };
   for (int j = 1; j < 5; j++)
      body.pos[j] = Vec3{ 0, 0, 1 };
   body_grid_file(&body);
   const Vec3 old_head = body.pos[0];
   const Vec3 target = { 0, 0, -1 };

   EXPECT_EQ(snake_step(snake.get(), &target, true), -1);

   EXPECT_VEC_EQ(body.pos[1], old_head);
   for (int j = 2; j < 5; j++)
      EXPECT_VEC_EQ(body.pos[j], (Vec3{ 0, 0, 1 }));
   EXPECT_VEC_EQ(body.pos[5], (Vec3{ 0, 0, 0 }));
   EXPECT_VEC_NEAR(snake->heading, 0.0f, 0.0038261f, 0.0032188f, SEVEN_DIGITS);
   EXPECT_VEC_NEAR(body.pos[0], 0.0f, 0.1054481f, 1.0195615f, SEVEN_DIGITS);
   EXPECT_EQ(body.length, 5);
   EXPECT_EQ(snake->score, 0);
}

TEST_F(MovementTest, HeadingIsKeptAlongTheSurfaceAtOneStepsLength)
{
   struct Case { Vec3 heading; Vec3 heading_after; Vec3 head_after; };
   const Case cases[] = {
      // heading      stored heading                    head after the step
      { { 1, 0, 0 }, { 0.005f, 0, 0 },                 { 0.0049999f, 0, 1.0249878f } },
      // Flattening against a head of length 1.025 leaves -0.050625 of
      // the outward part, so the step still points slightly inward.
      { { 1, 0, 1 }, { 0.0049936f, 0, -0.0002528f },   { 0.0049948f, 0, 1.0249878f } },
   };
   for (const Case &c : cases) {
      still_snake({});
      snake->heading = c.heading;
      // Without retarget the target is not looked at.
      EXPECT_EQ(snake_step(snake.get(), &SOUTH, false), -1);
      const Vec3 &h = c.heading_after;
      const Vec3 &p = c.head_after;
      EXPECT_VEC_NEAR(snake->heading, h.x, h.y, h.z, SEVEN_DIGITS);
      EXPECT_VEC_NEAR(body.pos[0], p.x, p.y, p.z, SEVEN_DIGITS);
      EXPECT_NEAR(vec3_length(&snake->heading), 0.005f, 1e-9f);
      EXPECT_NEAR(vec3_length(&body.pos[0]), PLANET_RADIUS_SURFACE, SEVEN_DIGITS);
   }
}

// The same step worked in double precision, to check the direction of
// travel for heads off the axes.
Vec3 reference_step(const Vec3 &p, const Vec3 &h_in)
{
   double px = p.x, py = p.y, pz = p.z;
   double hx = h_in.x, hy = h_in.y, hz = h_in.z;
   double dot = hx * px + hy * py + hz * pz;
   hx -= px * dot; hy -= py * dot; hz -= pz * dot;
   double s = 0.005 / sqrt(hx * hx + hy * hy + hz * hz);
   px += hx * s; py += hy * s; pz += hz * s;
   double f = 1.025 / sqrt(px * px + py * py + pz * pz);
   return Vec3{ (float)(px * f), (float)(py * f), (float)(pz * f) };
}

TEST_F(MovementTest, HeadAnywhereMovesOneStepAlongTheSurface)
{
   struct Case { Vec3 head_dir; Vec3 heading; };
   const Case cases[] = {
      // head direction       heading
      { {  0.3f, -0.5f, 0.8f }, {  0.2f, 0.7f, -0.4f } },
      { { -0.9f,  0.2f, 0.1f }, {  3.0f, 1.0f,  2.0f } },
      { {  0.1f,  0.9f, -0.6f }, { -0.01f, 0.02f, 0.05f } },
   };
   for (const Case &c : cases) {
      const Vec3 head = shell(c.head_dir.x, c.head_dir.y, c.head_dir.z);
      body.length = 2;
      body.pos[0] = head;
      body.pos[1] = head;
      body_grid_file(&body);
      snake->heading = c.heading;
      ASSERT_EQ(snake_step(snake.get(), &SOUTH, false), -1);
      const Vec3 expected = reference_step(head, c.heading);
      EXPECT_VEC_NEAR(body.pos[0], expected.x, expected.y, expected.z, 1e-6f);
      EXPECT_NEAR(vec3_distance(&body.pos[0], &head), 0.005f, 1e-5f);
      EXPECT_NEAR(vec3_length(&snake->heading), 0.005f, 1e-9f);
   }
}

TEST_F(MovementTest, TargetStraightBelowTheHeadHoldsItStill)
{
   still_snake({});
   const float expected_z[] = { 0.005f, -0.005f, 0.005f, -0.005f };
   for (int k = 0; k < 4; k++) {
      EXPECT_EQ(snake_step(snake.get(), &BELOW_NORTH, k == 0), -1);
      EXPECT_VEC_EQ(body.pos[0], NORTH);
      EXPECT_EQ(snake->heading.x, 0.0f);
      EXPECT_EQ(snake->heading.y, 0.0f);
      EXPECT_NEAR(snake->heading.z, expected_z[k], 1e-9f) << k;
   }
}

TEST_F(MovementTest, StraightOnTheChainShiftsEverySeventhStep)
{
   still_snake({});
   snake->heading = Vec3{ 1, 0, 0 };
   std::vector<int> shifts;
   for (int step = 1; step <= 30; step++) {
      const Vec3 head = body.pos[0];
      const Vec3 seg1 = body.pos[1];
      ASSERT_EQ(snake_step(snake.get(), &SOUTH, false), -1);
      if (memcmp(&seg1, &body.pos[1], sizeof seg1) != 0) {
         shifts.push_back(step);
         EXPECT_VEC_EQ(body.pos[1], head);
      }
   }
   EXPECT_EQ(shifts, (std::vector<int>{ 8, 15, 22, 29 }));
}

TEST_F(MovementTest, ShiftMovesEverySegmentOneBackOnlyPastTheGap)
{
   struct Case { float gap; bool shifts; };
   const Case cases[] = {
      // gap     shifts
      { 0.029f,  false },
      { 0.031f,  true },
      { 0.035f,  true },
   };
   for (const Case &c : cases) {
      // A straight body trailing along -x behind a head moving along +x.
      body.length = 4;
      for (int j = 0; j < 4; j++)
         body.pos[j] = shell(-c.gap * j, 0, 1);
      body.pos[4] = Vec3{ 0, 0, 0 };
      body_grid_file(&body);
      const SnakeBody before = body;
      snake->heading = Vec3{ 1, 0, 0 };

      ASSERT_EQ(snake_step(snake.get(), &SOUTH, false), -1) << c.gap;

      for (int j = 1; j < 4; j++) {
         const Vec3 &expected = c.shifts ? before.pos[j - 1] : before.pos[j];
         EXPECT_VEC_EQ(body.pos[j], expected);
      }
      EXPECT_VEC_EQ(body.pos[4], (Vec3{ 0, 0, 0 }));
      EXPECT_EQ(body.length, 4);
   }
}

TEST_F(MovementTest, BiteNeedsSegmentTwoOrLaterWithinTheBiteDistance)
{
   const Vec3 far = shell(1, 0, 0);
   const Vec3 near019 = { 0.019f, 0, 1.025f };
   const Vec3 near0199 = { 0.0199f, 0, 1.025f };
   const Vec3 near021 = { 0.021f, 0, 1.025f };
   struct Case { std::vector<Vec3> rest; bool bites; };
   const Case cases[] = {
      { { near019 },                  true },    // segment 2
      { { near0199 },                 true },
      { { near021 },                  false },
      { { far, far, near019, far },   true },    // segment 4
      { { far, far },                 false },   // only segment 1, at distance 0
   };
   for (const Case &c : cases) {
      still_snake(c.rest);
      snake->score = 37;
      EXPECT_EQ(step_still(), c.bites ? 37 : -1);
   }
}

TEST_F(MovementTest, FollowGapAndBiteDistanceAreStrictBounds)
{
   // Both distances come out exactly: 0.03 from segment 1 does not shift,
   // 0.02 from segment 2 does not bite.
   const Vec3 trail = { -0.03f, 0, 1.025f };
   const Vec3 edge = { 0.02f, 0, 1.025f };
   still_snake({ edge });
   body.pos[1] = trail;
   body_grid_file(&body);
   ASSERT_EQ(vec3_distance(&body.pos[0], &trail), 0.03f);
   ASSERT_EQ(vec3_distance(&body.pos[0], &edge), 0.02f);

   EXPECT_EQ(step_still(), -1);

   EXPECT_VEC_EQ(body.pos[1], trail);
   EXPECT_VEC_EQ(body.pos[2], edge);
}

TEST_F(MovementTest, EatingGrowsFromTheTailScoresAndRespawns)
{
   struct Case { int kind; int growth; int points; };
   const Case cases[] = {
      // kind  growth  points
      {  0,     0,       1 },    // N2
      {  3,     3,      10 },    // CO2
      { 15,    15,     226 },    // H
   };
   const unsigned seed = 11;
   const Molecule next = spawn_preview(seed, 1)[0];
   for (const Case &c : cases) {
      const Vec3 a = shell(1, 0, 0.2f), b = shell(0, 1, 0.2f), t = shell(-1, 0, 0.2f);
      still_snake({ a, b, t });   // five segments; segment 3 is b
      expect_far_from_body(next.pos);
      Molecule &food = snake->molecules[4];
      food.kind = c.kind;
      food.pos = b;
      snake->score = 5;

      srand(seed);
      EXPECT_EQ(step_still(), -1);

      EXPECT_EQ(body.length, 5 + c.growth);
      EXPECT_EQ(snake->score, 5 + c.points);
      for (int n = 5; n < body.length; n++)
         EXPECT_VEC_EQ(body.pos[n], t);
      EXPECT_VEC_EQ(body.pos[body.length], (Vec3{ 0, 0, 0 }));
      EXPECT_EQ(food.kind, next.kind);
      EXPECT_VEC_EQ(food.pos, next.pos);
      ASSERT_NE(food.label, nullptr);
      EXPECT_EQ(food.label->w, text_length(font, GAS_NAMES[next.kind]));
      for (int n = 5; n < SNAKE_POSITIONS; n++)
         body.pos[n] = Vec3{ 0, 0, 0 };
   }
}

TEST_F(MovementTest, GrowthStopsAtTheCapButTheScoreRisesInFull)
{
   const unsigned seed = 12;
   const Molecule next = spawn_preview(seed, 1)[0];
   const Vec3 far = shell(1, 0, 0), tail = shell(0, 1, 0);
   body.length = 2995;
   body.pos[0] = NORTH;
   body.pos[1] = NORTH;
   for (int j = 2; j < 2994; j++)
      body.pos[j] = far;
   body.pos[2994] = tail;
   body_grid_file(&body);
   expect_far_from_body(next.pos);
   snake->molecules[0].kind = 11;   // H2O
   snake->molecules[0].pos = tail;

   srand(seed);
   EXPECT_EQ(step_still(), -1);

   // The cap is the number itself: a wrong constant behind it must show.
   EXPECT_EQ(body.length, 2999);
   EXPECT_EQ(snake->score, 122);
   for (int n = 2995; n < 2999; n++)
      EXPECT_VEC_EQ(body.pos[n], tail);
   EXPECT_VEC_EQ(body.pos[2999], (Vec3{ 0, 0, 0 }));
}

TEST_F(MovementTest, TwoMoleculesOnOneSegmentAreBothEatenLowerIndexFirst)
{
   const unsigned seed = 13;
   const std::vector<Molecule> next = spawn_preview(seed, 2);
   const Vec3 b = shell(0, 1, 0.2f);
   still_snake({ shell(1, 0, 0.2f), b, shell(-1, 0, 0.2f) });
   expect_far_from_body(next[0].pos);
   expect_far_from_body(next[1].pos);
   snake->molecules[2].kind = 1;   // O2: 1 segment, 2 points
   snake->molecules[2].pos = Vec3{ b.x, b.y + 0.01f, b.z };
   snake->molecules[7].kind = 4;   // Ne: 4 segments, 17 points
   snake->molecules[7].pos = Vec3{ b.x + 0.02f, b.y, b.z };

   srand(seed);
   EXPECT_EQ(step_still(), -1);

   EXPECT_EQ(body.length, 10);
   EXPECT_EQ(snake->score, 19);
   // The first spawn of the step went to the lower index.
   EXPECT_EQ(snake->molecules[2].kind, next[0].kind);
   EXPECT_VEC_EQ(snake->molecules[2].pos, next[0].pos);
   EXPECT_EQ(snake->molecules[7].kind, next[1].kind);
   EXPECT_VEC_EQ(snake->molecules[7].pos, next[1].pos);
}

TEST_F(MovementTest, MoleculeRespawnedOnALaterSegmentIsEatenAgain)
{
   const unsigned seed = 14;
   const std::vector<Molecule> next = spawn_preview(seed, 2);
   // The tail sits where the first respawn will land. Eating there grows
   // the body with copies of the tail, and the first of those new
   // segments eats the respawned molecule in the same step.
   const Vec3 landing = next[0].pos;
   still_snake({ shell(1, 0, 0.2f), shell(0, 1, 0.2f), landing });
   ASSERT_GT(vec3_distance(&landing, &NORTH), 0.1f) << "pick another seed";
   ASSERT_GT(vec3_distance(&landing, &SOUTH), 0.1f) << "pick another seed";
   expect_far_from_body(next[1].pos);
   snake->molecules[6].kind = 3;   // CO2: 3 segments, 10 points
   snake->molecules[6].pos = landing;

   srand(seed);
   EXPECT_EQ(step_still(), -1);

   const int k = next[0].kind;
   EXPECT_EQ(body.length, 5 + 3 + k);
   EXPECT_EQ(snake->score, 10 + k * k + 1);
   EXPECT_EQ(snake->molecules[6].kind, next[1].kind);
   EXPECT_VEC_EQ(snake->molecules[6].pos, next[1].pos);
}

TEST_F(MovementTest, EatThenBiteReturnsTheScoreWithTheNewPoints)
{
   const unsigned seed = 15;
   const Molecule next = spawn_preview(seed, 1)[0];
   const Vec3 a = shell(1, 0, 0.2f);
   const Vec3 biter = { 0.019f, 0, 1.025f };
   still_snake({ a, shell(0, 1, 0.2f), biter });
   expect_far_from_body(next.pos);
   snake->score = 3;
   snake->molecules[1].kind = 15;   // H: 226 points
   snake->molecules[1].pos = a;
   // Within reach of the biting segment 4 only; the bite ends the step
   // before its molecules are looked at.
   snake->molecules[8].kind = 2;
   snake->molecules[8].pos = Vec3{ 0.054f, 0, 1.024f };
   const Molecule spared = snake->molecules[8];

   srand(seed);
   EXPECT_EQ(step_still(), 3 + 226);

   EXPECT_EQ(snake->score, 3 + 226);
   EXPECT_EQ(body.length, 5 + 15);
   EXPECT_EQ(snake->molecules[8].kind, spared.kind);
   EXPECT_VEC_EQ(snake->molecules[8].pos, spared.pos);
   EXPECT_EQ(snake->molecules[8].label, spared.label);
}

TEST_F(MovementTest, SegmentOneEatsButTheHeadDoesNot)
{
   const unsigned seed = 16;
   const Molecule next = spawn_preview(seed, 1)[0];
   // The molecule is 0.03 from the head. Segment 1 either lies on the
   // head too, or trails just inside the follow gap (nothing shifts) and
   // is about 0.06 from the molecule.
   struct Case { Vec3 segment1; bool eaten; };
   const Case cases[] = {
      { NORTH,                     true },
      { shell(-0.029f, 0, 1),      false },
   };
   for (const Case &c : cases) {
      still_snake({ shell(1, 0, 0.2f) });
      body.pos[1] = c.segment1;
      body_grid_file(&body);
      expect_far_from_body(next.pos);
      snake->score = 0;
      snake->molecules[3].kind = 9;
      snake->molecules[3].pos = Vec3{ 0.03f, 0, 1.025f };

      srand(seed);
      EXPECT_EQ(step_still(), -1);

      EXPECT_VEC_EQ(body.pos[0], NORTH);
      EXPECT_EQ(snake->score, c.eaten ? 82 : 0);
      EXPECT_EQ(body.length, c.eaten ? 12 : 3);
   }
}

// The gap is tested on the float the distance rounds to: the floats on
// either side of 0.03 tell a strict bound from a slightly wrong one.
TEST_F(MovementTest, FollowGapDecidesOnTheFloatsAroundIt)
{
   struct Case { float gap; bool shifts; };
   const Case cases[] = {
      // gap                          shifts
      { nextafterf(0.03f, 0.0f),      false },
      { 0.03f,                        false },
      { nextafterf(0.03f, 1.0f),      true },
   };
   const Vec3 far = shell(1, 0, 0);
   for (const Case &c : cases) {
      SCOPED_TRACE(c.gap);
      still_snake({ far });
      const Vec3 trail = { -c.gap, 0, NORTH.z };
      body.pos[1] = trail;
      body_grid_file(&body);
      ASSERT_EQ(vec3_distance(&body.pos[0], &trail), c.gap);

      EXPECT_EQ(step_still(), -1);

      EXPECT_VEC_EQ(body.pos[1], c.shifts ? NORTH : trail);
      EXPECT_VEC_EQ(body.pos[2], c.shifts ? trail : far);
      EXPECT_EQ(body.length, 3);
   }
}

}  // namespace
