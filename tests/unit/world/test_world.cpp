// Tests of the World: what a new game holds, the logic step, and the teardown.
#include <math.h>
#include <stddef.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "support.h"
#include "world/world.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// From the sanitizer allocator's interface, which this compiler does not
// ship a header for.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void *p);
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#define HAVE_ALLOCATOR_STATS 1
#endif

namespace {

const int MARS_W = 40, MARS_H = 24;

// A scratch directory holding small pictures of our own, so that these
// tests depend on nothing in the project's data.
class WorldTest : public ::testing::Test {
protected:
   ScratchDir dir{ false };

   void SetUp() override
   {
      test_set_depth(16);
      save_picture("mars.bmp", MARS_W, MARS_H, makecol(200, 90, 40));
      save_picture("eye.bmp", 8, 8, makecol(255, 255, 255));
      key[KEY_F11] = 0;
   }

   void TearDown() override { key[KEY_F11] = 0; }

   static void save_picture(const char *name, int w, int h, int colour)
   {
      BITMAP *bmp = create_bitmap(w, h);
      ASSERT_NE(bmp, nullptr);
      clear_to_color(bmp, colour);
      ASSERT_EQ(save_bitmap(name, bmp, NULL), 0);
      destroy_bitmap(bmp);
   }
};

bool quat_is_identity(const QUAT &q)
{
   return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f;
}

// Puts the whole snake on one spot and the molecules far from it, so that
// the next step moves the head 0.005 and segment 2 bites it.
void arrange_bite(Snake *snake)
{
   SnakeBody *body = &snake->body[0];
   for (int j = 0; j < body->length; j++)
      body->pos[j] = { 0.0f, 0.0f, PLANET_RADIUS_SURFACE };
   for (int i = 0; i < MOLECULE_COUNT; i++)
      snake->molecules[i].pos = { 0.0f, 0.0f, -PLANET_RADIUS_SURFACE };
   snake->heading = { 1.0f, 0.0f, 0.0f };
   body_grid_file(body);
}

struct LodSize {
   int lod;
   int vertices;
   int faces;
};

const LodSize LOD_SIZES[] = {
   // lod  vertices  faces
   {  0,     12,      20 },
   {  1,     42,      80 },
   {  2,    162,     320 },
   {  3,    642,    1280 },
   {  4,   2562,    5120 },
};

void PrintTo(const LodSize &size, std::ostream *out) { *out << "lod " << size.lod; }

class WorldLod : public WorldTest, public ::testing::WithParamInterface<LodSize> {};

} // namespace

TEST_P(WorldLod, ArraysAreSizedByTheMesh)
{
   const LodSize &size = GetParam();
   World *world = new World;
   world_create(world, size.lod);

   EXPECT_EQ(world->vertex_count, size.vertices);
   EXPECT_EQ(world->face_count, size.faces);
   // A closed mesh of triangles: each edge is shared by two faces.
   EXPECT_EQ(world->edge_count, size.faces * 3 / 2);
   EXPECT_EQ(world->item_capacity, 10000);
#if HAVE_ALLOCATOR_STATS
   const size_t v = (size_t)size.vertices, f = (size_t)size.faces;
   EXPECT_EQ(__sanitizer_get_allocated_size(world->vertices), v * sizeof(Vec3));
   EXPECT_EQ(__sanitizer_get_allocated_size(world->view_vertices), v * sizeof(Vec3));
   EXPECT_EQ(__sanitizer_get_allocated_size(world->faces), f * sizeof(Face));
   EXPECT_EQ(__sanitizer_get_allocated_size(world->face_normals), f * sizeof(Vec3));
   EXPECT_EQ(__sanitizer_get_allocated_size(world->edges), 3 * f * sizeof(Edge));
   EXPECT_EQ(__sanitizer_get_allocated_size(world->items), 10000 * sizeof(DrawItem));
#else
   // Without the allocator's bookkeeping, at least touch the last entries.
   world->edges[3 * size.faces - 1] = Edge{ 0, 1 };
   world->view_vertices[size.vertices - 1].z = 1.0f;
   world->face_normals[size.faces - 1].z = 1.0f;
#endif
   delete world;
}

INSTANTIATE_TEST_SUITE_P(Lod, WorldLod, ::testing::ValuesIn(LOD_SIZES),
                         [](const ::testing::TestParamInfo<LodSize> &info) {
                            return "lod" + std::to_string(info.param.lod);
                         });

TEST_F(WorldTest, ConstructorLeavesNothingToRelease)
{
   World *world = new World;
   EXPECT_EQ(world->vertices, nullptr);
   EXPECT_EQ(world->view_vertices, nullptr);
   EXPECT_EQ(world->faces, nullptr);
   EXPECT_EQ(world->edges, nullptr);
   EXPECT_EQ(world->items, nullptr);
   EXPECT_EQ(world->selection, nullptr);
   EXPECT_EQ(world->face_normals, nullptr);
   EXPECT_EQ(world->backdrop, nullptr);
   EXPECT_EQ(world->particles, nullptr);
   for (int i = 0; i < SNAKE_SPRITE_COUNT; i++)
      EXPECT_EQ(world->snake.sprites[i], nullptr);
   for (int i = 0; i < MOLECULE_COUNT; i++)
      EXPECT_EQ(world->snake.molecules[i].label, nullptr);
   delete world;
}

TEST_F(WorldTest, NewGameStartsSettledAimingAtTheFront)
{
   World world;
   world_create(&world, 3);

   EXPECT_EQ(world.yaw, 0.0f);
   EXPECT_EQ(world.pitch, 0.0f);
   EXPECT_EQ(world.turn_t, 99.0f);
   EXPECT_EQ(world.turn_speed, 0.0f);
   EXPECT_TRUE(quat_is_identity(world.rotation));
   EXPECT_TRUE(quat_is_identity(world.target_rotation));
   EXPECT_EQ(world.target.x, 0.0f);
   EXPECT_EQ(world.target.y, 0.0f);
   EXPECT_EQ(world.target.z, -1.0f);
   EXPECT_TRUE(world.retarget);
   EXPECT_FALSE(world.wireframe);
   EXPECT_FALSE(world.f11_held);
   EXPECT_EQ(world.selection, nullptr) << "made by the first frame, not here";

   ASSERT_NE(world.backdrop, nullptr);
   EXPECT_EQ(world.backdrop->w, MARS_W);
   EXPECT_EQ(world.backdrop->h, MARS_H);

   ASSERT_NE(world.particles, nullptr);
   for (const Particle &p : world.particles->slots)
      EXPECT_LE(p.life, 0);

   const unsigned char *bytes = reinterpret_cast<const unsigned char *>(world.items);
   size_t nonzero = 0;
   for (size_t i = 0; i < sizeof(DrawItem) * DRAW_LIST_CAPACITY; i++)
      nonzero += bytes[i] != 0;
   EXPECT_EQ(nonzero, 0u);

   EXPECT_EQ(world.snake.body[0].length, SNAKE_START_LENGTH);
   ASSERT_NE(world.snake.sprites[SNAKE_EYE_SPRITE], nullptr);
   EXPECT_EQ(world.snake.sprites[SNAKE_EYE_SPRITE]->w, 8);
}

TEST_F(WorldTest, FirstStepAimsTheSnakeAtTheFrontThenKeepsItsCourse)
{
   World world;
   world_create(&world, 2);

   ASSERT_EQ(world_tick(&world), -1);
   EXPECT_FALSE(world.retarget);
   const Vec3 &heading = world.snake.heading;
   EXPECT_EQ(heading.x, 0.0f);
   EXPECT_NEAR(heading.y, 0.0038261f, 1e-7f);
   EXPECT_NEAR(heading.z, 0.0032188f, 1e-7f);

   // A new target without retarget must not bend the course.
   world.target = { 1.0f, 0.0f, 0.0f };
   ASSERT_EQ(world_tick(&world), -1);
   EXPECT_EQ(world.snake.heading.x, 0.0f);
   EXPECT_EQ(world.snake.body[0].pos[0].x, 0.0f);
}

TEST_F(WorldTest, TurnAdvancesBySpeedAndIsNotClamped)
{
   World world;
   world_create(&world, 0);

   world.turn_speed = 0.25f;
   world_tick(&world);
   EXPECT_EQ(world.turn_t, 99.0f) << "a settled world does not turn";

   world.turn_t = 0.99f;
   world.turn_speed = 0.02f;
   world_tick(&world);
   EXPECT_EQ(world.turn_t, 0.99f + 0.02f);
   EXPECT_GT(world.turn_t, 1.0f);
   world_tick(&world);
   EXPECT_EQ(world.turn_t, 0.99f + 0.02f) << "a finished turn stops advancing";
}

TEST_F(WorldTest, TickMovesTheParticles)
{
   World world;
   world_create(&world, 0);
   const Vec3 at = { 0.0f, 0.0f, 2.0f }, still = { 0.0f, 0.0f, 0.0f };
   particles_emit(world.particles, 4.0f, 1, &at, &still, 0.0f, 0.0f, 1, 1023, 16);

   world_tick(&world);
   EXPECT_EQ(world.particles->slots[0].life, 1023 - 16);
   EXPECT_LT(world.particles->slots[0].vel.z, 0.0f);
}

TEST_F(WorldTest, F11TogglesOncePerPress)
{
   World world;
   world_create(&world, 0);

   struct Step {
      char f11;
      bool wireframe;
   };
   // Down at the very first step counts as a press.
   const Step steps[] = {
      // F11  wireframe
      { 1,    true  },
      { 1,    true  },
      { 1,    true  },
      { 0,    true  },
      { 0,    true  },
      { 1,    false },
      { 1,    false },
      { 0,    false },
      { 1,    true  },
      { 0,    true  },
   };
   int n = 0;
   for (const Step &step : steps) {
      key[KEY_F11] = step.f11;
      ASSERT_EQ(world_tick(&world), -1) << "the snake died at step " << n;
      EXPECT_EQ(world.wireframe, step.wireframe) << "step " << n;
      EXPECT_EQ(world.f11_held, step.f11 != 0) << "step " << n;
      n++;
   }
}

TEST_F(WorldTest, DyingStepReturnsTheScoreAndSkipsTheRest)
{
   World world;
   world_create(&world, 0);
   arrange_bite(&world.snake);
   world.snake.score = 37;
   world.retarget = true;
   world.target = { 1.0f, 0.0f, 0.0f };
   key[KEY_F11] = 1;

   EXPECT_EQ(world_tick(&world), 37);
   EXPECT_TRUE(world.retarget);
   EXPECT_FALSE(world.wireframe);
   EXPECT_FALSE(world.f11_held);
}

TEST_F(WorldTest, TeardownClearsWhatItReleases)
{
   World *world = new World;
   world_create(world, 1);
   // Never drawn: there is no selection buffer to release.
   ASSERT_EQ(world->selection, nullptr);

   world_destroy(world);
   EXPECT_EQ(world->vertices, nullptr);
   EXPECT_EQ(world->view_vertices, nullptr);
   EXPECT_EQ(world->faces, nullptr);
   EXPECT_EQ(world->edges, nullptr);
   EXPECT_EQ(world->items, nullptr);
   EXPECT_EQ(world->backdrop, nullptr);
   EXPECT_EQ(world->particles, nullptr);
   EXPECT_EQ(world->face_normals, nullptr);
   EXPECT_EQ(world->snake.sprites[0], nullptr);
   EXPECT_EQ(world->snake.molecules[0].label, nullptr);
   // The destructor runs the teardown a second time: nothing is freed twice.
   delete world;
}

TEST_F(WorldTest, ManyGamesLeaveNoMemoryBehind)
{
#if HAVE_ALLOCATOR_STATS
   // One game first, so that the library's own first-use allocations are
   // not counted.
   delete new World;
   {
      World warm;
      world_create(&warm, 2);
      world_tick(&warm);
   }
   size_t before = __sanitizer_get_current_allocated_bytes();
   for (int game = 0; game < 25; game++) {
      World *world = new World;
      world_create(world, game % 5);
      world_tick(world);
      delete world;
   }
   EXPECT_EQ(__sanitizer_get_current_allocated_bytes(), before);
   EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
   GTEST_SKIP() << "needs the sanitizer build";
#endif
}

// The same in every build, by the test program's own count of the heap:
// each game's pictures, the sky's among them, go with the game.
TEST_F(WorldTest, ManyGamesLeaveNoHeapBehindInAnyBuild)
{
   {
      World warm;
      world_create(&warm, 2);
      world_tick(&warm);
   }
   size_t before = test_heap_in_use();
   for (int game = 0; game < 10; game++) {
      World *world = new World;
      world_create(world, game % 5);
      world_tick(world);
      delete world;
   }
   EXPECT_EQ(test_heap_in_use(), before);
}

TEST_F(WorldTest, MissingSkyPictureEndsTheProcess)
{
   ASSERT_EQ(unlink("mars.bmp"), 0);
   // Headless, Allegro prints the message box's text on stdout; the death
   // test only sees stderr, so the dying child sends stdout there. The
   // child ends without destructors, so it removes its own scratch
   // directory first; a deleted working directory holds no "mars.bmp".
   EXPECT_EXIT(
      {
         dup2(STDERR_FILENO, STDOUT_FILENO);
         unlink("eye.bmp");
         rmdir(dir.path().c_str());
         World world;
         world_create(&world, 0);
      },
      ::testing::ExitedWithCode(1), "^mars\\.bmp: No such file or directory\n$");
}

namespace {

struct MoleculeBefore {
   int32_t kind;
   Vec3 pos;
};

bool same_point(const Vec3 &a, const Vec3 &b)
{
   return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Lays the body out behind the head along +x, a follow gap apart, so
// that no segment bites, with two molecules of known kinds on segments 3
// and 4 and the rest on the far side.
void arrange_two_meals(Snake *snake)
{
   SnakeBody *body = &snake->body[0];
   for (int j = 0; j < body->length; j++) {
      float a = -0.03f * j;
      body->pos[j] = { PLANET_RADIUS_SURFACE * sinf(a), 0.0f, PLANET_RADIUS_SURFACE * cosf(a) };
   }
   for (int i = 0; i < MOLECULE_COUNT; i++)
      snake->molecules[i].pos = { 0.0f, 0.0f, -PLANET_RADIUS_SURFACE };
   snake->molecules[2].kind = 3;
   snake->molecules[2].pos = body->pos[3];
   snake->molecules[6].kind = 7;
   snake->molecules[6].pos = body->pos[4];
   snake->heading = { 1.0f, 0.0f, 0.0f };
   body_grid_file(body);
}

}  // namespace

// Steers for the molecule nearest the head, as a player chasing them would.
void chase_nearest(World *world)
{
   const Vec3 *head = &world->snake.body[0].pos[0];
   const Molecule *nearest = &world->snake.molecules[0];
   for (const Molecule &m : world->snake.molecules)
      if (vec3_distance(&m.pos, head) < vec3_distance(&nearest->pos, head))
         nearest = &m;
   world->target = nearest->pos;
   world->retarget = true;
}

// A seeded game chasing molecules: every step's meals must be exactly the
// molecules that were respawned, worth the score it gained, and only the
// step that ends the game reports a bite. (In some games a molecule
// respawns onto the body and is eaten again in the same step; this seed's
// game, which eats 17 and bites at step 1424, has no such step.)
TEST_F(WorldTest, SeededGameReportsEachMealAndTheBiteAtTheirSteps)
{
   const unsigned SEED = 3;
   const int STEPS = 3000, CHASE_EVERY = 20;
   srand(SEED);
   World world;
   world_create(&world, 3);
   int meals_seen = 0, result = -1, step = 0;
   while (result == -1 && ++step <= STEPS) {
      SCOPED_TRACE(step);
      if (step % CHASE_EVERY == 0)
         chase_nearest(&world);
      MoleculeBefore before[MOLECULE_COUNT];
      for (int i = 0; i < MOLECULE_COUNT; i++)
         before[i] = { world.snake.molecules[i].kind, world.snake.molecules[i].pos };
      int score = world.snake.score;
      world_events_clear(&world.events);
      result = world_tick(&world);
      EXPECT_EQ(world.events.bitten, result != -1);
      EXPECT_FALSE(world.events.picked);

      int worth = 0, moved = 0;
      for (int i = 0; i < MOLECULE_COUNT; i++)
         moved += same_point(before[i].pos, world.snake.molecules[i].pos) ? 0 : 1;
      for (int m = 0; m < world.events.meal_count; m++) {
         const Meal &meal = world.events.meals[m];
         worth += meal.kind * meal.kind + 1;
         bool was_there = false;
         for (int i = 0; i < MOLECULE_COUNT; i++)
            was_there = was_there || (before[i].kind == meal.kind &&
                                      same_point(before[i].pos, meal.pos));
         EXPECT_TRUE(was_there) << "meal " << m;
      }
      EXPECT_EQ(world.snake.score - score, worth);
      EXPECT_EQ(moved, world.events.meal_count);
      meals_seen += world.events.meal_count;
   }
   EXPECT_GT(meals_seen, 10);
   EXPECT_NE(result, -1) << "the game never ended";
}

TEST_F(WorldTest, OneStepEatingTwoMoleculesReportsBoth)
{
   srand(1);
   World world;
   world_create(&world, 0);
   arrange_two_meals(&world.snake);
   const Vec3 first = world.snake.molecules[2].pos, second = world.snake.molecules[6].pos;
   world.retarget = false;

   ASSERT_EQ(world_tick(&world), -1);
   ASSERT_EQ(world.events.meal_count, 2);
   EXPECT_EQ(world.events.meals[0].kind, 3);
   EXPECT_TRUE(same_point(world.events.meals[0].pos, first));
   EXPECT_EQ(world.events.meals[1].kind, 7);
   EXPECT_TRUE(same_point(world.events.meals[1].pos, second));
   EXPECT_EQ(world.snake.score, 3 * 3 + 1 + 7 * 7 + 1);
   EXPECT_FALSE(world.events.bitten);
}

// The step keeps what the shell has not read yet; only the bite adds.
TEST_F(WorldTest, BitingStepReportsTheBiteAfterWhatWasThere)
{
   World world;
   world_create(&world, 0);
   arrange_bite(&world.snake);
   world.events.picked = true;
   const Vec3 where = { 0.0f, 0.0f, 1.0f };
   world_events_add_meal(&world.events, 5, &where);

   EXPECT_NE(world_tick(&world), -1);
   EXPECT_TRUE(world.events.bitten);
   EXPECT_TRUE(world.events.picked);
   ASSERT_EQ(world.events.meal_count, 1);
   EXPECT_EQ(world.events.meals[0].kind, 5);
}
