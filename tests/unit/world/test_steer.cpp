// Steering by keys: the turn per step, a click taking over, and no key leaving the game as it was.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "render/frame.h"
#include "snake/movement.h"
#include "world/pick.h"
#include "world/steer.h"
#include "world/world.h"

#include "support.h"

namespace {

const int LOD = 3;
const int FRAME_W = 640, FRAME_H = 480;
const unsigned SEED = 20240611;

// Steps played straight on first, so the heading is the snake's own.
const int STRAIGHT_STEPS = 30;
const int TURNING_STEPS = 40;

// How far one step's turn may be from the rate: the heading is rounded
// to single precision at every step.
const float TURN_SLACK = 2e-4f;

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

class Steer : public ::testing::Test {
protected:
   void SetUp() override
   {
      test_set_depth(16);
      key[KEY_F11] = 0;
      srand(SEED);
      world_.reset(new World);
      world_create(world_.get(), LOD);
      frame_.reset(create_bitmap(FRAME_W, FRAME_H));
   }
   void TearDown() override { key[KEY_F11] = 0; }

   void steps(int n, uint8_t keys)
   {
      for (int i = 0; i < n; i++) {
         world_->steer_keys = keys;
         ASSERT_EQ(world_tick(world_.get()), -1);
      }
   }

   const Vec3 &head() const { return world_->snake.body[0].pos[0]; }
   const Vec3 &heading() const { return world_->snake.heading; }

   ScratchDir scratch_;
   std::unique_ptr<World> world_;
   Bitmap frame_;
};

float dot(const Vec3 &a, const Vec3 &b)
{
   return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
   return Vec3{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

// The angle from direction a to direction b about the outward normal at
// p, both taken along the surface there: positive to the left as seen
// from outside.
float turn_about(const Vec3 &p, const Vec3 &a, const Vec3 &b)
{
   float f = 1.0f / vec3_length(&p);
   Vec3 n = { p.x * f, p.y * f, p.z * f };
   Vec3 fa = { a.x - n.x * dot(a, n), a.y - n.y * dot(a, n), a.z - n.z * dot(a, n) };
   Vec3 fb = { b.x - n.x * dot(b, n), b.y - n.y * dot(b, n), b.z - n.z * dot(b, n) };
   return atan2f(dot(n, cross(fa, fb)), dot(fa, fb));
}

TEST_F(Steer, HeldKeyTurnsByTheRatePerStep)
{
   const struct { uint8_t keys; int sense; } CASES[] = {
      { STEER_LEFT,               1 },
      { STEER_RIGHT,             -1 },
      { STEER_LEFT | STEER_RIGHT, 0 },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE((int)c.keys);
      SetUp();
      ASSERT_NO_FATAL_FAILURE(steps(STRAIGHT_STEPS, 0));
      for (int i = 0; i < TURNING_STEPS; i++) {
         Vec3 before = heading();
         ASSERT_NO_FATAL_FAILURE(steps(1, c.keys));
         EXPECT_NEAR(turn_about(head(), before, heading()), c.sense * STEER_STEP_ANGLE, TURN_SLACK)
            << "step " << i;
         EXPECT_FALSE(world_->retarget);
      }
      EXPECT_TRUE(world_->follow_head);
   }
}

// About half a turn a second, at 50 steps a second.
TEST_F(Steer, RateIsAboutHalfATurnASecond)
{
   EXPECT_NEAR(STEER_STEP_ANGLE * 50.0f, (float)M_PI, 0.05f * (float)M_PI);
}

// The click's target is aimed at in the step after the click, as it is
// without a key; the key then turns on from that heading.
TEST_F(Steer, ClickDuringAHeldKeyTakesOver)
{
   ASSERT_NO_FATAL_FAILURE(steps(STRAIGHT_STEPS, STEER_LEFT));
   world_render(world_.get(), frame_.get());
   world_pick(world_.get(), FRAME_W / 2 + 40, FRAME_H / 2 + 30);
   ASSERT_TRUE(world_->retarget);
   Vec3 target = world_->target;
   Vec3 from = head();

   ASSERT_NO_FATAL_FAILURE(steps(1, STEER_LEFT));
   Vec3 towards = { target.x - from.x, target.y - from.y, target.z - from.z };
   EXPECT_NEAR(turn_about(from, towards, heading()), 0.0f, 1e-5f);
   EXPECT_EQ(world_->target.x, target.x);
   EXPECT_EQ(world_->target.y, target.y);
   EXPECT_EQ(world_->target.z, target.z);

   Vec3 before = heading();
   ASSERT_NO_FATAL_FAILURE(steps(1, STEER_LEFT));
   EXPECT_NEAR(turn_about(head(), before, heading()), STEER_STEP_ANGLE, TURN_SLACK);
}

TEST_F(Steer, TurnedTargetLiesAheadAndTurnsEitherWay)
{
   const Vec3 head = { 0.0f, 0.0f, PLANET_RADIUS_SURFACE };
   const Vec3 north = { 0.0f, 0.005f, 0.0f };
   const struct { float angle; Vec3 direction; } CASES[] = {
      { 0.0f,                 {  0.0f, 1.0f, 0.0f } },
      { (float)(M_PI / 2.0),  { -1.0f, 0.0f, 0.0f } },   // left of north, seen from +z
      { (float)(-M_PI / 2.0), {  1.0f, 0.0f, 0.0f } },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.angle);
      Vec3 target = { 9.0f, 9.0f, 9.0f };
      ASSERT_TRUE(steer_turned_target(&head, &north, c.angle, &target));
      EXPECT_NEAR(target.x - head.x, c.direction.x, 1e-6f);
      EXPECT_NEAR(target.y - head.y, c.direction.y, 1e-6f);
      EXPECT_NEAR(target.z - head.z, 0.0f, 1e-6f);
   }
   // Aimed straight down there is no course along the surface to turn.
   const Vec3 down = { 0.0f, 0.0f, -0.005f };
   Vec3 untouched = { 9.0f, 9.0f, 9.0f };
   EXPECT_FALSE(steer_turned_target(&head, &down, STEER_STEP_ANGLE, &untouched));
   EXPECT_EQ(untouched.x, 9.0f);
}

// The logic step as it was before the turning keys: every field it
// touched, in the same order.
int step_without_keys(World *world)
{
   if (world->turn_t < 1.0f)
      world->turn_t += world->turn_speed;
   particles_update(world->particles);
   int score = snake_step(&world->snake, &world->target, world->retarget, &world->events);
   if (score != -1) {
      world->events.bitten = true;
      return score;
   }
   world->retarget = false;
   if (!key[KEY_F11]) {
      world->f11_held = false;
   } else {
      if (!world->f11_held)
         world->wireframe = !world->wireframe;
      world->f11_held = true;
   }
   return -1;
}

void add_bytes(std::string *out, const void *p, size_t n)
{
   out->append((const char *)p, n);
}

// The bytes of everything a step may change.
void append_state(const World *world, std::string *out)
{
   const Snake *snake = &world->snake;
   const SnakeBody *body = &snake->body[0];
   add_bytes(out, &body->length, sizeof body->length);
   add_bytes(out, body->pos, sizeof(Vec3) * body->length);
   add_bytes(out, &snake->heading, sizeof snake->heading);
   add_bytes(out, &snake->score, sizeof snake->score);
   for (const Molecule &m : snake->molecules) {
      add_bytes(out, &m.kind, sizeof m.kind);
      add_bytes(out, &m.pos, sizeof m.pos);
   }
   add_bytes(out, world->particles->slots, sizeof world->particles->slots);
   add_bytes(out, &world->target, sizeof world->target);
   add_bytes(out, &world->rotation, sizeof world->rotation);
   add_bytes(out, &world->target_rotation, sizeof world->target_rotation);
   add_bytes(out, &world->turn_t, sizeof world->turn_t);
   add_bytes(out, &world->turn_speed, sizeof world->turn_speed);
   add_bytes(out, &world->yaw, sizeof world->yaw);
   add_bytes(out, &world->pitch, sizeof world->pitch);
   char flags[4] = { world->retarget, world->wireframe, world->f11_held, world->follow_head };
   add_bytes(out, flags, sizeof flags);
}

const int COMPARED_STEPS = 3000;
const int CLICK_EVERY = 150;
const int F11_STEP = 700;

// A seeded game with clicks at fixed places and one press of F11, played
// with the given step; the state after every step.
std::string play(BITMAP *frame, int (*step)(World *))
{
   srand(SEED);
   std::unique_ptr<World> world(new World);
   world_create(world.get(), LOD);
   std::string states;
   for (int i = 1; i <= COMPARED_STEPS; i++) {
      key[KEY_F11] = i == F11_STEP ? 1 : 0;
      world->steer_keys = 0;
      int result = step(world.get());
      append_state(world.get(), &states);
      if (result != -1)
         break;
      if (i % 4 != 0)
         continue;
      world_render(world.get(), frame);
      if (i % CLICK_EVERY == 0)
         world_pick(world.get(), FRAME_W / 2 + (i % 300 ? 90 : -70), FRAME_H / 2 + 50);
   }
   key[KEY_F11] = 0;
   return states;
}

TEST_F(Steer, NoKeyLeavesEveryStepByteForByteAsBefore)
{
   std::string now = play(frame_.get(), world_tick);
   std::string before = play(frame_.get(), step_without_keys);
   ASSERT_GT(now.size(), 0u);
   EXPECT_EQ(now.size(), before.size());
   EXPECT_TRUE(now == before) << "first difference at byte "
                              << std::mismatch(now.begin(), now.end(), before.begin(), before.end()).first -
                                    now.begin();
}

}  // namespace
