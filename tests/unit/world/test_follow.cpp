// The view's follow: when it starts a turn, how fast, and that it finds a head on the far side.
#include <math.h>
#include <stdlib.h>

#include <memory>

#include <gtest/gtest.h>
#include <allegro.h>

#include "render/frame.h"
#include "world/follow.h"
#include "world/pick.h"
#include "world/steer.h"
#include "world/world.h"

#include "support.h"

namespace {

const int LOD = 3;
const int FRAME_W = 640, FRAME_H = 480;
const float DEGREE = (float)(M_PI / 180.0);

// The head is seen while it lies on the near side of the rim, which the
// camera 2 units away sees at 60 degrees from the front.
const float RIM_DEGREES = 60.0f;

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

class Follow : public ::testing::Test {
protected:
   void SetUp() override
   {
      test_set_depth(16);
      key[KEY_F11] = 0;
      srand(9);
      world_.reset(new World);
      world_create(world_.get(), LOD);
   }

   // The head degrees from the front of the settled identity view, the
   // heading along the circle of that angle so a step keeps it there.
   void place_head(float degrees)
   {
      float a = degrees * DEGREE;
      Vec3 *head = &world_->snake.body[0].pos[0];
      *head = Vec3{ PLANET_RADIUS_SURFACE * sinf(a), 0.0f, -PLANET_RADIUS_SURFACE * cosf(a) };
      world_->snake.heading = Vec3{ 0.0f, 0.005f, 0.0f };
   }

   bool turn_started() const { return world_->turn_t == 0.0f; }

   ScratchDir scratch_;
   std::unique_ptr<World> world_;
};

TEST_F(Follow, BeginsPastTwentyDegreesAndNotBefore)
{
   const struct { float degrees; bool follow_head; bool turns; } CASES[] = {
      { 19.5f,  true,  false },
      { 20.5f,  true,  true  },
      { 90.0f,  true,  true  },
      { 170.0f, true,  true  },
      { 90.0f,  false, false },   // a game played with the mouse alone
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.degrees);
      SetUp();
      world_->follow_head = c.follow_head;
      place_head(c.degrees);
      EXPECT_NEAR(follow_head_angle(world_.get()), c.degrees * DEGREE, 1e-4f);
      follow_apply(world_.get());
      EXPECT_EQ(turn_started(), c.turns);
      if (!c.turns) {
         EXPECT_EQ(world_->turn_t, 99.0f);
         continue;
      }
      // The turn ends with the head at the front.
      const Vec3 &head = world_->snake.body[0].pos[0];
      Vec3 seen;
      apply_quat(&world_->target_rotation, head.x, head.y, head.z, &seen.x, &seen.y, &seen.z);
      EXPECT_NEAR(seen.x, 0.0f, 1e-5f);
      EXPECT_NEAR(seen.y, 0.0f, 1e-5f);
      EXPECT_NEAR(seen.z, -PLANET_RADIUS_SURFACE, 1e-5f);
      // The snake's own course is not touched.
      EXPECT_EQ(world_->target.z, -1.0f);
   }
}

// Through the step: the same bound, with the keys' flag raised by a key.
TEST_F(Follow, TheStepFollowsOnlyOnceAKeyHasBeenUsed)
{
   place_head(45.0f);
   world_->retarget = false;
   ASSERT_EQ(world_tick(world_.get()), -1);
   EXPECT_FALSE(world_->follow_head);
   EXPECT_EQ(world_->turn_t, 99.0f);

   world_->steer_keys = STEER_LEFT | STEER_RIGHT;   // held together: no turn
   ASSERT_EQ(world_tick(world_.get()), -1);
   EXPECT_TRUE(world_->follow_head);
   EXPECT_EQ(world_->turn_t, 0.0f);
}

// A pick where the point 30 degrees out shows in a 640-pixel frame turns
// as fast as the follow of a head 30 degrees out.
TEST_F(Follow, TurnsAsFastAsAPickThatFarFromTheMiddle)
{
   Bitmap frame(create_bitmap(FRAME_W, FRAME_H));
   world_render(world_.get(), frame.get());
   float a = 30.0f * DEGREE;
   float sx, sy;
   persp_project_f(sinf(a), 0.0f, 2.0f - cosf(a), &sx, &sy);
   world_pick(world_.get(), (int)(sx + 0.5f), FRAME_H / 2);
   float pick_speed = world_->turn_speed;

   SetUp();
   world_->follow_head = true;
   place_head(30.0f);
   follow_apply(world_.get());
   EXPECT_NEAR(world_->turn_speed, pick_speed, 0.01f * pick_speed);
   EXPECT_FLOAT_EQ(world_->turn_speed, 2.0f / follow_pick_distance(a));

   // Beyond the rim no pick reaches: such a head turns as fast as the rim.
   EXPECT_EQ(follow_pick_distance(120.0f * DEGREE), follow_pick_distance(RIM_DEGREES * DEGREE));
   EXPECT_GT(follow_pick_distance(RIM_DEGREES * DEGREE), follow_pick_distance(a));
}

// A new game's head starts on the far side, hidden. One step of a key
// brings it round to the front and then keeps it in sight lap after lap.
TEST_F(Follow, BringsAHeadOnTheFarSideIntoSightAndKeepsIt)
{
   ASSERT_EQ(world_tick(world_.get()), -1);
   ASSERT_GT(follow_head_angle(world_.get()), 170.0f * DEGREE);
   world_->steer_keys = STEER_LEFT;
   ASSERT_EQ(world_tick(world_.get()), -1);
   world_->steer_keys = 0;

   // Seen from the rim inwards within three seconds; from when it first
   // comes within the follow's bound and a little, it stays there.
   const int IN_SIGHT_WITHIN = 150;
   const float NEAR_DEGREES = FOLLOW_MAX_DEGREES + 5.0f;
   const int LAP = 1400;   // 6.4 units at 0.005 a step, with room
   int first_seen = -1, first_near = -1;
   float widest = 0.0f;
   for (int step = 1; step <= IN_SIGHT_WITHIN + LAP; step++) {
      ASSERT_EQ(world_tick(world_.get()), -1);
      float angle = follow_head_angle(world_.get()) / DEGREE;
      if (first_seen < 0 && angle < RIM_DEGREES)
         first_seen = step;
      if (first_near < 0 && angle < NEAR_DEGREES)
         first_near = step;
      if (first_near >= 0 && angle > widest)
         widest = angle;
   }
   std::cout << "head in sight after " << first_seen << " steps, within " << NEAR_DEGREES
             << " degrees after " << first_near << "; then at most " << widest
             << " degrees from the front\n";
   EXPECT_GT(first_seen, 0);
   EXPECT_LE(first_seen, IN_SIGHT_WITHIN);
   EXPECT_GT(first_near, 0);
   EXPECT_LT(widest, NEAR_DEGREES);
}

}  // namespace
