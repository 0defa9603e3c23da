// Seeded games for the sound tests: where the first meal is heard, and where to click to make the snake bite itself.
#ifndef DUNECOIL_E2E_SOUND_SEEDS_H
#define DUNECOIL_E2E_SOUND_SEEDS_H

#include <functional>
#include <vector>

// The first meal of a seeded game left alone.
struct FirstMeal {
   unsigned seed;   // 0 when no seed served
   int step;        // the logic step that ate it, from 1
   int kind;
   int pan;         // as the game pans it, 0 (left) to 255 (right)
   int meals;       // how many that step ate
};

struct World;

// A click of the left button at a point of a 640x480 window, once the
// game has run `step` logic steps.
struct SeedClick {
   int step;
   int x, y;
};

// Plays the seed's game headless as the game plays it: its logic steps,
// and at each click a frame, then the pick. Calls watch(world, step)
// after every step, with the step's events still listed; stops when it
// returns true, when the snake bites itself, or after `steps`.
void seed_play(unsigned seed, const std::vector<SeedClick> &clicks, int steps,
               const std::function<bool(World *world, int step)> &watch);

// The first meal after a click at `click_step` (give or take `slack`
// steps, as a real click falls) at (x, y): the first seed for which every
// such click leads to the same meal, within `to` steps of the start, on
// the side `wanted(pan)` asks for. The pan is the middle one.
FirstMeal seed_meal_after_click(int click_step, int slack, int x, int y, int to,
                                const std::function<bool(int pan)> &wanted);

// The first seed whose game first eats between `from` and `to` steps,
// still alive, a molecule for which wanted(kind, pan) holds.
FirstMeal seed_first_meal(int from, int to, const std::function<bool(int kind, int pan)> &wanted);

// A seed whose game left alone eats once within `first_by` steps, then
// nothing more until `quiet_until`.
unsigned seed_one_meal_within(int first_by, int quiet_until);

// The point of a 640x480 window to click at `step` of the seed's game,
// left alone until then, so that the snake turns back into its own body:
// on the planet, `behind` planet units behind the head. False if that
// point is not on the visible side.
bool seed_bite_click(unsigned seed, int step, float behind, int *x, int *y);

#endif
