// The pick's far half: a face is passed over only when all three of its corners lie beyond the planet's centre.
#include <gtest/gtest.h>
#include <allegro.h>

#include "support.h"
#include "world/pick.h"
#include "world/world.h"

namespace {

const int FRAME_W = 640, FRAME_H = 480;

// The far-half rule by each corner: a face is passed over only when every
// corner lies beyond the planet's centre, 2 units away.
struct FarHalfCase {
   float z[3];
   bool picked;
};

const FarHalfCase FAR_HALF_CASES[] = {
   /* corners' z            picked */
   { { 2.0f, 2.0f, 2.0f },  true  },
   { { 2.0f, 2.5f, 2.5f },  true  },
   { { 2.5f, 2.0f, 2.5f },  true  },
   { { 2.5f, 2.5f, 2.0f },  true  },
   { { 1.5f, 2.5f, 2.5f },  true  },
   { { 2.5f, 2.5f, 2.5f },  false },
   { { 2.01f, 2.5f, 3.0f }, false },
};

class PickFarHalf : public ::testing::TestWithParam<FarHalfCase> {};

TEST_P(PickFarHalf, OnlyAFaceWhollyBeyondTheCentreIsPassedOver)
{
   const FarHalfCase &c = GetParam();
   ScratchDir dir;
   test_set_depth(16);
   World world;
   world_create(&world, 0);
   // One face left, covering the whole frame on screen.
   for (int k = 0; k < 3; k++)
      world.faces[0].v[k] = (int16_t)k;
   world.face_count = 1;
   world.view_vertices[0] = { 0.0f, 0.0f, c.z[0] };
   world.view_vertices[1] = { 2.0f * FRAME_W, 0.0f, c.z[1] };
   world.view_vertices[2] = { 0.0f, 2.0f * FRAME_H, c.z[2] };
   world.selection = create_bitmap_ex(16, FRAME_W, FRAME_H);
   world.events.picked = false;
   world_pick(&world, 100, 100);
   EXPECT_EQ(world.events.picked, c.picked)
      << c.z[0] << " " << c.z[1] << " " << c.z[2];
}

INSTANTIATE_TEST_SUITE_P(Corners, PickFarHalf, ::testing::ValuesIn(FAR_HALF_CASES));

}  // namespace
