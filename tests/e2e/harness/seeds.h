// Seeds for the game's generator, chosen by playing the game's own logic headless, untouched.
#ifndef DUNECOIL_E2E_SEEDS_H
#define DUNECOIL_E2E_SEEDS_H

// Left alone, a game's course depends only on the seed: the logic steps
// draw from rand() in a fixed order and nothing else changes them. These
// search the seeds 1, 2, ... with the World the game itself builds (at
// the default level of detail), so they keep working when the game's
// rules change. Both return 0 when no seed up to a bound serves.

// A seed whose game scores within max_steps logic steps, still alive.
unsigned seed_scoring_within(int max_steps);

// A seed whose game has scored nothing after `steps` logic steps.
unsigned seed_scoring_nothing_for(int steps);

// A seed whose game first scores after more than `from` logic steps and
// within `to`, still alive.
unsigned seed_first_scoring_between(int from, int to);

#endif
