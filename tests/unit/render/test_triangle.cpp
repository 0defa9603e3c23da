// Triangle filler tests: pixel for pixel what the library's triangle() paints, alone and in whole frames and picks.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "render/frame.h"
#include "render/triangle.h"
#include "world/draw_list.h"
#include "world/pick.h"
#include "world/world.h"

#include "support.h"

namespace {

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

// Every depth the filler takes itself; 8 bits is not a game depth but the
// filler serves it like the others.
const int FILL_DEPTHS[] = { 8, 15, 16, 24, 32 };

// Small bitmaps keep the many cases quick; the corners reach well past
// them so that every kind of clipping is met.
const int CANVAS_W = 61, CANVAS_H = 47;

// The first row where a and b differ, or -1: rows are compared as bytes,
// so a stray write of any depth shows.
int first_differing_row(BITMAP *a, BITMAP *b)
{
   int bytes = a->w * ((bitmap_color_depth(a) + 7) / 8);
   for (int y = 0; y < a->h; y++)
      if (memcmp(a->line[y], b->line[y], (size_t)bytes) != 0)
         return y;
   return -1;
}

// Fills both with the same noise, so that a pixel left out shows as well
// as a pixel painted too many.
void fill_noise(BITMAP *a, BITMAP *b, std::mt19937 *rng)
{
   int bytes = a->w * ((bitmap_color_depth(a) + 7) / 8);
   for (int y = 0; y < a->h; y++)
      for (int i = 0; i < bytes; i++)
         a->line[y][i] = b->line[y][i] = (unsigned char)(*rng)();
}

// Kinds of triangle, each a different way for edge rules to go wrong.
enum Shape { SMALL, HUGE_SHAPE, THIN, FLAT, POINT_LIKE, SHAPE_COUNT };

struct Corners {
   int p[6];
};

Corners random_corners(Shape shape, std::mt19937 *rng)
{
   auto in = [rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };
   Corners c;
   switch (shape) {
      case SMALL:
         for (int k = 0; k < 6; k += 2) {
            c.p[k] = in(-10, CANVAS_W + 10);
            c.p[k + 1] = in(-10, CANVAS_H + 10);
         }
         break;
      case HUGE_SHAPE:
         for (int k = 0; k < 6; k++)
            c.p[k] = in(-32000, 32000);
         break;
      case THIN: {
         int x = in(-5, CANVAS_W + 5), y = in(-5, CANVAS_H + 5);
         int dx = in(-80, 80), dy = in(-80, 80);
         c = { { x, y, x + dx, y + dy, x + dx + in(-1, 1), y + dy + in(-1, 1) } };
         break;
      }
      case FLAT: {
         // Two corners on one row, or all three on one line.
         int y = in(-2, CANVAS_H + 2);
         c = { { in(-20, CANVAS_W + 20), y, in(-20, CANVAS_W + 20), y,
                 in(-20, CANVAS_W + 20), in(0, 1) ? y : in(-20, CANVAS_H + 20) } };
         break;
      }
      default: {
         int x = in(-2, CANVAS_W + 2), y = in(-2, CANVAS_H + 2);
         c = { { x, y, x + in(0, 1), y, x, y + in(0, 1) } };
         break;
      }
   }
   return c;
}

class TriangleFill : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override { test_set_depth(GetParam()); }
};

// Thousands of triangles of every shape, under a clipping rectangle that
// changes with every one, each painted by both onto the same noise.
TEST_P(TriangleFill, PaintsWhatTheLibraryPaints)
{
   const int TRIANGLES_PER_SHAPE = 1500;
   std::mt19937 rng(1234u + (unsigned)GetParam());
   Bitmap ours(create_bitmap(CANVAS_W, CANVAS_H)), theirs(create_bitmap(CANVAS_W, CANVAS_H));
   auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
   for (int shape = 0; shape < SHAPE_COUNT; shape++)
      for (int n = 0; n < TRIANGLES_PER_SHAPE; n++) {
         Corners c = random_corners((Shape)shape, &rng);
         int colour = (int)rng();
         int cx = in(0, CANVAS_W - 1), cy = in(0, CANVAS_H - 1);
         int cw = n % 4 == 0 ? CANVAS_W : in(0, CANVAS_W), ch = n % 4 == 0 ? CANVAS_H : in(0, CANVAS_H);
         if (n % 4 == 0)
            cx = cy = 0;
         fill_noise(ours.get(), theirs.get(), &rng);
         set_clip_rect(ours.get(), cx, cy, cx + cw - 1, cy + ch - 1);
         set_clip_rect(theirs.get(), cx, cy, cx + cw - 1, cy + ch - 1);
         triangle(theirs.get(), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], colour);
         triangle_fill(ours.get(), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], colour);
         ASSERT_EQ(first_differing_row(ours.get(), theirs.get()), -1)
            << "shape " << shape << " corners (" << c.p[0] << "," << c.p[1] << ") (" << c.p[2]
            << "," << c.p[3] << ") (" << c.p[4] << "," << c.p[5] << ") clip " << cx << "," << cy
            << " " << cw << "x" << ch;
      }
}

// Corners more than 2048 pixels from the origin, where the filler's quick
// rows give way to its general ones and the edge sums come near their
// wrap: one corner over the canvas or just off it, the others far out on
// either side, or just either side of 2048.
Corners far_corners(std::mt19937 *rng)
{
   auto in = [rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*rng); };
   auto side = [&in]() { return in(0, 1) ? 1 : -1; };
   auto far = [&]() { return side() * in(2049, 40000); };
   auto near_limit = [&]() { return side() * in(2046, 2050); };
   int x = in(-5, CANVAS_W + 5), y = in(-5, CANVAS_H + 5);
   switch (in(0, 2)) {
      case 0:
         return { { x, y, far(), far(), far(), far() } };
      case 1:
         return { { x, y, in(-5, CANVAS_W + 5), far(), far(), in(-5, CANVAS_H + 5) } };
      default:
         return { { x, y, near_limit(), in(-5, CANVAS_H + 5), in(-5, CANVAS_W + 5), near_limit() } };
   }
}

TEST_P(TriangleFill, PaintsWhatTheLibraryPaintsWithCornersFarFromTheOrigin)
{
   const int TRIANGLES = 4000;
   std::mt19937 rng(2048u + (unsigned)GetParam());
   Bitmap ours(create_bitmap(CANVAS_W, CANVAS_H)), theirs(create_bitmap(CANVAS_W, CANVAS_H));
   Bitmap before(create_bitmap(CANVAS_W, CANVAS_H));
   int painted = 0;
   for (int n = 0; n < TRIANGLES; n++) {
      Corners c = far_corners(&rng);
      int colour = (int)rng();
      fill_noise(ours.get(), theirs.get(), &rng);
      blit(theirs.get(), before.get(), 0, 0, 0, 0, CANVAS_W, CANVAS_H);
      triangle(theirs.get(), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], colour);
      triangle_fill(ours.get(), c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], colour);
      ASSERT_EQ(first_differing_row(ours.get(), theirs.get()), -1)
         << "corners (" << c.p[0] << "," << c.p[1] << ") (" << c.p[2] << "," << c.p[3] << ") ("
         << c.p[4] << "," << c.p[5] << ")";
      painted += first_differing_row(before.get(), theirs.get()) != -1;
   }
   // Most of them reach the canvas: the comparison is not of empty rows.
   EXPECT_GT(painted, TRIANGLES / 4);
}

// Edges that wait for the same top row: a flat top (two corners and a
// flat edge on it), an apex (two edges from one corner), a flat bottom,
// all three corners on one row, each in all six orders of its corners,
// at several places across the canvas and its edges.
TEST_P(TriangleFill, PaintsWhatTheLibraryPaintsWhereEdgesShareTheirTopRow)
{
   const Corners SHAPES[] = {
      //  x0   y0   x1   y1   x2   y2
      { {  0,   0,  20,   0,  10,  15 } },   // flat top
      { {  0,   0,   1,   0,  30,  40 } },   // flat top, one pixel wide
      { {  0,   0,  25,   0, -12,   9 } },   // flat top, third corner to the left
      { { 10,   0,   0,  15,  20,  15 } },   // apex, flat bottom
      { { 10,   0,   0,  30,  11,  12 } },   // apex, both edges to one side
      { { 10,   0,  10,  20,  25,   5 } },   // apex with an upright edge
      { {  0,   5,  12,   5,  30,   5 } },   // three corners on one row
      { {  7,   7,   7,   7,  19,  30 } },   // two corners in one place
   };
   const int PERMUTATIONS[6][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 },
                                    { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
   const int OFFSETS[][2] = { { 5, 5 }, { -8, 20 }, { 40, -3 }, { 20, 30 } };
   Bitmap ours(create_bitmap(CANVAS_W, CANVAS_H)), theirs(create_bitmap(CANVAS_W, CANVAS_H));
   std::mt19937 rng(7u);
   for (const Corners &shape : SHAPES)
      for (const auto &order : PERMUTATIONS)
         for (const auto &at : OFFSETS) {
            int p[6];
            for (int k = 0; k < 3; k++) {
               p[k * 2] = shape.p[order[k] * 2] + at[0];
               p[k * 2 + 1] = shape.p[order[k] * 2 + 1] + at[1];
            }
            fill_noise(ours.get(), theirs.get(), &rng);
            triangle(theirs.get(), p[0], p[1], p[2], p[3], p[4], p[5], 0x5555);
            triangle_fill(ours.get(), p[0], p[1], p[2], p[3], p[4], p[5], 0x5555);
            ASSERT_EQ(first_differing_row(ours.get(), theirs.get()), -1)
               << "corners (" << p[0] << "," << p[1] << ") (" << p[2] << "," << p[3] << ") ("
               << p[4] << "," << p[5] << ")";
         }
}

// Shapes whose rows take each of the filler's own ways, each in all six
// orders of its corners, slid across a clipping rectangle's left and right
// columns a column at a time (where the rows between the corners go from
// clipped to unclipped), and under a one-row rectangle at each of its rows
// (as the pick paints).
TEST_P(TriangleFill, PaintsWhatTheLibraryPaintsForEachShapeAtTheClippingColumns)
{
   const Corners SHAPES[] = {
      //  x0   y0   x1   y1   x2   y2
      { {  0,   0,  14,   0,   6,  11 } },   // flat top
      { {  7,   0,   0,  12,  16,  12 } },   // flat bottom
      { {  9,   0,   0,   6,  12,  14 } },   // middle corner on the left
      { {  3,   0,  15,   5,   0,  13 } },   // middle corner on the right
      { {  0,   0,   0,  14,  10,   9 } },   // upright long edge
      { {  0,   0,  19,   2,   5,   3 } },   // shallow edges, few rows
      { {  0,   0,  18,   1,   9,   2 } },   // one row between the corners
      { {  0,   0,   1,  13,   2,  14 } },   // sliver
      { { 17,   0,   0,   1,  16,   1 } },   // shallow flat bottom
   };
   const int PERMUTATIONS[6][3] = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 },
                                    { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
   const int CLIP_X = 12, CLIP_Y = 8, CLIP_W = 36, CLIP_H = 30;
   // How far a corner sits from the clipping column it is slid across.
   const int REACH = 4;
   Bitmap ours(create_bitmap(CANVAS_W, CANVAS_H)), theirs(create_bitmap(CANVAS_W, CANVAS_H));
   std::mt19937 rng(99u + (unsigned)GetParam());
   auto compare = [&](const int *p, int cx, int cy, int cw, int ch) {
      fill_noise(ours.get(), theirs.get(), &rng);
      set_clip_rect(ours.get(), cx, cy, cx + cw - 1, cy + ch - 1);
      set_clip_rect(theirs.get(), cx, cy, cx + cw - 1, cy + ch - 1);
      triangle(theirs.get(), p[0], p[1], p[2], p[3], p[4], p[5], 0x5a5a5a);
      triangle_fill(ours.get(), p[0], p[1], p[2], p[3], p[4], p[5], 0x5a5a5a);
      return first_differing_row(ours.get(), theirs.get()) == -1;
   };
   for (const Corners &shape : SHAPES)
      for (const auto &order : PERMUTATIONS) {
         int width = std::max({ shape.p[0], shape.p[2], shape.p[4] });
         int height = std::max({ shape.p[1], shape.p[3], shape.p[5] });
         std::vector<int> lefts;
         for (int d = -REACH; d <= REACH; d++) {
            lefts.push_back(CLIP_X + d);
            lefts.push_back(CLIP_X + CLIP_W - 1 - width + d);
         }
         for (int left : lefts) {
            int p[6];
            for (int k = 0; k < 3; k++) {
               p[k * 2] = shape.p[order[k] * 2] + left;
               p[k * 2 + 1] = shape.p[order[k] * 2 + 1] + CLIP_Y + 2;
            }
            ASSERT_TRUE(compare(p, CLIP_X, CLIP_Y, CLIP_W, CLIP_H))
               << "corners (" << p[0] << "," << p[1] << ") (" << p[2] << "," << p[3] << ") ("
               << p[4] << "," << p[5] << ")";
            for (int y = CLIP_Y + 1; y <= CLIP_Y + 3 + height; y++)
               ASSERT_TRUE(compare(p, CLIP_X, y, CLIP_W, 1))
                  << "row " << y << " corners (" << p[0] << "," << p[1] << ") (" << p[2] << ","
                  << p[3] << ") (" << p[4] << "," << p[5] << ")";
         }
      }
}

INSTANTIATE_TEST_SUITE_P(Depths, TriangleFill, ::testing::ValuesIn(FILL_DEPTHS));

// While it lives, a memory bitmap carries the system-bitmap mark: the
// game's own fillers then leave it to the library's drawing, which treats
// it as the plain memory bitmap it is. The mark goes before it is freed.
class LibraryDrawn {
public:
   explicit LibraryDrawn(BITMAP *bmp) : bmp_(bmp) { bmp_->id |= BMP_ID_SYSTEM; }
   ~LibraryDrawn() { bmp_->id &= ~BMP_ID_SYSTEM; }
private:
   BITMAP *bmp_;
};

struct ViewCase {
   int w, h, lod;
   int rotations;
};

// Frames and picks of several shapes: landscape and portrait, the planet
// inside the target or reaching past its top and bottom, every lod.
const ViewCase VIEW_CASES[] = {
   //  w      h     lod  rotations
   {   640,   480,  3,   4 },
   {  1920,  1080,  4,   2 },
   {   300,   500,  2,   4 },
   {    97,    61,  1,   4 },
   {   640,   480,  0,   4 },
   {   800,   600,  4,   3 },
};

QUAT random_rotation(std::mt19937 *rng)
{
   std::uniform_real_distribution<float> turn(0.0f, 256.0f);
   float x = turn(*rng), y = turn(*rng), z = turn(*rng);
   QUAT q;
   get_rotation_quat(&q, x, y, z);
   return q;
}

void show_rotation(World *world, const QUAT &q)
{
   world->rotation = q;
   world->target_rotation = q;
   world->turn_t = 99.0f;
}

class WholeFrames : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override { test_set_depth(GetParam()); }
   ScratchDir scratch_;
};

// The same game drawn twice, by the game's filler and by the library's
// triangle(), at every size, lod and rotation of the table.
TEST_P(WholeFrames, SameAsTheLibrarysTriangles)
{
   std::mt19937 rng(77u + (unsigned)GetParam());
   for (const ViewCase &c : VIEW_CASES) {
      World world;
      world_create(&world, c.lod);
      Bitmap ours(create_bitmap(c.w, c.h)), theirs(create_bitmap(c.w, c.h));
      for (int r = 0; r < c.rotations; r++) {
         show_rotation(&world, random_rotation(&rng));
         clear_bitmap(ours.get());
         world_render(&world, ours.get());
         {
            LibraryDrawn library(theirs.get());
            clear_bitmap(theirs.get());
            world_render(&world, theirs.get());
         }
         ASSERT_EQ(first_differing_row(ours.get(), theirs.get()), -1)
            << c.w << "x" << c.h << " lod " << c.lod << " rotation " << r;
      }
   }
}

INSTANTIATE_TEST_SUITE_P(Depths, WholeFrames, ::testing::ValuesIn(GAME_DEPTHS));

// The selection buffer as painting every face with the library's
// triangle() leaves it: the whole planet, back faces too, far ones first.
void paint_every_face(World *world, BITMAP *out)
{
   world->item_count = 0;
   for (int k = 0; k < world->face_count; k++)
      draw_list_push_face(world, world->faces[k].v, k + 1);
   draw_list_sort(world);
   clear_bitmap(out);
   const Vec3 *screen = world->view_vertices;
   for (int i = 0; i < world->item_count; i++) {
      const int16_t *v = world->items[i].v;
      triangle(out, (int)screen[v[0]].x, (int)screen[v[0]].y, (int)screen[v[1]].x,
               (int)screen[v[1]].y, (int)screen[v[2]].x, (int)screen[v[2]].y,
               world->items[i].colour);
   }
}

// The face a pick finds at (x, y), plus one, or 0 for a miss: what the
// selection buffer would hold there.
int picked(World *world, int x, int y)
{
   PickResult result;
   return world_pick_work_out(world, x, y, &result) ? result.face + 1 : 0;
}

// The points a pick is tried at: a grid, and around every corner and the
// middle of every edge of the faces on the near half, where the rules of
// the rows and columns decide. Each point once.
std::vector<std::pair<int, int>> pick_points(const World &world, int w, int h, int step)
{
   std::set<std::pair<int, int>> points;
   for (int y = 0; y < h; y += step)
      for (int x = 0; x < w; x += step)
         points.insert({ x, y });
   const Vec3 *screen = world.view_vertices;
   auto around = [&](int x, int y, int reach_y) {
      for (int dy = -reach_y; dy <= reach_y; dy++)
         for (int dx = -1; dx <= 1; dx++)
            if (x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
               points.insert({ x + dx, y + dy });
   };
   for (int k = 0; k < world.face_count; k++)
      for (int e = 0; e < 3; e++) {
         const Vec3 &a = screen[world.faces[k].v[e]], &b = screen[world.faces[k].v[(e + 1) % 3]];
         if (a.z > 2.0f && b.z > 2.0f)
            continue;
         int ax = (int)a.x, ay = (int)a.y, bx = (int)b.x, by = (int)b.y;
         around(ax, ay, 1);
         around((ax + bx) / 2, (ay + by) / 2, 0);
      }
   return std::vector<std::pair<int, int>>(points.begin(), points.end());
}

// A pick paints only the pointer's row, and only the faces whose rows hold
// it; it must find the face that painting the whole planet with the
// library leaves under the pointer, at every lod, on a grid and at the
// faces' corners and edges, in both window sizes of the table.
TEST(PickBuffer, FindsTheFaceEveryFacePaintedByTheLibraryLeaves)
{
   struct PickCase {
      int w, h, step;
   };
   const PickCase PICK_CASES[] = {
      //  w      h     grid step
      {   640,   480,  5 },
      {  1920,  1080,  11 },
   };
   const int PICK_LODS = 5, PICK_ROTATIONS = 1;
   ScratchDir scratch;
   test_set_depth(16);
   std::mt19937 rng(4321u);
   for (const PickCase &c : PICK_CASES)
      for (int lod = 0; lod < PICK_LODS; lod++) {
         World world;
         world_create(&world, lod);
         Bitmap frame(create_bitmap(c.w, c.h)), every(create_bitmap_ex(16, c.w, c.h));
         for (int r = 0; r < PICK_ROTATIONS; r++) {
            show_rotation(&world, random_rotation(&rng));
            world_render(&world, frame.get());
            paint_every_face(&world, every.get());
            int hits = 0;
            for (const auto &p : pick_points(world, c.w, c.h, c.step)) {
               int expected = getpixel(every.get(), p.first, p.second);
               ASSERT_EQ(picked(&world, p.first, p.second), expected)
                  << c.w << "x" << c.h << " lod " << lod << " rotation " << r << " at "
                  << p.first << "," << p.second;
               hits += expected != 0;
            }
            EXPECT_GT(hits, 0);
         }
      }
}

// Every row of a few windows of the table, pixel by pixel across it: the
// odd sizes and the planet reaching past the top and bottom.
TEST(PickBuffer, FindsTheSameFaceAlongWholeRows)
{
   const int ROWS_PER_VIEW = 6;
   ScratchDir scratch;
   test_set_depth(16);
   std::mt19937 rng(8765u);
   for (const ViewCase &c : VIEW_CASES) {
      World world;
      world_create(&world, c.lod);
      Bitmap frame(create_bitmap(c.w, c.h)), every(create_bitmap_ex(16, c.w, c.h));
      show_rotation(&world, random_rotation(&rng));
      world_render(&world, frame.get());
      paint_every_face(&world, every.get());
      for (int n = 0; n < ROWS_PER_VIEW; n++) {
         int y = (int)(rng() % (unsigned)c.h);
         for (int x = 0; x < c.w; x++)
            ASSERT_EQ(picked(&world, x, y), getpixel(every.get(), x, y))
               << c.w << "x" << c.h << " lod " << c.lod << " at " << x << "," << y;
      }
   }
}

}  // namespace
