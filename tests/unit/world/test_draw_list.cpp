// Tests of the draw list: edge ends and greys, face depths, sprite kinds, full lists and the order.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "world/draw_list.h"
#include "world/world.h"
#include "support.h"

namespace {

const int VERTICES = 8;
const int CAPACITY = 16;

// A World holding only what the draw list reads and writes. The arrays are
// made with new[] so that the World's own teardown releases them.
class DrawListTest : public ::testing::Test {
protected:
   World world;

   void SetUp() override
   {
      world.vertex_count = VERTICES;
      world.view_vertices = new Vec3[VERTICES]();
      world.items = new DrawItem[CAPACITY]();
      world.item_capacity = CAPACITY;
      world.item_count = 0;
   }

   void place(int vertex, float x, float y, float z)
   {
      world.view_vertices[vertex] = Vec3{ x, y, z };
   }

   // What the frame renderer does before every frame.
   void start_frame()
   {
      world.item_count = 0;
   }
};

TEST_F(DrawListTest, EdgeRunsFromItsLowerVertexWhicheverWayItIsOffered)
{
   place(2, 10.7f, -3.7f, 1.0f);
   place(5, -20.2f, 40.9f, 1.0f);

   draw_list_push_edge(&world, 5, 2);
   draw_list_push_edge(&world, 2, 5);
   ASSERT_EQ(world.item_count, 2);
   for (int i = 0; i < 2; i++) {
      const DrawItem &item = world.items[i];
      EXPECT_EQ(item.kind, ITEM_EDGE);
      // The lower vertex comes first; screen positions truncate toward zero.
      EXPECT_EQ(item.v[0], 10) << i;
      EXPECT_EQ(item.v[1], -3) << i;
      EXPECT_EQ(item.v[2], -20) << i;
      EXPECT_EQ(item.v[3], 40) << i;
   }
}

TEST_F(DrawListTest, EdgeDepthTruncatesEachEndThenHalvesTheSum)
{
   struct Case { float z_lo, z_hi; int depth; };
   const Case cases[] = {
      // z_lo      z_hi      depth
      { 1.5f,      1.51f,    385 },   // 384 + 386 = 770
      { 1.0039f,   1.0039f,  256 },   // 256.99 truncates to 256 at each end
      { 1.0f,      1.00390625f, 256 },   // 256 + 257 = 513, halved down
   };
   for (const Case &c : cases) {
      start_frame();
      place(0, 0, 0, c.z_lo);
      place(1, 0, 0, c.z_hi);
      draw_list_push_edge(&world, 0, 1);
      ASSERT_EQ(world.item_count, 1) << c.z_lo << " " << c.z_hi;
      EXPECT_EQ(world.items[0].depth, c.depth) << c.z_lo << " " << c.z_hi;
   }
}

class EdgeGreyTest : public DrawListTest, public ::testing::WithParamInterface<int> {};

TEST_P(EdgeGreyTest, GreyFadesWithDepthAndTheFarthestAreDropped)
{
   test_set_depth(GetParam());
   struct Case { int depth; int grey; };   // grey 0: not added
   const Case cases[] = {
      // depth  grey
      {  200,   255 },   // nearer than z = 1 is held at white
      {  256,   255 },
      {  512,   170 },
      {  768,    85 },
      { 1023,     1 },
      { 1024,     0 },
      { 1200,     0 },
   };
   for (const Case &c : cases) {
      start_frame();
      float z = c.depth / 256.0f;
      place(3, 1, 1, z);
      place(6, 2, 2, z);
      draw_list_push_edge(&world, 6, 3);
      if (c.grey == 0) {
         EXPECT_EQ(world.item_count, 0) << c.depth;
         continue;
      }
      ASSERT_EQ(world.item_count, 1) << c.depth;
      EXPECT_EQ(world.items[0].depth, c.depth);
      EXPECT_EQ(world.items[0].colour, makecol(c.grey, c.grey, c.grey)) << c.depth;
   }
   test_set_depth(16);
}

INSTANTIATE_TEST_SUITE_P(Depths, EdgeGreyTest, ::testing::ValuesIn(GAME_DEPTHS));

TEST_F(DrawListTest, FaceTakesTheMeanOfItsTruncatedDepthsAndTheCallersColour)
{
   place(1, 0, 0, 1.5f);
   place(4, 0, 0, 1.5f);
   place(7, 0, 0, 1.51f);
   world.items[0].v[3] = 1234;
   const int16_t face[3] = { 7, 1, 4 };

   draw_list_push_face(&world, face, 43);

   ASSERT_EQ(world.item_count, 1);
   const DrawItem &item = world.items[0];
   EXPECT_EQ(item.kind, ITEM_FACE);
   EXPECT_EQ(item.depth, 384);   // (386 + 384 + 384) / 3
   EXPECT_EQ(item.v[0], 7);
   EXPECT_EQ(item.v[1], 1);
   EXPECT_EQ(item.v[2], 4);
   EXPECT_EQ(item.v[3], 1234);
   EXPECT_EQ(item.colour, 43);
}

TEST_F(DrawListTest, SpriteKindFollowsBlendAndColourIsLeftAlone)
{
   BITMAP *sprite = create_bitmap(4, 4);
   ASSERT_NE(sprite, nullptr);
   struct Case { int blend; int kind; };
   const Case cases[] = {
      // blend  kind
      {  -1,    ITEM_SPRITE },
      { 255,    ITEM_GLOW },
      {   0,    ITEM_GLOW },
   };
   int n = 0;
   for (const Case &c : cases) {
      world.items[n].colour = 777;
      draw_list_push_sprite(&world, sprite, -12 + n, 300 + n, 500 + n, c.blend);
      ASSERT_EQ(world.item_count, n + 1);
      const DrawItem &item = world.items[n];
      EXPECT_EQ(item.kind, c.kind) << c.blend;
      EXPECT_EQ(item.depth, 500 + n);
      EXPECT_EQ(item.sprite.bitmap, sprite);
      EXPECT_EQ(item.sprite.x, -12 + n);
      EXPECT_EQ(item.sprite.y, 300 + n);
      EXPECT_EQ(item.colour, 777);
      n++;
   }
   destroy_bitmap(sprite);
}

TEST_F(DrawListTest, FullListTakesNothingAndMarksNoEdge)
{
   place(0, 1, 1, 1.0f);
   place(1, 2, 2, 1.0f);
   place(2, 3, 3, 1.0f);
   DrawItem sentinel;
   memset(&sentinel, 0x5a, sizeof sentinel);
   for (int i = 0; i < CAPACITY; i++)
      world.items[i] = sentinel;
   world.item_count = CAPACITY;
   const int16_t face[3] = { 0, 1, 2 };

   draw_list_push_edge(&world, 0, 1);
   draw_list_push_face(&world, face, 9);
   draw_list_push_sprite(&world, nullptr, 1, 2, 3, -1);
   draw_list_push_sprite(&world, nullptr, 1, 2, 3, 255);

   EXPECT_EQ(world.item_count, CAPACITY);
   for (int i = 0; i < CAPACITY; i++)
      EXPECT_EQ(memcmp(&world.items[i], &sentinel, sizeof sentinel), 0) << i;

   // Once there is room again the edge goes in.
   world.item_count = CAPACITY - 1;
   draw_list_push_edge(&world, 1, 0);
   EXPECT_EQ(world.item_count, CAPACITY);
   EXPECT_EQ(world.items[CAPACITY - 1].kind, ITEM_EDGE);
}

TEST_F(DrawListTest, SortPutsTheFarthestFirst)
{
   const int depths[] = { 300, 700, 500, 249, 775 };
   for (int d : depths)
      draw_list_push_sprite(&world, nullptr, 0, 0, d, -1);

   qsort(world.items, world.item_count, sizeof(DrawItem), draw_item_compare);

   const int expected[] = { 775, 700, 500, 300, 249 };
   for (int i = 0; i < 5; i++)
      EXPECT_EQ(world.items[i].depth, expected[i]) << i;
   EXPECT_GT(draw_item_compare(&world.items[4], &world.items[0]), 0);
   EXPECT_LT(draw_item_compare(&world.items[0], &world.items[4]), 0);
   EXPECT_EQ(draw_item_compare(&world.items[2], &world.items[2]), 0);
}

// The frame's own sort must give what a stable sort with the comparator
// gives: farthest first, ties in push order. The x field records the push
// order; depths run over the range met in play and past it (the fallback).
TEST(DrawListSort, MatchesAStableSortWithTheComparator)
{
   struct Case { int low, high, count; };
   const Case CASES[] = {
      /* low     high   count */
      { 249,     775,   10000 },   // a full frame, many ties
      { 0,       2047,  3000 },
      { 500,     503,   50 },      // almost every item ties
      { -5,      3000,  500 },     // outside the counted range: qsort
      { 0,       0,     0 },
   };
   srand(12345);
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.high);
      World world;
      world.items = new DrawItem[DRAW_LIST_CAPACITY]();
      world.item_capacity = DRAW_LIST_CAPACITY;
      world.item_count = 0;
      for (int i = 0; i < c.count; i++)
         draw_list_push_sprite(&world, nullptr, i, 0,
                               c.low + rand() % (c.high - c.low + 1), 255);
      std::vector<DrawItem> want(world.items, world.items + world.item_count);
      std::stable_sort(want.begin(), want.end(), [](const DrawItem &a, const DrawItem &b) {
         return draw_item_compare(&a, &b) < 0;
      });

      draw_list_sort(&world);

      for (int i = 0; i < c.count; i++) {
         ASSERT_EQ(world.items[i].depth, want[i].depth) << i;
         if (c.low >= 0) {   // qsort keeps no order among ties
            ASSERT_EQ(world.items[i].sprite.x, want[i].sprite.x) << i;
         }
      }
   }
}

// The depths the counting sort places in push order: those it has a count
// for, 0 to 2047; anything else goes to qsort, which may not.
TEST(DrawListOrder, DepthsKeptInPushOrderAreTheCountingSortsRange)
{
   struct Case { int32_t depth; bool kept; };
   const Case CASES[] = {
      // depth       kept
      { INT32_MIN,   false },
      { -1,          false },
      { 0,           true  },
      { 249,         true  },
      { 2047,        true  },
      { 2048,        false },
      { INT32_MAX,   false },
   };
   for (const Case &c : CASES)
      EXPECT_EQ(draw_list_depth_keeps_order(c.depth), c.kept) << c.depth;
}

}  // namespace
