// The game loop: the timer handlers and their counters, games one after another.
#ifndef DUNECOIL_GAME_H
#define DUNECOIL_GAME_H

#include <atomic>

#include "shell/choices.h"
#include "shell/quit.h"

// Logic steps per second at Normal pace, the game's first and default
// one; every duration in the game is counted in steps.
enum { LOGIC_STEPS_PER_SECOND = 50 };

// A tenth of a second of steps at most in one pass at Normal pace, for the
// game and its replays: after a stall (a stopped process, a suspended
// machine) the rest is dropped rather than run unseen.
enum { GAME_MAX_STEPS_PER_PASS = LOGIC_STEPS_PER_SECOND / 10 };

// The same tenth of a second at `pace` (PACE_*, history/pace.h).
int game_max_steps_per_pass(int pace);

// Makes tick_timer run at `pace`'s steps per second from now on (after
// init_display has installed it).
void game_timer_set_pace(int pace);


// The only data shared with Allegro's timer thread. tick_timer adds to
// tick_counter and the loop takes one off per step it runs; the loop counts
// frames into frame_counter and fps_timer moves that count into fps once a
// second. Everything else of the game belongs to the main thread alone.
extern std::atomic<int> tick_counter;    // logic steps due, not yet run
extern std::atomic<int> frame_counter;   // passes begun since the last second
extern std::atomic<int> fps;             // passes in the last whole second; 0 early in a game

// Timer handlers, installed by init_display: 50 times (then at the pace
// of the game or replay shown) and once a second.
void tick_timer(void);
void fps_timer(void);


// Shows the first menu and runs games until the player quits; each game
// over is scored against the top score. Returns with no World left; the
// caller writes the settings.
void game_run(void);

// Whether the first game of this run is a player's very first (no best games yet and no
// dunecoil.cfg), which shows the way to steer. Set by main before game_run.
extern bool game_first_ever;

#endif
