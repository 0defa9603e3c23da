// Sound seeds: the game's own World played headless, with the game's pan, to find meals and the head.
#include "sound_seeds.h"

#include <math.h>
#include <unistd.h>

#include <allegro.h>

#include "render/frame.h"
#include "sound/sound.h"
#include "world/pick.h"
#include "world/world.h"

// Searches for seeds by replaying whole games until one gives the meal, or the quiet, that a sound
// test needs. Games run inside in_data_dir, where rand() is seeded, a fresh World is built and
// ticked, and a step's events are read before they are cleared. seed_play is the shared player
// behind the searches with a click and the one for a single meal. Seeds are tried from 1 upwards,
// which leaves 0 free to mean that none served.
enum { GAME_DEPTH = 16, DEFAULT_LOD = 3, MAX_SEED = 3000, WINDOW_W = 640, WINDOW_H = 480 };
const float CAMERA_DEPTH = 2.0f;
const float FACING_MIN = 0.3f;

// Runs `look` where the game finds its pictures, the project's data.
template <typename Look>
static bool in_data_dir(Look look)
{
   char old_dir[4096];
   // If either call fails, look never runs, and callers that ignore the result return what they
   // had set beforehand, such as a seed of 0.
   if (!getcwd(old_dir, sizeof old_dir) || chdir(DUNECOIL_DATA_DIR) != 0)
      return false;
   // create_bitmap uses the depth current at the call, so this must come before look makes a
   // frame.
   set_color_depth(GAME_DEPTH);
   look();
   return chdir(old_dir) == 0;
}

static FirstMeal first_meal(unsigned seed, int to)
{
   FirstMeal found = { 0, 0, 0, 0, 0 };
   srand(seed);
   World *world = new World;
   world_create(world, DEFAULT_LOD);
   for (int step = 1; step <= to; step++) {
      // A step that ends the game is dropped before its events are read, so a meal in that same
      // step does not count.
      if (world_tick(world) != -1)
         break;
      if (world->events.meal_count > 0) {
         found = { seed, step, world->events.meals[0].kind,
                   sound_pan(world, &world->events.meals[0].pos), world->events.meal_count };
         break;
      }
      world_events_clear(&world->events);
   }
   delete world;
   return found;
}

FirstMeal seed_first_meal(int from, int to, const std::function<bool(int kind, int pan)> &wanted)
{
   FirstMeal found = { 0, 0, 0, 0, 0 };
   in_data_dir([&] {
      for (unsigned seed = 1; seed <= MAX_SEED && !found.seed; seed++) {
         FirstMeal meal = first_meal(seed, to);
         // With from 100 and to 200, steps 101 to 200 are accepted. A first meal at step 100 rules
         // the seed out, as play stopped there, and so do two meals in one step.
         if (meal.seed && meal.step > from && meal.meals == 1 && wanted(meal.kind, meal.pan))
            found = meal;
      }
   });
   return found;
}

void seed_play(unsigned seed, const std::vector<SeedClick> &clicks, int steps,
               const std::function<bool(World *world, int step)> &watch)
{
   in_data_dir([&] {
      BITMAP *frame = create_bitmap(WINDOW_W, WINDOW_H);
      srand(seed);
      World *world = new World;
      world_create(world, DEFAULT_LOD);
      size_t next = 0;
      // Step 0 ticks nothing and only lets clicks fall before the first tick. A click at step 5
      // comes after tick 5, so tick 6 is the first it can change.
      for (int step = 0; step <= steps; step++) {
         if (step > 0) {
            int result = world_tick(world);
            // watch stands first in the test so that it also sees the step in which the game ends.
            if (watch(world, step) || result != -1)
               break;
            world_events_clear(&world->events);
         }
         // Clicks must come in ascending order of step: one listed too late never matches and
         // holds back those behind it.
         for (; next < clicks.size() && clicks[next].step == step; next++) {
            world_render(world, frame);
            world_pick(world, clicks[next].x, clicks[next].y);
            // Drops whatever the pick listed, so that watch sees the next step's events alone.
            world_events_clear(&world->events);
         }
      }
      delete world;
      destroy_bitmap(frame);
   });
}

// The first meal after one click, as seed_play plays it.
static FirstMeal meal_after(unsigned seed, const SeedClick &click, int to)
{
   FirstMeal found = { 0, 0, 0, 0, 0 };
   seed_play(seed, { click }, to, [&](World *world, int step) {
      if (world->events.meal_count == 0)
         return false;
      // A meal at or before the click's step was eaten before the click fell. The play then ends
      // with found still empty, and the caller passes over the seed.
      if (step > click.step)
         found = { seed, step, world->events.meals[0].kind,
                   sound_pan(world, &world->events.meals[0].pos), world->events.meal_count };
      return true;
   });
   return found;
}

FirstMeal seed_meal_after_click(int click_step, int slack, int x, int y, int to,
                                const std::function<bool(int pan)> &wanted)
{
   // A real click may also land a pixel or two off.
   enum { PAN_SPREAD_MAX = 6, PIXEL_SLACK = 2 };
   for (unsigned seed = 1; seed <= MAX_SEED; seed++) {
      FirstMeal first = meal_after(seed, { click_step, x, y }, to);
      if (!first.seed || first.meals != 1 || !wanted(first.pan))
         continue;
      bool same = true;
      int low = first.pan, high = first.pan;
      // With a slack of 2 this replays 5 steps at 3 diagonal offsets, 15 games in all, unless one
      // that differs ends both loops early.
      for (int step = click_step - slack; step <= click_step + slack && same; step++) {
         for (int dx = -PIXEL_SLACK; dx <= PIXEL_SLACK && same; dx += PIXEL_SLACK) {
            FirstMeal meal = meal_after(seed, { step, x + dx, y + dx }, to);
            // The kind and the side must agree with the first play, but the meal may fall on
            // another step.
            same = meal.seed && meal.meals == 1 && meal.kind == first.kind && wanted(meal.pan);
            low = meal.pan < low ? meal.pan : low;
            high = meal.pan > high ? meal.pan : high;
         }
      }
      // Pans from 40 to 46 pass and are reported as 43, while 40 to 47 lie too far apart.
      if (same && high - low <= PAN_SPREAD_MAX) {
         first.pan = (low + high) / 2;
         return first;
      }
   }
   return { 0, 0, 0, 0, 0 };
}

unsigned seed_one_meal_within(int first_by, int quiet_until)
{
   for (unsigned seed = 1; seed <= MAX_SEED; seed++) {
      int meals = 0, first = 0;
      seed_play(seed, {}, quiet_until, [&](World *world, int step) {
         if (world->events.meal_count == 0)
            return false;
         meals += world->events.meal_count;
         first = first ? first : step;
         // A second meal already rules the seed out, so the rest of its game is not played.
         return meals > 1;
      });
      if (meals == 1 && first <= first_by)
         return seed;
   }
   return 0;
}

bool seed_bite_click(unsigned seed, int step, float behind, int *x, int *y)
{
   bool visible = false;
   in_data_dir([&] {
      srand(seed);
      World *world = new World;
      world_create(world, DEFAULT_LOD);
      for (int i = 0; i < step; i++)
         world_tick(world);
      const Vec3 *head = &world->snake.body[0].pos[0];
      const Vec3 *heading = &world->snake.heading;
      float length = vec3_length(heading);
      // Dividing by the length makes behind a distance whatever the heading's size: heading (2, 0,
      // 0) and behind 0.5 give a point 0.5 back along x.
      Vec3 back = { head->x - heading->x / length * behind, head->y - heading->y / length * behind,
                    head->z - heading->z / length * behind };
      MATRIX_f camera;
      frame_view_camera(world, &camera);
      float cx, cy, cz, sx, sy;
      apply_matrix_f(&camera, back.x, back.y, back.z, &cx, &cy, &cz);
      // A square viewport, 640 by 640 from y = -80, keeps both axes at one scale and puts the
      // centre at (320, 240). Camera point (0.5, 0, 1) lands at (480, 240).
      set_projection_viewport(0, (WINDOW_H - WINDOW_W) / 2, WINDOW_W, WINDOW_W);
      persp_project_f(cx, cy, cz, &sx, &sy);
      *x = (int)sx;
      *y = (int)sy;
      // Well inside the planet's outline: the surface there faces the
      // viewer (its normal, from the centre at depth 2, against the line
      // of sight) at more than a grazing angle.
      float nx = cx, ny = cy, nz = cz - CAMERA_DEPTH;
      // The cosine between the normal and the direction back to the viewer: 1 at (0, 0, 1),
      // straight ahead, and 0 on the outline. The limit of 0.3 allows about 73 degrees.
      float facing = -(nx * cx + ny * cy + nz * cz) /
                     (sqrtf(nx * nx + ny * ny + nz * nz) * sqrtf(cx * cx + cy * cy + cz * cz));
      visible = facing > FACING_MIN;
      delete world;
   });
   return visible;
}
