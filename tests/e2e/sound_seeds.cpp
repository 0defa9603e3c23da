// Sound seeds: the game's own World played headless, with the game's pan, to find meals and the head.
#include "sound_seeds.h"

#include <unistd.h>

#include <allegro.h>

#include "render/frame.h"
#include "sound/sound.h"
#include "world/world.h"

// Replays seeded games without opening a window, so that a test can know beforehand what a seed
// leads to. Both searches run inside in_data_dir, which moves the whole process to the data
// directory and back. Their results leave through captured locals, which keep their empty values
// when the move fails.
enum { GAME_DEPTH = 16, DEFAULT_LOD = 3, MAX_SEED = 3000, WINDOW_W = 640, WINDOW_H = 480 };

// Runs `look` where the game finds its pictures, the project's data.
template <typename Look>
static bool in_data_dir(Look look)
{
   char old_dir[4096];
   if (!getcwd(old_dir, sizeof old_dir) || chdir(DUNECOIL_DATA_DIR) != 0)
      return false;
   // Allegro converts pictures to the current depth as it loads them, so this comes before look.
   set_color_depth(GAME_DEPTH);
   look();
   return chdir(old_dir) == 0;
}

// Returns all zeros when the game ends, or step `to` passes, before a meal.
static FirstMeal first_meal(unsigned seed, int to)
{
   FirstMeal found = { 0, 0, 0, 0, 0 };
   srand(seed);
   World *world = new World;
   world_create(world, DEFAULT_LOD);
   for (int step = 1; step <= to; step++) {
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

// A first meal at or before `from` rejects the seed: with 100 and 200, steps 101 to 200 qualify.
FirstMeal seed_first_meal(int from, int to, const std::function<bool(int kind, int pan)> &wanted)
{
   FirstMeal found = { 0, 0, 0, 0, 0 };
   in_data_dir([&] {
      for (unsigned seed = 1; seed <= MAX_SEED && !found.seed; seed++) {
         FirstMeal meal = first_meal(seed, to);
         if (meal.seed && meal.step > from && meal.meals == 1 && wanted(meal.kind, meal.pan))
            found = meal;
      }
   });
   return found;
}

bool seed_bite_click(unsigned seed, int step, float behind, int *x, int *y)
{
   bool visible = false;
   in_data_dir([&] {
      // Seeded before the world is made, in the same order as first_meal, so both replay the same
      // game.
      srand(seed);
      World *world = new World;
      world_create(world, DEFAULT_LOD);
      for (int i = 0; i < step; i++)
         world_tick(world);
      const Vec3 *head = &world->snake.body[0].pos[0];
      const Vec3 *heading = &world->snake.heading;
      float length = vec3_length(heading);
      // Dividing by the length makes `behind` a distance, whatever the heading's magnitude.
      Vec3 back = { head->x - heading->x / length * behind, head->y - heading->y / length * behind,
                    head->z - heading->z / length * behind };
      MATRIX_f camera;
      frame_view_camera(world, &camera);
      float cx, cy, cz, sx, sy;
      apply_matrix_f(&camera, back.x, back.y, back.z, &cx, &cy, &cz);
      // A 640x640 square starting at y = -80 keeps the projection's centre at 240, the window's
      // middle.
      set_projection_viewport(0, (WINDOW_H - WINDOW_W) / 2, WINDOW_W, WINDOW_W);
      persp_project_f(cx, cy, cz, &sx, &sy);
      *x = (int)sx;
      *y = (int)sy;
      // The near half of the planet faces the viewer, nearer than its centre.
      visible = cz < 2.0f && sx >= 0 && sx < WINDOW_W && sy >= 0 && sy < WINDOW_H;
      delete world;
   });
   return visible;
}
