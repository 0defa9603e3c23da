// Seeded games for the sound tests: where the first meal is heard, and where to click to make the snake bite itself.
#ifndef DUNECOIL_E2E_SOUND_SEEDS_H
#define DUNECOIL_E2E_SOUND_SEEDS_H

#include <functional>

// The first meal of a seeded game left alone.
struct FirstMeal {
   unsigned seed;   // 0 when no seed served
   int step;        // the logic step that ate it, from 1
   int kind;
   int pan;         // as the game pans it, 0 (left) to 255 (right)
   int meals;       // how many that step ate
};

// The first seed whose game first eats between `from` and `to` steps,
// still alive, a molecule for which wanted(kind, pan) holds.
FirstMeal seed_first_meal(int from, int to, const std::function<bool(int kind, int pan)> &wanted);

// The point of a 640x480 window to click at `step` of the seed's game,
// left alone until then, so that the snake turns back into its own body:
// on the planet, `behind` planet units behind the head. False if that
// point is not on the visible side.
bool seed_bite_click(unsigned seed, int step, float behind, int *x, int *y);

#endif
