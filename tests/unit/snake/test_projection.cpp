// Tests of the snake's projection: sprite sizes and depths, the eyes, the push order and the score line.
#include <gtest/gtest.h>
#include <allegro.h>

#include "snake/projection.h"
#include "snake/snake.h"
#include "world/draw_list.h"
#include "world/world.h"
#include "support.h"

namespace {

// Places snake segments and molecule labels at chosen depths, projects them into a small draw list
// and reads the items back in the order they were pushed. The fixture holds a World whose snake
// the tests change through references, and its camera moves nothing, so a position's z is the
// depth it is divided by. A test that projects more than once sets item_count back to 0 before
// each call. The score tests look instead at the pixels that the same call leaves in frame.
const int CAPACITY = 64;

// A World with a draw list and a snake whose pictures are tiny stand-ins;
// everything is made so that the World's own teardown releases it.
class ProjectionTest : public ::testing::Test {
protected:
   World world;
   Snake &snake = world.snake;
   SnakeBody &body = world.snake.body[0];
   MATRIX_f camera;
   BITMAP *frame = nullptr;

   void SetUp() override
   {
      test_set_depth(16);
      world.items = new DrawItem[CAPACITY]();
      world.item_capacity = CAPACITY;
      world.item_count = 0;
      for (BITMAP *&sprite : snake.sprites)
         sprite = create_bitmap(1, 1);
      for (Molecule &m : snake.molecules) {
         m.label = create_bitmap(8, 12);
         m.pos = Vec3{ 0, 0, 1.5f };
      }
      // Camera space is model space, so each test sets z directly.
      get_translation_matrix_f(&camera, 0, 0, 0);
      // With this viewport a point lands at 320 + 320 * x / z across and 240 + 240 * y / z down.
      set_projection_viewport(0, 0, 640, 480);
      frame = create_bitmap(8, 8);
   }

   void TearDown() override
   {
      destroy_bitmap(frame);
   }

   const DrawItem &item(int i) const
   {
      return world.items[i];
   }

   void project()
   {
      snake_project(&snake, frame, &camera, &world);
   }
};

TEST_F(ProjectionTest, SegmentSpriteDepthAndEyesFollowTheHeadsDepth)
{
   // The rows follow index = 32 - (int)(31 / z), depth = (int)(256 * z) and eye shift = (int)(8 /
   // z). At z 1.25 that gives 32 - 24 = 8, 320 and 6. The segment is pushed only below z 2, but
   // the eyes come at every depth listed.
   struct Case { float z; bool pushed; int index; int depth; int eye_shift; };
   const Case cases[] = {
      //  z       pushed  index  depth  eye shift
      { 0.975f,  true,    1,    249,    8 },
      { 1.0f,    true,    1,    256,    8 },
      { 1.25f,   true,    8,    320,    6 },
      { 1.5f,    true,   12,    384,    5 },
      { 1.99f,   true,   17,    509,    4 },
      { 2.0f,    false,  17,    512,    4 },
      { 2.5f,    false,  20,    640,    3 },
      { 3.025f,  false,  22,    774,    2 },
   };
   for (const Case &c : cases) {
      world.item_count = 0;
      body.length = 1;
      // Multiplying by z cancels the division, so the head keeps one screen point at every depth.
      // The uneven factors hold it off whole pixels, where a rounding error could tip the
      // truncation.
      body.pos[0] = Vec3{ 0.2503f * c.z, -0.4997f * c.z, c.z };   // about (400.1, 120.1)
      project();

      int first_eye = 0;
      if (c.pushed) {
         first_eye = 1;
         EXPECT_EQ(item(0).kind, ITEM_GLOW) << c.z;
         EXPECT_EQ(item(0).sprite.bitmap, snake.sprites[c.index]) << c.z;
         EXPECT_EQ(item(0).depth, c.depth) << c.z;
         EXPECT_EQ(item(0).sprite.x, 400) << c.z;
         EXPECT_EQ(item(0).sprite.y, 120) << c.z;
      }
      ASSERT_EQ(world.item_count, first_eye + 2 + MOLECULE_COUNT) << c.z;
      const DrawItem &left = item(first_eye), &right = item(first_eye + 1);
      EXPECT_EQ(left.kind, ITEM_SPRITE);
      EXPECT_EQ(left.sprite.bitmap, snake.sprites[SNAKE_EYE_SPRITE]);
      EXPECT_EQ(left.sprite.x, 400 - c.eye_shift) << c.z;
      EXPECT_EQ(right.sprite.x, 400 + c.eye_shift) << c.z;
      EXPECT_EQ(left.sprite.y, 120);
      EXPECT_EQ(right.sprite.y, 120);
      // One less than the head's depth puts the eyes just nearer to the viewer, even where the
      // head's own sprite is left out.
      EXPECT_EQ(left.depth, c.depth - 1) << c.z;
      EXPECT_EQ(right.depth, c.depth - 1) << c.z;
   }
}

TEST_F(ProjectionTest, SpriteIndexIsHeldToTheBodySprites)
{
   // At z 0.5 the index would be 32 - 62 = -30, outside the array, so it must be held at 0.
   struct Case { float z; int index; };
   const Case cases[] = {
      //  z       index
      { 0.5f,     0 },   // 31 / z = 62 would be below the largest sprite
      { 0.96875f, 0 },   // exactly 32 pixels
      { 0.99f,    1 },
   };
   for (const Case &c : cases) {
      world.item_count = 0;
      body.length = 1;
      body.pos[0] = Vec3{ 0, 0, c.z };
      project();
      EXPECT_EQ(item(0).sprite.bitmap, snake.sprites[c.index]) << c.z;
   }
}

TEST_F(ProjectionTest, ScreenPositionsTruncateTowardZero)
{
   // The negative row tells truncation from rounding down: -163.2 becomes -163, where floor would
   // give -164.
   struct Case { Vec3 p; int x, y; };
   const Case cases[] = {
      // camera point                  x      y
      { {  0.3f,   0.2f,  1.25f },   396,   278 },   // 396.8, 278.4
      { { -1.51f, -1.01f, 1.0f  },  -163,    -2 },   // -163.2, -2.4
      { {  0.0f,   0.0f,  1.5f  },   320,   240 },
   };
   for (const Case &c : cases) {
      world.item_count = 0;
      body.length = 1;
      body.pos[0] = c.p;
      project();
      EXPECT_EQ(item(0).sprite.x, c.x) << c.p.x;
      EXPECT_EQ(item(0).sprite.y, c.y) << c.p.y;
   }
}

TEST_F(ProjectionTest, PushOrderIsTailToHeadThenEyesThenLabels)
{
   body.length = 5;
   for (int i = 0; i < 5; i++)
      body.pos[i] = Vec3{ 0.1f * i, 0, 1.0f + 0.125f * i };   // head nearest
   for (int k = 0; k < MOLECULE_COUNT; k++)
      snake.molecules[k].pos = Vec3{ 0, 0, 1.25f + 0.1875f * k };   // up to 2.9375

   project();

   ASSERT_EQ(world.item_count, 5 + 2 + MOLECULE_COUNT);
   for (int n = 0; n < 5; n++) {
      const int i = 4 - n;
      EXPECT_EQ(item(n).kind, ITEM_GLOW) << n;
      // Steps of 0.125 are exact in binary, so the depths are whole numbers: the tail at z 1.5
      // comes first with 384, the head fifth with 256.
      EXPECT_EQ(item(n).depth, (int)(256 * (1.0f + 0.125f * i))) << n;
   }
   EXPECT_EQ(item(5).sprite.x, 320 - 8);
   EXPECT_EQ(item(6).sprite.x, 320 + 8);
   for (int k = 0; k < MOLECULE_COUNT; k++) {
      const DrawItem &label = item(7 + k);
      EXPECT_EQ(label.kind, ITEM_SPRITE) << k;
      EXPECT_EQ(label.sprite.bitmap, snake.molecules[k].label) << k;
      // Labels on the far half are pushed as well.
      EXPECT_EQ(label.depth, (int)(256 * (1.25f + 0.1875f * k))) << k;
   }
}

TEST_F(ProjectionTest, OnlySegmentsOnTheNearHalfInFrontOfTheViewerArePushed)
{
   body.length = 5;
   // Segment 1 lies exactly on the limit of 2 and is left out, as are segment 2 behind the viewer
   // and segment 4 at 2.75.
   const float z[] = { 1.25f, 2.0f, -0.5f, 1.75f, 2.75f };
   for (int i = 0; i < 5; i++)
      body.pos[i] = Vec3{ 0, 0, z[i] };

   project();

   ASSERT_EQ(world.item_count, 2 + 2 + MOLECULE_COUNT);
   EXPECT_EQ(item(0).depth, 448);   // segment 3
   EXPECT_EQ(item(1).depth, 320);   // the head
   EXPECT_EQ(item(2).depth, 319);
   EXPECT_EQ(item(3).depth, 319);
}

TEST_F(ProjectionTest, EmptyBodyGetsNeitherSegmentsNorEyes)
{
   body.length = 0;
   project();
   ASSERT_EQ(world.item_count, MOLECULE_COUNT);
   EXPECT_EQ(item(0).sprite.bitmap, snake.molecules[0].label);
}

class ScoreLineTest : public ProjectionTest, public ::testing::WithParamInterface<int> {};

TEST_P(ScoreLineTest, ScoreIsPrintedWhiteOnBlackCentredAtTheTop)
{
   test_set_depth(GetParam());
   // SetUp made this bitmap 16 bits deep, so it is replaced by one in the tested depth, which
   // TearDown then releases.
   destroy_bitmap(frame);
   frame = create_bitmap(80, 12);
   BITMAP *expected = create_bitmap(80, 12);
   ASSERT_NE(expected, nullptr);
   const int blue = makecol(0, 0, 255);
   clear_to_color(frame, blue);
   clear_to_color(expected, blue);
   // Centred on SCREEN_W / 2 - 1 (-1 with no screen): "score: 42" is 72
   // pixels wide, so it starts at -37.
   ASSERT_EQ(SCREEN_W, 0);
   textout_ex(expected, font, "score: 42", -37, 0, makecol(255, 255, 255), 0);
   body.length = 1;
   body.pos[0] = Vec3{ 0, 0, 1.5f };
   snake.score = 42;
   // Any value but 0 would do here; it lets the check after the call show that the call set the
   // mode.
   _textmode = -1;

   project();

   EXPECT_EQ(_textmode, 0);
   int differing = 0;
   for (int y = 0; y < 12; y++)
      for (int x = 0; x < 80; x++)
         differing += getpixel(frame, x, y) != getpixel(expected, x, y);
   EXPECT_EQ(differing, 0);
   // The text ends before x = -37 + 72 = 35 and is 8 pixels high, so this point and (0, 8) lie
   // outside its black box and keep the background.
   EXPECT_EQ(getpixel(frame, 40, 0), blue);
   EXPECT_EQ(getpixel(frame, 0, 8), blue);
   destroy_bitmap(expected);
   test_set_depth(16);
}

INSTANTIATE_TEST_SUITE_P(Depths, ScoreLineTest, ::testing::ValuesIn(GAME_DEPTHS));

}  // namespace
