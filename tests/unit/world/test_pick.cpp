// Tests of picking: which face a click finds, the target and marker it sets, and the turn it starts.
#include <math.h>
#include <stdlib.h>

#include <set>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "support.h"
#include "render/frame.h"
#include "world/pick.h"
#include "world/world.h"

namespace {

const int FRAME_W = 640, FRAME_H = 480;
const int MID_X = FRAME_W / 2, MID_Y = FRAME_H / 2;

void save_picture(const char *name, int w, int h, int colour)
{
   BITMAP *bmp = create_bitmap(w, h);
   ASSERT_NE(bmp, nullptr);
   clear_to_color(bmp, colour);
   ASSERT_EQ(save_bitmap(name, bmp, NULL), 0);
   destroy_bitmap(bmp);
}

// The rotation a frame shows, committing a finished turn as a frame does.
QUAT shown_rotation(World *world)
{
   if (world->turn_t >= 1.0f) {
      world->rotation = world->target_rotation;
      return world->rotation;
   }
   QUAT q;
   quat_slerp(&world->rotation, &world->target_rotation, world->turn_t, &q, QUAT_SHORT);
   return q;
}

MATRIX_f camera_of(const QUAT &rotation)
{
   MATRIX_f m;
   quat_to_matrix(&rotation, &m);
   qtranslate_matrix_f(&m, 0.0f, 0.0f, 2.0f);
   return m;
}

Vec3 transform(const MATRIX_f &m, const Vec3 &p)
{
   Vec3 out;
   apply_matrix_f(&m, p.x, p.y, p.z, &out.x, &out.y, &out.z);
   return out;
}

// What a frame leaves for picking, made here without the renderer: the
// planet projected through the frame's camera (the shown rotation, two
// units back, a square viewport as wide as the frame and centred on it)
// and a 16-bit selection buffer of the frame's size.
void show(World *world, int w = FRAME_W, int h = FRAME_H)
{
   MATRIX_f camera = camera_of(shown_rotation(world));
   set_projection_viewport(0, (h - w) / 2, w, w);
   for (int i = 0; i < world->vertex_count; i++) {
      Vec3 c = transform(camera, world->vertices[i]);
      float sx, sy;
      persp_project_f(c.x, c.y, c.z, &sx, &sy);
      world->view_vertices[i] = { sx, sy, c.z };
   }
   if (world->selection && (world->selection->w != w || world->selection->h != h)) {
      destroy_bitmap(world->selection);
      world->selection = nullptr;
   }
   if (!world->selection)
      world->selection = create_bitmap_ex(16, w, h);
   ASSERT_NE(world->selection, nullptr);
}

Vec3 centroid(const World &world, int k)
{
   const Face &f = world.faces[k];
   const Vec3 &a = world.vertices[f.v[0]], &b = world.vertices[f.v[1]], &c = world.vertices[f.v[2]];
   return { (a.x + b.x + c.x) * 0.33333334f, (a.y + b.y + c.y) * 0.33333334f,
            (a.z + b.z + c.z) * 0.33333334f };
}

int live_particles(const World &world)
{
   int live = 0;
   for (const Particle &p : world.particles->slots)
      live += p.life > 0;
   return live;
}

bool same_quat(const QUAT &a, const QUAT &b)
{
   return a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
}

bool same_vec(const Vec3 &a, const Vec3 &b)
{
   return a.x == b.x && a.y == b.y && a.z == b.z;
}

QUAT some_rotation(float yaw, float pitch)
{
   QUAT qy, qx, q;
   get_y_rotate_quat(&qy, yaw);
   get_x_rotate_quat(&qx, pitch);
   quat_mul(&qy, &qx, &q);
   return q;
}

class PickTest : public ::testing::Test {
protected:
   ScratchDir dir{ false };
   World world;

   void make(int lod, int depth = 16)
   {
      test_set_depth(depth);
      save_picture("mars.bmp", 16, 16, makecol(200, 90, 40));
      save_picture("eye.bmp", 8, 8, makecol(255, 255, 255));
      world_create(&world, lod);
   }

   // The face picked at (x, y), from the centroid that became the target.
   int face_of_target() const
   {
      for (int k = 0; k < world.face_count; k++)
         if (same_vec(centroid(world, k), world.target))
            return k;
      return -1;
   }
};

// A one-face planet whose centroid is (about) t, covering the whole frame
// on screen, so that any click inside the frame picks it.
void one_face_around(World *world, const Vec3 &t)
{
   const Vec3 offsets[3] = { { -0.5f, -0.5f, 0.0f }, { 0.5f, -0.5f, 0.0f }, { 0.0f, 1.0f, 0.0f } };
   for (int k = 0; k < 3; k++) {
      world->vertices[k] = { t.x + offsets[k].x, t.y + offsets[k].y, t.z + offsets[k].z };
      world->faces[0].v[k] = (int16_t)k;
   }
   world->face_count = 1;
   world->view_vertices[0] = { 0.0f, 0.0f, 2.0f };
   world->view_vertices[1] = { 2.0f * FRAME_W, 0.0f, 2.0f };
   world->view_vertices[2] = { 0.0f, 2.0f * FRAME_H, 2.0f };
   world->selection = create_bitmap_ex(16, FRAME_W, FRAME_H);
}

struct AimCase {
   const char *name;
   Vec3 target;
   double yaw;
   double pitch;
};

const double PI = M_PI;
const AimCase AIM_CASES[] = {
   // name        target                      yaw                      pitch
   { "front",     {  0.0f,  0.0f, -1.0f  },   0.0,                     0.0                      },
   { "back",      {  0.0f,  0.0f,  1.0f  },   PI,                      0.0                      },
   { "right",     {  1.0f,  0.0f,  0.0f  },   1.5 * PI,                0.0                      },
   { "left",      { -1.0f,  0.0f,  0.0f  },   0.5 * PI,                0.0                      },
   { "below",     {  0.0f, -0.6f, -0.8f  },   0.0,                     2.0 * PI - atan(0.75)    },
   { "above",     {  0.0f,  0.6f, -0.8f  },   0.0,                     atan(0.75)               },
   { "back_low",  {  0.48f, -0.6f, 0.64f },   PI + atan(0.75),         2.0 * PI - atan(0.75)    },
   { "back_high", { -0.36f, 0.8f, 0.48f  },   PI - atan(0.75),         atan(4.0 / 3.0)          },
};

void PrintTo(const AimCase &c, std::ostream *out)
{
   *out << "(" << c.target.x << ", " << c.target.y << ", " << c.target.z << ")";
}

class PickAim : public PickTest, public ::testing::WithParamInterface<AimCase> {};

} // namespace

TEST_P(PickAim, AnglesAndRotationBringTheTargetToTheFront)
{
   const AimCase &c = GetParam();
   make(0);
   one_face_around(&world, c.target);

   world_pick(&world, MID_X + 30, MID_Y + 40);

   const Vec3 &t = world.target;
   EXPECT_NEAR(t.x, c.target.x, 2e-7);
   EXPECT_NEAR(t.y, c.target.y, 2e-7);
   EXPECT_NEAR(t.z, c.target.z, 2e-7);
   EXPECT_NEAR(world.yaw, c.yaw, 2e-6);
   EXPECT_NEAR(world.pitch, c.pitch, 2e-6);
   EXPECT_GE(world.yaw, 0.0f);
   EXPECT_LT(world.yaw, 2.0f * (float)PI);
   EXPECT_GE(world.pitch, 0.0f);
   EXPECT_LT(world.pitch, 2.0f * (float)PI);

   // Through the camera's own matrix the target lands straight ahead.
   MATRIX_f m;
   quat_to_matrix(&world.target_rotation, &m);
   Vec3 front = transform(m, t);
   EXPECT_NEAR(front.x, 0.0f, 2e-6);
   EXPECT_NEAR(front.y, 0.0f, 2e-6);
   EXPECT_NEAR(front.z, -vec3_length(&t), 2e-6);

   EXPECT_EQ(world.turn_t, 0.0f);
   EXPECT_EQ(world.turn_speed, 2.0f / 50.0f);
   EXPECT_TRUE(world.retarget);
}

INSTANTIATE_TEST_SUITE_P(Targets, PickAim, ::testing::ValuesIn(AIM_CASES),
                         [](const ::testing::TestParamInfo<AimCase> &info) {
                            return std::string(info.param.name);
                         });

TEST_F(PickTest, FrontTargetGivesTheIdentityExactly)
{
   make(0);
   one_face_around(&world, { 0.0f, 0.0f, -1.0f });
   world.target_rotation = some_rotation(10.0f, 20.0f);

   world_pick(&world, 5, 5);

   EXPECT_EQ(world.yaw, 0.0f);
   EXPECT_EQ(world.pitch, 0.0f);
   EXPECT_TRUE(same_quat(world.target_rotation, identity_quat));
}

class PickMarker : public PickTest, public ::testing::WithParamInterface<int> {};

TEST_P(PickMarker, ThrowsOneStillRedMarkerAtTheTarget)
{
   make(2, GetParam());
   show(&world);

   world_pick(&world, MID_X + 50, MID_Y - 20);

   ASSERT_GE(face_of_target(), 0) << "the target is a face's centroid";
   ASSERT_EQ(live_particles(world), 1);
   const Particle &p = world.particles->slots[0];
   EXPECT_EQ(p.size, 4.0f);
   EXPECT_TRUE(same_vec(p.pos, world.target));
   EXPECT_TRUE(same_vec(p.vel, Vec3{ 0.0f, 0.0f, 0.0f }));
   EXPECT_EQ(p.colour, makecol(255, 0, 0));
   EXPECT_EQ(p.life, 1023);
   EXPECT_EQ(p.decay, 16);
}

INSTANTIATE_TEST_SUITE_P(Depths, PickMarker, ::testing::ValuesIn(GAME_DEPTHS));

TEST_F(PickTest, FullParticleSetStillSteers)
{
   make(2);
   show(&world);
   const Vec3 at = { 0.0f, 0.0f, 3.0f }, still = { 0.0f, 0.0f, 0.0f };
   particles_emit(world.particles, 1.0f, 0, &at, &still, 0.0f, 0.0f, 7, 500, 1);
   world.retarget = false;

   world_pick(&world, MID_X + 50, MID_Y);

   for (const Particle &p : world.particles->slots) {
      EXPECT_EQ(p.life, 500);
      EXPECT_EQ(p.colour, 7);
   }
   EXPECT_GE(face_of_target(), 0);
   EXPECT_TRUE(world.retarget);
   EXPECT_EQ(world.turn_t, 0.0f);
}

TEST_F(PickTest, SpeedFollowsTheDistanceFromTheMiddle)
{
   make(2);
   struct Click {
      int w, h, x, y;
   };
   // Halves of odd sizes truncate: 641 x 481 has its middle at (320, 240).
   const Click clicks[] = {
      // w    h    x    y
      { 640, 480, 420, 240 },
      { 640, 480, 380, 320 },
      { 640, 480, 220, 240 },
      { 641, 481, 420, 240 },
      { 641, 481, 320, 140 },
   };
   for (const Click &c : clicks) {
      world.turn_t = 99.0f;
      show(&world, c.w, c.h);
      world_pick(&world, c.x, c.y);
      EXPECT_EQ(world.turn_speed, 0.02f) << c.w << "x" << c.h << " at " << c.x << "," << c.y;
      EXPECT_EQ(world.turn_t, 0.0f);
   }
}

TEST_F(PickTest, TurnOfAHundredPixelsEndsAtTheFiftyFirstStep)
{
   make(2);
   show(&world);
   world_pick(&world, MID_X + 100, MID_Y);
   ASSERT_EQ(world.turn_speed, 0.02f);

   int steps = 0;
   while (world.turn_t < 1.0f && steps < 100) {
      ASSERT_EQ(world_tick(&world), -1);
      steps++;
   }
   EXPECT_EQ(steps, 51);
}

TEST_F(PickTest, ClickAtTheMiddleEndsTheTurnAtTheNextStep)
{
   make(2);
   world.rotation = world.target_rotation = some_rotation(30.0f, 15.0f);
   show(&world);

   world_pick(&world, MID_X, MID_Y);
   ASSERT_GE(face_of_target(), 0);
   EXPECT_TRUE(isinf(world.turn_speed));
   world_tick(&world);
   EXPECT_GE(world.turn_t, 1.0f);
}

TEST_F(PickTest, NewTurnStartsFromTheRotationShown)
{
   make(2);
   const QUAT from = some_rotation(40.0f, 10.0f), to = some_rotation(-20.0f, 60.0f);

   // Halfway through a turn: the frame showed the blend, which is frozen.
   world.rotation = from;
   world.target_rotation = to;
   world.turn_t = 0.5f;
   show(&world);
   world_pick(&world, MID_X + 60, MID_Y + 10);
   QUAT halfway;
   quat_slerp(&from, &to, 0.5f, &halfway, QUAT_SHORT);
   EXPECT_TRUE(same_quat(world.rotation, halfway));
   EXPECT_EQ(world.turn_t, 0.0f);

   // A finished turn, left a little past 1: its end is what was shown.
   world.rotation = from;
   world.target_rotation = to;
   world.turn_t = 1.01f;
   show(&world);
   world.rotation = from;
   world_pick(&world, MID_X + 60, MID_Y + 10);
   EXPECT_TRUE(same_quat(world.rotation, to));
   EXPECT_EQ(world.turn_t, 0.0f);
}

TEST_F(PickTest, ClickBesideThePlanetOrOutsideChangesNothing)
{
   make(2);
   const QUAT from = some_rotation(40.0f, 10.0f), to = some_rotation(-20.0f, 60.0f);
   world.rotation = from;
   world.target_rotation = to;
   world.turn_t = 0.25f;
   world.turn_speed = 0.125f;
   world.target = { 0.1f, 0.2f, 0.3f };
   world.yaw = 1.0f;
   world.pitch = 2.0f;
   world.retarget = false;
   show(&world);

   const int misses[][2] = {
      // x            y
      { 0,            0            },
      { FRAME_W - 1,  FRAME_H - 1  },
      { -1,           MID_Y        },
      { FRAME_W,      MID_Y        },
      { MID_X,        -1           },
      { MID_X,        FRAME_H      },
   };
   for (const auto &m : misses) {
      world_pick(&world, m[0], m[1]);
      EXPECT_TRUE(same_quat(world.rotation, from)) << m[0] << "," << m[1];
      EXPECT_TRUE(same_quat(world.target_rotation, to));
      EXPECT_EQ(world.turn_t, 0.25f);
      EXPECT_EQ(world.turn_speed, 0.125f);
      EXPECT_TRUE(same_vec(world.target, Vec3{ 0.1f, 0.2f, 0.3f }));
      EXPECT_EQ(world.yaw, 1.0f);
      EXPECT_EQ(world.pitch, 2.0f);
      EXPECT_FALSE(world.retarget);
      EXPECT_EQ(live_particles(world), 0);
   }
   // The corners really are sky, beside a planet that a pick does find.
   PickResult result;
   EXPECT_FALSE(world_pick_work_out(&world, 0, 0, &result));
   EXPECT_FALSE(world_pick_work_out(&world, FRAME_W - 1, FRAME_H - 1, &result));
   EXPECT_TRUE(world_pick_work_out(&world, MID_X, MID_Y, &result));
}

TEST_F(PickTest, MiddleOfTheFramePicksTheFaceTurnedToTheFront)
{
   make(3);
   const int clicks[][2] = { { MID_X + 90, MID_Y - 40 }, { MID_X - 30, MID_Y + 120 },
                             { MID_X + 150, MID_Y + 10 } };
   for (const auto &c : clicks) {
      show(&world);
      world_pick(&world, c[0], c[1]);
      int picked = face_of_target();
      ASSERT_GE(picked, 0);
      Vec3 target = world.target;

      // Once the turn is over the picked point sits in the middle, and a
      // click there finds the same face again.
      world.turn_t = 1.0f;
      show(&world);
      world_pick(&world, MID_X, MID_Y);
      EXPECT_EQ(face_of_target(), picked) << "after a click at " << c[0] << "," << c[1];
      EXPECT_TRUE(same_vec(world.target, target));
      world.turn_t = 1.0f;
   }
}

// The face a pick finds at (x, y), plus one, or 0 for a miss.
static int picked_at(World *world, int x, int y)
{
   PickResult result;
   return world_pick_work_out(world, x, y, &result) ? result.face + 1 : 0;
}

// Every face visible from the camera is picked at its centre; faces turned
// away are never picked, on a grid over the whole frame, however the
// painter sorted them.
static void expect_picks_name_the_visible_faces(World *world)
{
   const int GRID_STEP = 3;
   const MATRIX_f camera = camera_of(world->rotation);
   std::set<int> seen;
   for (int y = 0; y < world->selection->h; y += GRID_STEP)
      for (int x = 0; x < world->selection->w; x += GRID_STEP)
         seen.insert(picked_at(world, x, y));

   int checked = 0;
   for (int k = 0; k < world->face_count; k++) {
      const Face &f = world->faces[k];
      Vec3 a = transform(camera, world->vertices[f.v[0]]);
      Vec3 b = transform(camera, world->vertices[f.v[1]]);
      Vec3 c = transform(camera, world->vertices[f.v[2]]);
      Vec3 u = { b.x - a.x, b.y - a.y, b.z - a.z }, v = { c.x - a.x, c.y - a.y, c.z - a.z };
      Vec3 n = { u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x };
      Vec3 mid = transform(camera, centroid(*world, k));
      // Inward normal along the line of sight: the face is seen from inside its
      // silhouette. Cosine as a margin against faces seen edge-on.
      float facing = (n.x * mid.x + n.y * mid.y + n.z * mid.z) / (vec3_length(&n) * vec3_length(&mid));
      if (facing < -0.2f) {
         EXPECT_EQ(seen.count(k + 1), 0u) << "back face " << k << " picked";
      } else if (facing > 0.3f) {
         float sx, sy;
         persp_project_f(mid.x, mid.y, mid.z, &sx, &sy);
         EXPECT_EQ(picked_at(world, (int)sx, (int)sy), k + 1) << "face " << k;
         checked++;
      }
   }
   EXPECT_GT(checked, world->face_count / 8);
   EXPECT_EQ(*seen.begin(), 0);
   EXPECT_LE(*seen.rbegin(), world->face_count);
}

TEST_F(PickTest, PicksNameTheVisibleFacesAtLod0)
{
   make(0);
   world.rotation = world.target_rotation = some_rotation(17.0f, 5.0f);
   show(&world);
   expect_picks_name_the_visible_faces(&world);
}

TEST_F(PickTest, PicksNameTheVisibleFacesAtLod4)
{
   make(4);
   world.rotation = world.target_rotation = some_rotation(-50.0f, 33.0f);
   show(&world);
   expect_picks_name_the_visible_faces(&world);
}

TEST_F(PickTest, TwoPressesBeforeAStepLeaveTwoMarkersAndTheLastTarget)
{
   srand(11);
   make(2);
   show(&world);
   world_pick(&world, MID_X + 80, MID_Y);
   Vec3 first = world.target;
   world_pick(&world, MID_X, MID_Y - 90);
   Vec3 second = world.target;
   ASSERT_FALSE(same_vec(first, second));

   ASSERT_EQ(live_particles(world), 2);
   EXPECT_TRUE(same_vec(world.particles->slots[0].pos, first));
   EXPECT_TRUE(same_vec(world.particles->slots[1].pos, second));
   EXPECT_TRUE(world.retarget);
   ASSERT_EQ(world_tick(&world), -1);
   EXPECT_FALSE(world.retarget);

   // The snake turns exactly as if only the second press had been made.
   World only;
   srand(11);
   world_create(&only, 2);
   show(&only);
   world_pick(&only, MID_X, MID_Y - 90);
   ASSERT_EQ(world_tick(&only), -1);
   EXPECT_TRUE(same_vec(world.snake.heading, only.snake.heading));
   EXPECT_TRUE(same_vec(world.snake.body[0].pos[0], only.snake.body[0].pos[0]));
}

// With the real renderer: a frame, a click, the turn played out, another
// frame, and a click at the middle finds the same face.
TEST_F(PickTest, RenderedFrameAndPickAgree)
{
   make(3);
   BITMAP *frame = create_bitmap(FRAME_W, FRAME_H);
   ASSERT_NE(frame, nullptr);

   clear_bitmap(frame);
   world_render(&world, frame);
   world_pick(&world, MID_X - 70, MID_Y + 60);
   int picked = face_of_target();
   ASSERT_GE(picked, 0);
   Vec3 target = world.target;

   while (world.turn_t < 1.0f)
      ASSERT_EQ(world_tick(&world), -1);
   clear_bitmap(frame);
   world_render(&world, frame);
   world_pick(&world, MID_X, MID_Y);
   EXPECT_EQ(face_of_target(), picked);
   EXPECT_TRUE(same_vec(world.target, target));
   destroy_bitmap(frame);
}

// Three faces stacked nearest first in index order, each reaching farther
// over the frame than the one before it: a pick paints them far to near,
// and each one, the farthest too, is found where it alone is on top. The
// tall buffer is one the pick once painted another way.
TEST_F(PickTest, FacesPaintedFarToNearEachOnePickedWhereItShows)
{
   struct Layer {
      float z;          // all three corners
      float reach;      // of the frame's width and height, from its top left
   };
   const Layer LAYERS[] = {
      // z      reach
      { 1.0f,   0.5f },
      { 1.5f,   1.0f },
      { 1.9f,   2.0f },
   };
   struct Probe {
      float x, y;       // of the frame's width and height
      int face;
   };
   const Probe PROBES[] = {
      //  x       y        face
      { 0.125f, 0.125f,   0 },
      { 0.75f,  0.125f,   1 },
      { 0.125f, 0.75f,    1 },
      { 0.99f,  0.99f,    2 },
      { 0.6f,   0.9f,     2 },
   };
   const int SIZES[][2] = { { FRAME_W, FRAME_H }, { 64, 4400 } };
   make(0);
   for (const auto &size : SIZES) {
      const int w = size[0], h = size[1];
      show(&world, w, h);
      world.face_count = 3;
      for (int k = 0; k < 3; k++) {
         const Layer &l = LAYERS[k];
         for (int c = 0; c < 3; c++)
            world.faces[k].v[c] = (int16_t)(k * 3 + c);
         world.view_vertices[k * 3 + 0] = { 0.0f, 0.0f, l.z };
         world.view_vertices[k * 3 + 1] = { l.reach * w, 0.0f, l.z };
         world.view_vertices[k * 3 + 2] = { 0.0f, l.reach * h, l.z };
      }
      for (const Probe &p : PROBES) {
         int x = (int)(p.x * w), y = (int)(p.y * h);
         EXPECT_EQ(picked_at(&world, x, y), p.face + 1) << w << "x" << h << " at " << x << "," << y;
      }
   }
}
