// Step events: what a game's logic step and picks did, kept as data for the shell to act on.
#ifndef DUNECOIL_EVENTS_H
#define DUNECOIL_EVENTS_H

#include <stdint.h>

#include "math/vec3.h"

// More meals than this between two reads are counted in full by the score
// but not listed; one step eats one or two in practice.
enum { EVENTS_MEALS_MAX = 16 };

// One molecule eaten: its kind and where it floated (model space) before
// it was spawned anew.
struct Meal {
   int32_t kind;
   Vec3 pos;
};

// Filled by world_tick (meals, bite) and world_pick (picked); nothing in
// the World reads it. The reader clears it once it has acted on it, so a
// frame that runs several steps hands over each event exactly once.
struct WorldEvents {
   int32_t meal_count;               // 0..EVENTS_MEALS_MAX
   Meal meals[EVENTS_MEALS_MAX];     // in the order they were eaten
   bool bitten;                      // the head bit the body: the game is over
   bool picked;                      // a click hit a face of the planet
};

void world_events_clear(WorldEvents *events);

// Lists a meal; past EVENTS_MEALS_MAX it is dropped.
void world_events_add_meal(WorldEvents *events, int kind, const Vec3 *pos);

#endif
