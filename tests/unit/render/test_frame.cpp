// Frame rendering tests: what one frame leaves in the target and in the World.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "settings/settings.h"
#include "math/vec3.h"
#include "render/blend.h"
#include "render/frame.h"
#include "world/world.h"

#include "support.h"

namespace {

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

Bitmap make_bitmap(int w, int h, int fill = 0)
{
   Bitmap bmp(create_bitmap(w, h));
   clear_to_color(bmp.get(), fill);
   return bmp;
}

// At lod 3 the planet has 1280 faces and 1920 distinct edges.
const int DEFAULT_LOD = 3;
const int LOD3_EDGES = 1920;

// Eyes and molecule labels always reach the draw list.
const int EYE_ITEMS = 2;
const int LABEL_ITEMS = MOLECULE_COUNT;

// The planet's outline lies w / (2 sqrt 3), about 0.289 w, from the middle
// of a frame w pixels wide; past 0.3 w nothing of the planet is drawn.
const float PLANET_CLEAR_RADIUS = 0.3f;

const QUAT NO_TURN = { 1.0f, 0.0f, 0.0f, 0.0f };

QUAT y_turn(float allegro_angle)
{
   QUAT q;
   get_y_rotate_quat(&q, allegro_angle);
   return q;
}

// Puts every molecule and every segment at p.
void park_snake_and_food(World *world, Vec3 p)
{
   for (Molecule &m : world->snake.molecules)
      m.pos = p;
   SnakeBody *body = &world->snake.body[0];
   for (int i = 0; i < body->length; i++)
      body->pos[i] = p;
}

void show_rotation(World *world, const QUAT &q)
{
   world->rotation = q;
   world->target_rotation = q;
   world->turn_t = 99.0f;
}

// Number of pixels in the w x h box at (x, y) that differ between a and b.
int differing_pixels(BITMAP *a, BITMAP *b, int x, int y, int w, int h)
{
   int differ = 0;
   for (int j = y; j < y + h; j++)
      for (int i = x; i < x + w; i++)
         differ += getpixel(a, i, j) != getpixel(b, i, j);
   return differ;
}

// True when frame shows text, white on colour 0, with its top-left at (x, y).
bool shows_text(BITMAP *frame, int x, int y, const char *text)
{
   Bitmap ref = make_bitmap(frame->w, frame->h);
   textout_ex(ref.get(), font, text, x, y, makecol(255, 255, 255), 0);
   return differing_pixels(frame, ref.get(), x, y, text_length(font, text), text_height(font)) == 0;
}

bool shows_counter(BITMAP *frame, int count)
{
   char text[32];
   snprintf(text, sizeof text, "%d Z-sorted", count);
   return shows_text(frame, 0, 10, text);
}

int count_kind(const World *world, int kind)
{
   int n = 0;
   for (int i = 0; i < world->item_count; i++)
      n += world->items[i].kind == kind;
   return n;
}

// Headless there is no screen, so SCREEN_W is 0; this lends Allegro a
// driver record that only carries the screen's size while it lives.
class FakeScreenSize {
public:
   FakeScreenSize(int w, int h) : old_(gfx_driver)
   {
      memset(&fake_, 0, sizeof fake_);
      fake_.w = w;
      fake_.h = h;
      gfx_driver = &fake_;
   }
   ~FakeScreenSize() { gfx_driver = old_; }
private:
   GFX_DRIVER fake_;
   GFX_DRIVER *old_;
};

class FrameTest : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override
   {
      test_set_depth(GetParam());
      settings.snake_style = 0;
      settings.lod = DEFAULT_LOD;
   }

   World *new_game(int lod = DEFAULT_LOD)
   {
      world_.reset(new World);
      world_create(world_.get(), lod);
      return world_.get();
   }

   ScratchDir scratch_;
   std::unique_ptr<World> world_;
};

TEST_P(FrameTest, SelectionBufferFollowsTheTargetSize)
{
   World *world = new_game();
   ASSERT_EQ(world->selection, nullptr);
   Bitmap big = make_bitmap(640, 480);
   Bitmap small = make_bitmap(320, 200);

   world_render(world, big.get());
   BITMAP *first = world->selection;
   ASSERT_NE(first, nullptr);
   EXPECT_EQ(bitmap_color_depth(first), 16);
   EXPECT_EQ(first->w, 640);
   EXPECT_EQ(first->h, 480);

   world_render(world, big.get());
   EXPECT_EQ(world->selection, first);

   world_render(world, small.get());
   ASSERT_NE(world->selection, nullptr);
   EXPECT_EQ(bitmap_color_depth(world->selection), 16);
   EXPECT_EQ(world->selection->w, 320);
   EXPECT_EQ(world->selection->h, 200);
}

// Wide targets push the planet's top and bottom out of the frame; the
// frame must neither crash nor touch memory outside the bitmap.
TEST_P(FrameTest, AnyTargetShapeInBothModes)
{
   struct Shape { int w, h; };
   const Shape SHAPES[] = {
      /*    w     h */
      {   640,  480 },
      {  1920, 1080 },
      {   320,  200 },
      {  1280,  400 },
      {   480,  640 },
      {    64,   48 },
   };
   World *world = new_game();
   for (bool wire : { false, true }) {
      world->wireframe = wire;
      for (const Shape &s : SHAPES) {
         SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << (wire ? " wireframe" : " solid"));
         Bitmap target = make_bitmap(s.w, s.h);
         world_render(world, target.get());
         EXPECT_EQ(world->selection->w, s.w);
         EXPECT_EQ(world->selection->h, s.h);
         EXPECT_GT(count_kind(world, wire ? ITEM_EDGE : ITEM_FACE), 0);
         EXPECT_EQ(count_kind(world, wire ? ITEM_FACE : ITEM_EDGE), 0);
         if (s.w >= 104) {   // the counter needs 13 characters of room
            EXPECT_TRUE(shows_counter(target.get(), world->item_count));
         }
      }
   }
}

// A fresh snake lies on the far pole (camera z about 3): only its eyes are
// pushed. Turned half round, all five segments face the viewer.
TEST_P(FrameTest, WireframeCountsEveryEdgeOnceAndTheSnake)
{
   struct Case { float turn; int segments; };
   const Case CASES[] = {
      /* turn  segments */
      {    0,  0 },
      {  128,  SNAKE_START_LENGTH },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.turn);
      World *world = new_game();
      world->wireframe = true;
      show_rotation(world, y_turn(c.turn));
      Bitmap target = make_bitmap(640, 480);
      world_render(world, target.get());

      const int expected = LOD3_EDGES + c.segments + EYE_ITEMS + LABEL_ITEMS;
      EXPECT_EQ(world->item_count, expected);
      EXPECT_EQ(count_kind(world, ITEM_EDGE), LOD3_EDGES);
      EXPECT_EQ(count_kind(world, ITEM_GLOW), c.segments);
      EXPECT_TRUE(shows_counter(target.get(), expected));
   }
}

// The edge items of the list, in order.
std::vector<DrawItem> edge_items(const World *world)
{
   std::vector<DrawItem> edges;
   for (int i = 0; i < world->item_count; i++)
      if (world->items[i].kind == ITEM_EDGE)
         edges.push_back(world->items[i]);
   return edges;
}

// Every wireframe frame draws the edges that offering each face's three
// edges, v0-v1, v1-v2, v2-v0, and taking each edge at its first offer
// gives, in the same order once sorted, frame after frame.
TEST_P(FrameTest, WireframeFrameDrawsEachEdgeOnceInTheOrderTheFacesOfferThem)
{
   std::mt19937 rng(31u);
   for (int lod : { 0, 3 }) {
      World *world = new_game(lod);
      world->wireframe = true;
      Bitmap target = make_bitmap(640, 480);
      for (int frame = 0; frame < 3; frame++) {
         std::uniform_real_distribution<float> turn(0.0f, 256.0f);
         QUAT q;
         get_rotation_quat(&q, turn(rng), turn(rng), turn(rng));
         show_rotation(world, q);
         world_render(world, target.get());
         std::vector<DrawItem> drawn = edge_items(world);
         if (lod == DEFAULT_LOD) {
            EXPECT_EQ((int)drawn.size(), LOD3_EDGES) << "frame " << frame;
         }

         world->item_count = 0;
         std::set<std::pair<int, int>> offered;
         for (int f = 0; f < world->face_count; f++)
            for (int k = 0; k < 3; k++) {
               int a = world->faces[f].v[k], b = world->faces[f].v[(k + 1) % 3];
               if (offered.insert({ std::min(a, b), std::max(a, b) }).second)
                  draw_list_push_edge(world, a, b);
            }
         draw_list_sort(world);
         std::vector<DrawItem> expected = edge_items(world);
         ASSERT_EQ(drawn.size(), expected.size()) << "lod " << lod << " frame " << frame;
         // Field by field: the union's bytes past an edge's ends are stale.
         for (size_t i = 0; i < drawn.size(); i++) {
            const DrawItem &d = drawn[i], &e = expected[i];
            ASSERT_TRUE(d.depth == e.depth && d.colour == e.colour && d.v[0] == e.v[0]
                        && d.v[1] == e.v[1] && d.v[2] == e.v[2] && d.v[3] == e.v[3])
               << "lod " << lod << " frame " << frame << " edge " << i;
         }
      }
   }
}

TEST_P(FrameTest, SortedFarthestFirst)
{
   World *world = new_game();
   Bitmap target = make_bitmap(640, 480);
   world_render(world, target.get());
   ASSERT_GT(world->item_count, 1);
   for (int i = 1; i < world->item_count; i++)
      ASSERT_GE(world->items[i - 1].depth, world->items[i].depth) << "item " << i;
}

// A hand-made planet of three faces: one square to the viewer, one seen
// edge-on, one turned away. With the identity rotation camera space is
// model space moved 2 along z, so the first face's normal is exactly +z.
TEST_P(FrameTest, FaceSquareToTheViewerIsGrey191)
{
   World *world = new_game(0);
   const Vec3 CORNERS[9] = {
      /*      x      y      z */
      {  0.00f, 0.00f, -0.50f }, {  0.25f, 0.00f, -0.50f }, {  0.00f, 0.25f, -0.50f },
      {  0.50f, 0.00f, -0.50f }, {  0.50f, 0.25f, -0.50f }, {  0.50f, 0.00f, -0.25f },
      { -0.50f, 0.00f, -0.50f }, { -0.50f, 0.25f, -0.50f }, { -0.25f, 0.00f, -0.50f },
   };
   for (int i = 0; i < 9; i++)
      world->vertices[i] = CORNERS[i];
   for (int f = 0; f < 3; f++)
      for (int k = 0; k < 3; k++)
         world->faces[f].v[k] = (int16_t)(3 * f + k);
   world->face_count = 3;
   park_snake_and_food(world, Vec3{ 0.0f, -1.025f, 0.0f });

   Bitmap target = make_bitmap(640, 480);
   world_render(world, target.get());

   const int grey = makecol(191, 191, 191);
   ASSERT_EQ(count_kind(world, ITEM_FACE), 1);
   for (int i = 0; i < world->item_count; i++) {
      const DrawItem &item = world->items[i];
      if (item.kind != ITEM_FACE)
         continue;
      EXPECT_EQ(item.v[0], 0);
      EXPECT_EQ(item.colour, grey);
   }
   EXPECT_GT(world->face_normals[0].z, 0.0f);
   EXPECT_EQ(world->face_normals[1].z, 0.0f);
   EXPECT_LT(world->face_normals[2].z, 0.0f);
   // The first face spans (320, 240) to about (373, 293) on the screen.
   EXPECT_EQ(getpixel(target.get(), 330, 250), grey);
}

// The snake and the labels are moved onto the far pole, behind the
// planet, so the middle of the frame shows the planet's nearest face.
TEST_P(FrameTest, MiddleOfThePlanetIsNearlyGrey191)
{
   World *world = new_game();
   park_snake_and_food(world, Vec3{ 0.0f, 0.0f, PLANET_RADIUS_SURFACE });
   Bitmap target = make_bitmap(640, 480);
   world_render(world, target.get());

   const int depth = GetParam();
   const int c = getpixel(target.get(), 320, 240);
   const int grey = makecol(191, 191, 191);
   const int slack = depth <= 16 ? 8 : 4;   // 5-bit channels step by 8
   const int got[3] = { getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c) };
   const int top[3] = { getr_depth(depth, grey), getg_depth(depth, grey), getb_depth(depth, grey) };
   for (int k = 0; k < 3; k++) {
      EXPECT_LE(got[k], top[k]) << "channel " << k;
      EXPECT_GE(got[k], top[k] - slack) << "channel " << k;
   }
}

TEST_P(FrameTest, ScoreAtTopCentreAndCounterAtLeft)
{
   World *world = new_game();
   world->snake.score = 1234;
   Bitmap target = make_bitmap(640, 480);
   {
      FakeScreenSize screen(640, 480);
      world_render(world, target.get());
   }
   const char *score = "score: 1234";
   const int centre = 640 / 2 - 1;
   EXPECT_TRUE(shows_text(target.get(), centre - text_length(font, score) / 2, 0, score));
   EXPECT_TRUE(shows_counter(target.get(), world->item_count));
}

// The anchor (100, 0, 0) projects to the middle of the frame when the
// view turns +x onto +z, and the picture hangs from there by its top-left
// corner. The planet covers that corner, so the picture is compared
// outside the planet's outline.
TEST_P(FrameTest, MarsHangsAtTheProjectedAnchor)
{
   // far: the model point that the turn puts on the far pole, behind the
   // planet, where the snake and the labels are hidden.
   const float R = PLANET_RADIUS_SURFACE;
   struct Case { float turn; bool shown; Vec3 far; };
   const Case CASES[] = {
      /* turn  shown  far */
      {    64, true,  {  R, 0, 0 } },   // anchor straight ahead, far behind the planet
      {     0, false, {  0, 0, R } },   // anchor far to the right of any target
      {   -64, false, { -R, 0, 0 } },   // anchor behind the viewer
   };
   const int W = 640, H = 480, CX = W / 2, CY = H / 2;
   const float clear = PLANET_CLEAR_RADIUS * W;
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.turn);
      World *world = new_game();
      show_rotation(world, y_turn(c.turn));
      park_snake_and_food(world, c.far);
      Bitmap target = make_bitmap(W, H);
      world_render(world, target.get());

      BITMAP *mars = world->backdrop;
      int compared = 0, wrong = 0;
      for (int y = 20; y < H; y++) {
         for (int x = 0; x < W; x++) {
            float dx = (float)(x - CX), dy = (float)(y - CY);
            if (dx * dx + dy * dy <= clear * clear)
               continue;
            bool inside = x >= CX && y >= CY && x - CX < mars->w && y - CY < mars->h;
            int expected = c.shown && inside ? getpixel(mars, x - CX, y - CY) : 0;
            compared += c.shown && inside;
            wrong += getpixel(target.get(), x, y) != expected;
         }
      }
      EXPECT_EQ(wrong, 0);
      if (c.shown) {
         EXPECT_GT(compared, 10000);
      }
   }
}

// A picture of its own hangs from the middle of the frame, as above; clipping
// rectangles that leave one row or column of it, or none, at each of its
// four sides show exactly that much of it.
TEST_P(FrameTest, MarsShowsToTheLastRowAndColumnTheClipLeaves)
{
   const int W = 640, H = 480, CX = W / 2, CY = H / 2;
   struct Clip { int x1, y1, x2, y2; };   // inclusive, as set_clip_rect takes them
   const Clip CLIPS[] = {
      //  x1       y1       x2       y2
      { W - 1,    0,       W - 1,   H - 1  },   // its last column
      { 0,        H - 1,   W - 1,   H - 1  },   // its last row
      { 0,        0,       CX,      H - 1  },   // its first column
      { 0,        0,       CX - 1,  H - 1  },   // none of it
      { 0,        0,       W - 1,   CY     },   // its first row
      { 0,        0,       W - 1,   CY - 1 },   // none of it
   };
   const float clear = PLANET_CLEAR_RADIUS * W;
   // The game's own picture is black at its borders; this one is not.
   {
      Bitmap picture = make_bitmap(320, 240);
      for (int y = 0; y < 240; y++)
         for (int x = 0; x < 320; x++)
            putpixel(picture.get(), x, y, makecol(40 + x % 200, 60 + y % 190, 90));
      ASSERT_EQ(save_bitmap("mars.bmp", picture.get(), NULL), 0);
   }
   for (const Clip &c : CLIPS) {
      SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
      World *world = new_game();
      show_rotation(world, y_turn(64));
      park_snake_and_food(world, Vec3{ PLANET_RADIUS_SURFACE, 0, 0 });
      Bitmap target = make_bitmap(W, H);
      clear_bitmap(target.get());
      set_clip_rect(target.get(), c.x1, c.y1, c.x2, c.y2);
      world_render(world, target.get());

      BITMAP *mars = world->backdrop;
      int compared = 0, wrong = 0;
      for (int y = 20; y < H; y++)
         for (int x = 0; x < W; x++) {
            float dx = (float)(x - CX), dy = (float)(y - CY);
            if (dx * dx + dy * dy <= clear * clear)
               continue;
            bool clipped_in = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
            bool inside = x >= CX && y >= CY && x - CX < mars->w && y - CY < mars->h;
            int expected = clipped_in && inside ? getpixel(mars, x - CX, y - CY) : 0;
            compared += clipped_in && inside;
            wrong += getpixel(target.get(), x, y) != expected;
         }
      EXPECT_EQ(wrong, 0);
      bool some = c.x2 >= CX && c.y2 >= CY;
      if (some) {
         EXPECT_GT(compared, 10);
      }
   }
}

// Halfway through a quarter turn the frame shows exactly what a settled
// view at an eighth turn shows.
TEST_P(FrameTest, TurnShowsTheBlendAndCommitsWhenDone)
{
   Bitmap target = make_bitmap(640, 480);
   World *halfway = new_game();
   show_rotation(halfway, y_turn(32));
   world_render(halfway, target.get());
   std::unique_ptr<Vec3[]> expected(new Vec3[halfway->vertex_count]);
   memcpy(expected.get(), halfway->view_vertices, sizeof(Vec3) * halfway->vertex_count);

   World *world = new_game();
   const QUAT end = y_turn(64);
   world->rotation = NO_TURN;
   world->target_rotation = end;
   world->turn_t = 0.5f;
   world_render(world, target.get());
   EXPECT_EQ(memcmp(&world->rotation, &NO_TURN, sizeof(QUAT)), 0);
   for (int i = 0; i < world->vertex_count; i++) {
      ASSERT_NEAR(world->view_vertices[i].x, expected[i].x, 0.01f) << i;
      ASSERT_NEAR(world->view_vertices[i].y, expected[i].y, 0.01f) << i;
      ASSERT_NEAR(world->view_vertices[i].z, expected[i].z, 0.0001f) << i;
   }

   for (float t : { 1.0f, 1.01f }) {
      world->rotation = NO_TURN;
      world->turn_t = t;
      world_render(world, target.get());
      EXPECT_EQ(memcmp(&world->rotation, &end, sizeof(QUAT)), 0) << t;
   }
}

// A label swapped for a plain 32 x 32 square, placed off the planet at
// camera z = 2 and z = 1; the middle of the frame is (320, 240) and the
// projection scale 320, so camera x 1.5 at z 2 (or 0.75 at z 1) lands on
// screen x 560.
TEST_P(FrameTest, SpriteScaledByDepthAndCentred)
{
   struct Case { Vec3 at; int size; };
   const Case CASES[] = {
      /*     model position       drawn size */
      { {  1.50f, 0.0f,  0.0f },  16 },    // depth 512
      { {  0.75f, 0.0f, -1.0f },  32 },    // depth 256
   };
   const int X = 560, Y = 240;
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.size);
      World *world = new_game();
      park_snake_and_food(world, Vec3{ 0, 0, PLANET_RADIUS_SURFACE });
      Molecule *m = &world->snake.molecules[0];
      destroy_bitmap(m->label);
      const int colour = makecol(40, 200, 120);
      m->label = create_bitmap(32, 32);
      clear_to_color(m->label, colour);
      m->pos = c.at;
      Bitmap target = make_bitmap(640, 480);
      world_render(world, target.get());

      const int half = c.size / 2;
      for (int y = Y - half - 1; y <= Y + half; y++) {
         for (int x = X - half - 1; x <= X + half; x++) {
            bool inside = x >= X - half && x < X + half && y >= Y - half && y < Y + half;
            ASSERT_EQ(getpixel(target.get(), x, y), inside ? colour : 0) << x << "," << y;
         }
      }
   }
}

// Segment 1 alone is put in front of the planet at camera z = 1, where it
// is drawn with the 31-pixel body sprite centred on (560, 240); the head,
// and with it the eyes, stay hidden behind the planet. The reference is
// the same sprite drawn with the blender of the snake's look.
TEST_P(FrameTest, GlowBlendsByTheSnakeStyle)
{
   const int X = 560, Y = 240, SPRITE = 1, SIZE = 31;
   for (int style : { 0, 1 }) {
      SCOPED_TRACE(style);
      settings.snake_style = style;
      World *world = new_game();
      park_snake_and_food(world, Vec3{ 0, 0, PLANET_RADIUS_SURFACE });
      world->snake.body[0].pos[1] = Vec3{ 0.75f, 0.0f, -1.0f };
      const int background = makecol(60, 90, 120);
      Bitmap target = make_bitmap(640, 480, background);
      set_trans_blender(0, 0, 0, 200);   // a frame must install its own
      world_render(world, target.get());

      Bitmap ref = make_bitmap(640, 480, background);
      if (style == 0)
         set_additive_blender(0, 0, 0, 255);
      else
         set_trans_blender(0, 0, 0, 63);
      BITMAP *sprite = world->snake.sprites[SPRITE];
      ASSERT_EQ(sprite->w, SIZE);
      draw_trans_sprite(ref.get(), sprite, X - SIZE / 2, Y - SIZE / 2);
      EXPECT_EQ(differing_pixels(target.get(), ref.get(), X - SIZE / 2 - 1, Y - SIZE / 2 - 1,
                                 SIZE + 2, SIZE + 2), 0);
      EXPECT_NE(getpixel(target.get(), X, Y), background);
   }
}

// Labels are wider than tall, so each axis is scaled and centred on its
// own: a slip between width and height shows only on such a sprite. The
// point is (560, 240), as above; odd drawn sizes lose the half pixel on
// the right and at the bottom.
TEST_P(FrameTest, WideSpriteCentredOnBothAxes)
{
   struct Case { int w, h; Vec3 at; int drawn_w, drawn_h; };
   const Case CASES[] = {
      /* label   model position          drawn */
      { 24,  8,  { 0.75f, 0.0f, -1.0f },  24, 8 },   // depth 256
      { 24,  8,  { 1.50f, 0.0f,  0.0f },  12, 4 },   // depth 512
      { 26, 10,  { 1.50f, 0.0f,  0.0f },  13, 5 },
   };
   const int X = 560, Y = 240;
   for (const Case &c : CASES) {
      SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " to "
                                        << c.drawn_w << "x" << c.drawn_h);
      World *world = new_game();
      park_snake_and_food(world, Vec3{ 0, 0, PLANET_RADIUS_SURFACE });
      Molecule *m = &world->snake.molecules[0];
      destroy_bitmap(m->label);
      const int colour = makecol(40, 200, 120);
      m->label = create_bitmap(c.w, c.h);
      clear_to_color(m->label, colour);
      m->pos = c.at;
      Bitmap target = make_bitmap(640, 480);
      world_render(world, target.get());

      const int left = X - c.drawn_w / 2, top = Y - c.drawn_h / 2;
      for (int y = top - 2; y < top + c.drawn_h + 2; y++) {
         for (int x = left - 2; x < left + c.drawn_w + 2; x++) {
            bool inside = x >= left && x < left + c.drawn_w && y >= top && y < top + c.drawn_h;
            ASSERT_EQ(getpixel(target.get(), x, y), inside ? colour : 0) << x << "," << y;
         }
      }
   }
}

// Every byte of bmp set from a seeded generator, never to zero, so that a
// pixel the clear leaves and no face paints shows in a comparison.
void fill_with_garbage(BITMAP *bmp, unsigned seed)
{
   std::mt19937 gen(seed);
   size_t row_bytes = (size_t)bmp->w * ((bitmap_color_depth(bmp) + 7) / 8);
   for (int y = 0; y < bmp->h; y++)
      for (size_t i = 0; i < row_bytes; i += 4) {
         uint32_t word = (uint32_t)gen() | 0x01010101u;
         memcpy(bmp->line[y] + i, &word, std::min<size_t>(4, row_bytes - i));
      }
}

// Rows of a and b (same size and depth) that differ, as "row: first column".
std::string differing_rows(BITMAP *a, BITMAP *b)
{
   std::string out;
   int bytes = (bitmap_color_depth(a) + 7) / 8;
   for (int y = 0; y < a->h; y++)
      for (int x = 0; x < a->w; x++)
         if (memcmp(a->line[y] + x * bytes, b->line[y] + x * bytes, (size_t)bytes) != 0) {
            out += std::to_string(y) + ": " + std::to_string(x) + "\n";
            break;
         }
   return out;
}

// A turn drawn evenly over all rotations: four normal deviates, normalised.
QUAT random_rotation(std::mt19937 *gen)
{
   std::normal_distribution<float> normal;
   float w = normal(*gen), x = normal(*gen), y = normal(*gen), z = normal(*gen);
   float n = sqrtf(w * w + x * x + y * y + z * z);
   QUAT q = { w / n, x / n, y / n, z / n };
   return q;
}

struct ClearCase { int w, h; };
const ClearCase CLEAR_SIZES[] = {
   /*    w     h */
   {   640,  480 },
   {   320,  200 },
   {  1920, 1080 },
};
const int CLEAR_DEPTHS[] = { 16, 32 };
const int CLEAR_LODS = 5;
const int CLEAR_ROTATIONS = 12;

// The faces' colours, as a sorted list: makecol of each front face's grey,
// from the normals the frame left, at the colour depth in use.
std::vector<int> expected_face_colours(const World *world)
{
   std::vector<int> out;
   for (int f = 0; f < world->face_count; f++) {
      const Vec3 &n = world->face_normals[f];
      if (n.z <= 0.0f)
         continue;
      int grey = (int)(191.0f * n.z / vec3_length(&n));
      out.push_back(makecol(grey, grey, grey));
   }
   std::sort(out.begin(), out.end());
   return out;
}

std::vector<int> drawn_face_colours(const World *world)
{
   std::vector<int> out;
   for (int i = 0; i < world->item_count; i++)
      if (world->items[i].kind == ITEM_FACE)
         out.push_back(world->items[i].colour);
   std::sort(out.begin(), out.end());
   return out;
}

// One World drawn at each depth in turn, and back: every face's colour is
// makecol's at the depth of that frame, and every vertex lands exactly
// where apply_matrix_f and persp_project_f put it.
TEST(FrameFaces, ColoursAndPositionsAsTheLibraryGivesThem)
{
   ScratchDir scratch;
   test_set_depth(16);
   std::unique_ptr<World> world(new World);
   world_create(world.get(), 2);
   std::mt19937 gen(7);
   const int DEPTHS[] = { 16, 32, 15, 24, 16 };
   for (int depth : DEPTHS) {
      SCOPED_TRACE(testing::Message() << depth << " bits");
      test_set_depth(depth);
      Bitmap target = make_bitmap(640, 480);
      show_rotation(world.get(), random_rotation(&gen));
      world_render(world.get(), target.get());
      EXPECT_EQ(drawn_face_colours(world.get()), expected_face_colours(world.get()));

      MATRIX_f camera;
      frame_view_camera(world.get(), &camera);
      for (int i = 0; i < world->vertex_count; i++) {
         const Vec3 &p = world->vertices[i];
         float x, y, z, sx, sy;
         apply_matrix_f(&camera, p.x, p.y, p.z, &x, &y, &z);
         persp_project_f(x, y, z, &sx, &sy);
         const Vec3 &got = world->view_vertices[i];
         ASSERT_TRUE(got.x == sx && got.y == sy && got.z == z) << "vertex " << i;
      }
   }
}

// The frame drawn after world_clear over garbage equals, pixel for pixel,
// the frame drawn after clear_bitmap, at every level of detail, size and
// depth, over random rotations (the snake and the molecules come round
// into view in some of them).
TEST(FrameClear, LimitedClearGivesTheFullClearsFrame)
{
   ScratchDir scratch;
   std::mt19937 gen(20261226);
   for (int depth : CLEAR_DEPTHS) {
      test_set_depth(depth);
      for (int lod = 0; lod < CLEAR_LODS; lod++) {
         std::unique_ptr<World> world(new World);
         world_create(world.get(), lod);
         for (const ClearCase &c : CLEAR_SIZES) {
            Bitmap full = make_bitmap(c.w, c.h);
            Bitmap limited = make_bitmap(c.w, c.h);
            for (int r = 0; r < CLEAR_ROTATIONS; r++) {
               SCOPED_TRACE(testing::Message() << depth << " bits, lod " << lod << ", " << c.w
                                               << "x" << c.h << ", rotation " << r);
               show_rotation(world.get(), random_rotation(&gen));
               fill_with_garbage(full.get(), gen());
               clear_bitmap(full.get());
               world_render(world.get(), full.get());
               fill_with_garbage(limited.get(), gen());
               world_clear(world.get(), limited.get());
               world_render(world.get(), limited.get());
               ASSERT_EQ(differing_rows(full.get(), limited.get()), "");
            }
         }
      }
   }
}

// What world_clear itself leaves: zeros all round the planet, the old
// pixels in its middle; a wireframe frame, a bitmap clipped short of its
// edges, one marked as not in memory and a drawing mode other than solid
// are cleared as clear_bitmap does.
TEST(FrameClear, LeavesOnlyTheMiddleOfASolidFrame)
{
   ScratchDir scratch;
   test_set_depth(16);
   std::unique_ptr<World> world(new World);
   world_create(world.get(), 3);
   const int W = 640, H = 480, GARBAGE = 0x1234;
   // The inner ball's outline lies about 0.289 w out at lod 3; 0.25 w is
   // well inside it, 0.3 w outside the planet.
   const int INSIDE = W / 4, OUTSIDE = (int)(0.3f * W);
   Bitmap reference = make_bitmap(W, H, GARBAGE);
   Bitmap target = make_bitmap(W, H, GARBAGE);

   world_clear(world.get(), target.get());
   EXPECT_EQ(getpixel(target.get(), W / 2, H / 2), GARBAGE);
   EXPECT_EQ(getpixel(target.get(), W / 2 - INSIDE, H / 2), GARBAGE);
   EXPECT_EQ(getpixel(target.get(), W / 2 + INSIDE - 1, H / 2), GARBAGE);
   EXPECT_EQ(getpixel(target.get(), W / 2, H / 2 - INSIDE), GARBAGE);
   EXPECT_EQ(getpixel(target.get(), W / 2, H / 2 + INSIDE - 1), GARBAGE);
   for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
         float dx = x + 0.5f - W / 2, dy = y + 0.5f - H / 2;
         if (dx * dx + dy * dy > (float)OUTSIDE * OUTSIDE) {
            ASSERT_EQ(getpixel(target.get(), x, y), 0) << x << "," << y;
         }
      }

   struct Variant { const char *name; bool wireframe; int clip_inset; bool system; int mode; };
   const Variant VARIANTS[] = {
      /* name          wireframe  clip_inset  system  mode */
      { "wireframe",   true,      0,          false,  DRAW_MODE_SOLID },
      { "clipped",     false,     5,          false,  DRAW_MODE_SOLID },
      { "not memory",  false,     0,          true,   DRAW_MODE_SOLID },
      { "xor mode",    false,     0,          false,  DRAW_MODE_XOR   },
   };
   for (const Variant &v : VARIANTS) {
      SCOPED_TRACE(v.name);
      world->wireframe = v.wireframe;
      for (BITMAP *bmp : { reference.get(), target.get() }) {
         clear_to_color(bmp, GARBAGE);
         set_clip_rect(bmp, v.clip_inset, v.clip_inset, W - 1 - v.clip_inset, H - 1 - v.clip_inset);
      }
      clear_bitmap(reference.get());
      if (v.system)
         target->id |= BMP_ID_SYSTEM;
      drawing_mode(v.mode, nullptr, 0, 0);
      world_clear(world.get(), target.get());
      solid_mode();
      target->id &= ~BMP_ID_SYSTEM;
      for (BITMAP *bmp : { reference.get(), target.get() })
         set_clip_rect(bmp, 0, 0, W - 1, H - 1);
      EXPECT_EQ(differing_rows(reference.get(), target.get()), "");
   }
}

// The pixels world_clear leaves lie wholly inside the inner ball's
// outline by 4 pixels at least: the faces may miss its outline by the
// corners' truncation and the filler's edge rules, and old pixels there
// would show at the moon's edge. Everything a little farther in is left,
// top and bottom rows included, at sizes whose centre falls on a pixel's
// edge or in its middle.
TEST(FrameClear, KeepsFourPixelsClearOfTheInnerBallsOutline)
{
   ScratchDir scratch;
   test_set_depth(16);
   const float EYE = 2.0f;                       // the planet's centre, units ahead of the eye
   const double MARGIN = 4.0, SLACK = 1e-3, SURELY_KEPT = 5.0;
   const ClearCase SIZES[] = { { 640, 480 }, { 333, 251 }, { 200, 320 } };
   for (int lod = 0; lod < CLEAR_LODS; lod++) {
      std::unique_ptr<World> world(new World);
      world_create(world.get(), lod);
      for (const ClearCase &c : SIZES) {
         SCOPED_TRACE(testing::Message() << "lod " << lod << ", " << c.w << "x" << c.h);
         Bitmap target = make_bitmap(c.w, c.h, 0x1234);
         world_clear(world.get(), target.get());
         float r = world->inner_radius;
         double outline = std::min(_persp_xscale_f, _persp_yscale_f) * r / sqrtf(EYE * EYE - r * r);
         double cx = _persp_xoffset_f, cy = _persp_yoffset_f;
         ASSERT_GT(outline, 2 * SURELY_KEPT);
         int kept = 0;
         for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
               // The square's corner farthest from the centre.
               double fx = std::max(fabs(x - cx), fabs(x + 1 - cx));
               double fy = std::max(fabs(y - cy), fabs(y + 1 - cy));
               double corner = sqrt(fx * fx + fy * fy);
               bool left = getpixel(target.get(), x, y) != 0;
               kept += left;
               if (left) {
                  ASSERT_LE(corner, outline - MARGIN + SLACK) << x << "," << y;
               } else {
                  ASSERT_GT(corner, outline - SURELY_KEPT) << x << "," << y;
               }
            }
         EXPECT_GT(kept, 0);
      }
   }
}

INSTANTIATE_TEST_SUITE_P(Depths, FrameTest, ::testing::ValuesIn(GAME_DEPTHS));

}  // namespace
