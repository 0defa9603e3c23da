// Whole-game tests: the World, the snake, the renderer and picking played together headless.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "settings/settings.h"
#include "render/frame.h"
#include "world/pick.h"
#include "world/world.h"

#include "support.h"

// Every operator new of the process goes through these replacements, so a
// test can tell whether a stretch of game code allocated. They must be
// global and non-static to replace the library's own. The helpers are kept
// out of line so the compiler does not pair a new it sees with the free
// inside and warn about a mismatch that is none.
static std::atomic<long> news_made{0};
static std::atomic<long> news_freed{0};

__attribute__((noinline)) static void *counted_new(size_t size)
{
   news_made++;
   return malloc(size ? size : 1);
}

__attribute__((noinline)) static void counted_delete(void *p)
{
   if (p)
      news_freed++;
   free(p);
}

void *operator new(size_t size)
{
   void *p = counted_new(size);
   if (!p)
      throw std::bad_alloc();
   return p;
}

void *operator new[](size_t size)
{
   void *p = counted_new(size);
   if (!p)
      throw std::bad_alloc();
   return p;
}

void *operator new(size_t size, const std::nothrow_t &) noexcept { return counted_new(size); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return counted_new(size); }
void operator delete(void *p) noexcept { counted_delete(p); }
void operator delete[](void *p) noexcept { counted_delete(p); }
void operator delete(void *p, size_t) noexcept { counted_delete(p); }
void operator delete[](void *p, size_t) noexcept { counted_delete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { counted_delete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { counted_delete(p); }

namespace {

const int DEFAULT_LOD = 3;
const int FRAME_W = 640, FRAME_H = 480;

// Segments 1 to 4 start on this pole of the unit sphere, inside the
// shell, and keep that exact point until follow shifts (or growth, which
// copies the tail) replace it.
const Vec3 START_POLE = { 0.0f, 0.0f, 1.0f };

// Radius error allowed after the head's renormalisation in single precision.
const float SHELL_SLACK = 1e-5f;

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

Bitmap make_frame()
{
   Bitmap bmp(create_bitmap(FRAME_W, FRAME_H));
   clear_bitmap(bmp.get());
   return bmp;
}

World *new_game(int lod = DEFAULT_LOD)
{
   World *world = new World;
   world_create(world, lod);
   return world;
}

// The game loop clears the back buffer before every frame.
void draw_frame(World *world, BITMAP *frame)
{
   clear_bitmap(frame);
   world_render(world, frame);
}

class GameTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      test_set_depth(16);
      settings.lod = DEFAULT_LOD;
      settings.snake_style = 0;
      key[KEY_F11] = 0;
   }
   void TearDown() override { key[KEY_F11] = 0; }

   ScratchDir scratch_;
};

// The molecules are moved to the pole the snake crawls towards but will
// not reach within the steps measured, so nothing is eaten.
TEST_F(GameTest, FramesStepsAndPicksAllocateNothing)
{
   std::unique_ptr<World> world(new_game());
   for (Molecule &m : world->snake.molecules)
      m.pos = Vec3{ 0.0f, 0.0f, -PLANET_RADIUS_SURFACE };
   Bitmap frame = make_frame();
   draw_frame(world.get(), frame.get());   // makes the selection buffer

   long before = news_made;
   draw_frame(world.get(), frame.get());
   world->wireframe = true;
   draw_frame(world.get(), frame.get());
   world->wireframe = false;
   long after_frames = news_made;

   int result = -1;
   for (int i = 0; i < 200 && result == -1; i++)
      result = world_tick(world.get());
   long after_steps = news_made;

   draw_frame(world.get(), frame.get());
   long before_pick = news_made;
   world_pick(world.get(), FRAME_W / 2 + 40, FRAME_H / 2 + 30);   // on the planet
   world_pick(world.get(), 2, 2);                                   // beside it
   long after_pick = news_made;

   EXPECT_EQ(after_frames - before, 0);
   EXPECT_EQ(after_steps - after_frames, 0);
   EXPECT_EQ(after_pick - before_pick, 0);
   EXPECT_EQ(result, -1);
   EXPECT_EQ(world->snake.score, 0);   // nothing eaten: the steps were the plain kind
   EXPECT_EQ(world->turn_t, 0.0f);     // the first pick did find a face
}

// LeakSanitizer reports whatever the bitmaps leak; the counters show that
// every new of a game has its delete.
TEST_F(GameTest, ManyGamesInARowReleaseEverything)
{
   Bitmap frames[4];
   const long live_before = news_made - news_freed;
   for (int round = 0; round < 24; round++) {
      const int depth = GAME_DEPTHS[round % 4];
      test_set_depth(depth);
      settings.snake_style = round % 2;
      if (!frames[round % 4])
         frames[round % 4] = make_frame();

      World *world = new_game(round % 5);
      if (round % 3 != 0) {
         draw_frame(world, frames[round % 4].get());
         world_tick(world);
         world_pick(world, FRAME_W / 2 + 10, FRAME_H / 2 + 10);
         world_tick(world);
         draw_frame(world, frames[round % 4].get());
      }
      delete world;
   }
   EXPECT_EQ(news_made - news_freed, live_before);
}

// What one played game is checked against, step after step.
struct GameLog {
   int steps = 0;
   int result = -1;
   int clicks = 0;
   int first_bad_step = -1;
   std::string first_bad;
   std::string dump;

   void fail(int step, const std::string &why)
   {
      if (first_bad_step >= 0)
         return;
      first_bad_step = step;
      first_bad = why;
   }
};

bool finite3(const Vec3 &v)
{
   return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool finite_quat(const QUAT &q)
{
   return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

bool on_shell(const Vec3 &p)
{
   return fabsf(vec3_length(&p) - PLANET_RADIUS_SURFACE) <= SHELL_SLACK;
}

bool at_start_pole(const Vec3 &p)
{
   return p.x == START_POLE.x && p.y == START_POLE.y && p.z == START_POLE.z;
}

void check_state(const World *world, int step, int last_score, GameLog *log)
{
   const Snake *snake = &world->snake;
   const SnakeBody *body = &snake->body[0];
   std::ostringstream why;
   if (body->length < SNAKE_START_LENGTH || body->length > SNAKE_MAX_LENGTH)
      why << "length " << body->length;
   for (int i = 0; i < body->length && why.tellp() == 0; i++) {
      const Vec3 &p = body->pos[i];
      if (!finite3(p) || !(on_shell(p) || at_start_pole(p)))
         why << "segment " << i << " at " << p.x << " " << p.y << " " << p.z;
   }
   for (const Molecule &m : snake->molecules)
      if (!finite3(m.pos) || !on_shell(m.pos) || m.kind < 0 || m.kind > 15 || !m.label)
         why << "molecule kind " << m.kind << " at " << m.pos.x << " " << m.pos.y << " " << m.pos.z;
   if (!finite3(snake->heading) || !finite3(world->target))
      why << "heading or target not finite";
   if (!finite_quat(world->rotation) || !finite_quat(world->target_rotation)
       || std::isnan(world->turn_t) || !std::isfinite(world->yaw) || !std::isfinite(world->pitch))
      why << "view not finite";
   if (snake->score < last_score)
      why << "score fell from " << last_score << " to " << snake->score;
   if (why.tellp() != 0)
      log->fail(step, why.str());
}

void dump_state(const World *world, int step, std::string *dump)
{
   const Vec3 &head = world->snake.body[0].pos[0];
   char line[160];
   snprintf(line, sizeof line, "step %d score %d length %d head %.6f %.6f %.6f\n", step,
            world->snake.score, world->snake.body[0].length, head.x, head.y, head.z);
   *dump += line;
}

// F11 goes down at these steps and up at the next one.
const int F11_PRESSES[] = { 1000, 2500, 4000 };

// Two recorded games: with the first the snake lives through every step,
// with the second it bites itself on the way.
const unsigned DEMO_SEEDS[] = { 20240611, 9 };
const int DEMO_STEPS = 5000;
const int FRAME_EVERY = 4;
const int DUMP_EVERY = 250;
const int CLICK_GAP = 120;   // steps the player waits between two clicks

bool f11_down_at(int step)
{
   for (int s : F11_PRESSES)
      if (s == step)
         return true;
   return false;
}

// A sharp turn makes the head run into its own body; the player only
// goes for molecules within about 45 degrees of the heading.
const float AHEAD_COSINE = 0.7f;

// The camera of a settled frame, which showed `rotation`.
void settled_camera(const World *world, MATRIX_f *camera)
{
   quat_to_matrix(&world->rotation, camera);
   qtranslate_matrix_f(camera, 0.0f, 0.0f, 2.0f);
}

// The molecule nearest to the head among those ahead of it and on the
// half of the planet facing the viewer (a click on a far one would hit
// the near side instead), or null.
const Molecule *molecule_ahead(const Snake *snake, const MATRIX_f *camera)
{
   const Vec3 &head = snake->body[0].pos[0];
   const Molecule *best = nullptr;
   float best_distance = 0.0f;
   for (const Molecule &m : snake->molecules) {
      float cx, cy, cz;
      apply_matrix_f(camera, m.pos.x, m.pos.y, m.pos.z, &cx, &cy, &cz);
      Vec3 to = { m.pos.x - head.x, m.pos.y - head.y, m.pos.z - head.z };
      float along = to.x * snake->heading.x + to.y * snake->heading.y + to.z * snake->heading.z;
      float distance = vec3_distance(&m.pos, &head);
      bool ahead = along > AHEAD_COSINE * distance * vec3_length(&snake->heading);
      if (ahead && cz < 2.0f && (!best || distance < best_distance)) {
         best = &m;
         best_distance = distance;
      }
   }
   return best;
}

// The recorded player clicks, once the view has settled, where the
// chosen molecule shows in the last frame, whose viewport is still set.
bool choose_click(const World *world, int *x, int *y)
{
   if (world->turn_t < 1.0f)
      return false;
   MATRIX_f camera;
   settled_camera(world, &camera);
   const Molecule *m = molecule_ahead(&world->snake, &camera);
   if (!m)
      return false;
   float cx, cy, cz, sx, sy;
   apply_matrix_f(&camera, m->pos.x, m->pos.y, m->pos.z, &cx, &cy, &cz);
   persp_project_f(cx, cy, cz, &sx, &sy);
   *x = (int)sx;
   *y = (int)sy;
   return true;
}

// A seeded game as the game loop runs it: logic steps with a frame every
// few steps, the player's clicks right after a frame, F11 now and then.
// Stops when the snake bites itself.
GameLog play_demo(unsigned seed)
{
   GameLog log;
   char title[40];
   snprintf(title, sizeof title, "game %u\n", seed);
   log.dump = title;
   srand(seed);
   std::unique_ptr<World> world(new_game());
   Bitmap frame = make_frame();
   int last_click = 0;
   int last_score = 0;
   for (int step = 1; step <= DEMO_STEPS; step++) {
      key[KEY_F11] = f11_down_at(step) ? 1 : 0;
      log.result = world_tick(world.get());
      log.steps = step;
      check_state(world.get(), step, last_score, &log);
      last_score = world->snake.score;
      if (step % DUMP_EVERY == 0 || log.result != -1)
         dump_state(world.get(), step, &log.dump);
      if (log.result != -1)
         break;
      if (step % FRAME_EVERY != 0)
         continue;
      draw_frame(world.get(), frame.get());
      int x, y;
      if (step - last_click >= CLICK_GAP && choose_click(world.get(), &x, &y)) {
         world_pick(world.get(), x, y);
         last_click = step;
         log.clicks++;
      }
   }
   key[KEY_F11] = 0;
   char end[80];
   snprintf(end, sizeof end, "end step %d result %d\n", log.steps, log.result);
   log.dump += end;
   return log;
}

TEST_F(GameTest, SeededGameStaysOnTheShellAndFinite)
{
   for (unsigned seed : DEMO_SEEDS) {
      SCOPED_TRACE(seed);
      GameLog log = play_demo(seed);
      EXPECT_EQ(log.first_bad_step, -1) << log.first_bad;
      if (log.result != -1) {
         EXPECT_GE(log.result, 0);
      } else {
         EXPECT_EQ(log.steps, DEMO_STEPS);
      }
      EXPECT_GT(log.steps, 1000) << log.dump;
      EXPECT_GT(log.clicks, 5) << log.dump;
   }
}

std::string demo_expected_path(void)
{
   return std::string(DUNECOIL_DATA_DIR) + "/../tests/data/demo_expected.txt";
}

// The recorded game must replay exactly: any change to the game's rules,
// its numbers or its order of random draws shows here, and the games are
// the same whatever the colour depth. After a deliberate change, run with
// DUNECOIL_REGENERATE_DEMO=1 once to record the new games.
TEST_F(GameTest, SeededGameReplaysTheRecordedDemo)
{
   const std::string path = demo_expected_path();
   for (int depth : { 15, 32 }) {
      SCOPED_TRACE(depth);
      test_set_depth(depth);
      std::string played;
      for (unsigned seed : DEMO_SEEDS)
         played += play_demo(seed).dump;
      if (getenv("DUNECOIL_REGENERATE_DEMO")) {
         std::ofstream(path) << played;
         GTEST_SKIP() << "recorded " << path;
      }
      std::ifstream in(path);
      ASSERT_TRUE(in.good()) << "missing " << path << "; the games played:\n" << played;
      std::ostringstream expected;
      expected << in.rdbuf();
      EXPECT_EQ(played, expected.str());
   }
}

}  // namespace
