// Seed search: the game's World played headless, as many logic steps as asked, for one seed after another.
#include "seeds.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <allegro.h>

#include "world/world.h"

enum { GAME_DEPTH = 16, DEFAULT_LOD = 3, MAX_SEED = 5000 };

// The steps after which the game first has a score, or -1 if not within
// max_steps (or the snake bites itself first).
static int steps_to_first_score(unsigned seed, int max_steps)
{
   srand(seed);
   World *world = new World;
   world_create(world, DEFAULT_LOD);
   int scored_at = -1;
   for (int step = 1; step <= max_steps && scored_at < 0; step++) {
      if (world_tick(world) != -1)
         break;
      if (world->snake.score > 0)
         scored_at = step;
   }
   delete world;
   return scored_at;
}

// Runs the search where the game finds its pictures: the project's data.
template <typename Wanted>
static unsigned first_seed(Wanted wanted)
{
   char old_dir[4096];
   if (!getcwd(old_dir, sizeof old_dir) || chdir(DUNECOIL_DATA_DIR) != 0)
      return 0;
   // The game's bitmaps, and so what a World allocates, follow the depth.
   set_color_depth(GAME_DEPTH);
   unsigned found = 0;
   for (unsigned seed = 1; seed <= MAX_SEED && !found; seed++)
      if (wanted(seed))
         found = seed;
   if (chdir(old_dir) != 0)
      return 0;
   return found;
}

unsigned seed_scoring_within(int max_steps)
{
   return first_seed([=](unsigned seed) { return steps_to_first_score(seed, max_steps) > 0; });
}

unsigned seed_scoring_nothing_for(int steps)
{
   return first_seed([=](unsigned seed) { return steps_to_first_score(seed, steps) < 0; });
}

unsigned seed_first_scoring_between(int from, int to)
{
   return first_seed([=](unsigned seed) { return steps_to_first_score(seed, to) > from; });
}
