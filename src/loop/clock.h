// The game's clock: the timer handlers, the logic steps they make due and the frames counted each second.
#ifndef DUNECOIL_CLOCK_H
#define DUNECOIL_CLOCK_H

// Logic steps per second at Normal pace, the game's first and default
// one; every duration in the game is counted in steps.
enum { LOGIC_STEPS_PER_SECOND = 50 };

// A tenth of a second of steps at most in one pass at Normal pace, for the
// game and its replays: after a stall (a stopped process, a suspended
// machine) the rest is dropped rather than run unseen.
enum { GAME_MAX_STEPS_PER_PASS = LOGIC_STEPS_PER_SECOND / 10 };

// The same tenth of a second at `pace` (PACE_*, history/pace.h).
int game_max_steps_per_pass(int pace);

// Installs the two timer handlers: one that makes a logic step due 50
// times a second (then at the pace of the game or replay shown), one that
// takes the count of frames once a second. After the library's timer is
// installed (init_display); a failure is fatal.
void clock_start(void);

// Makes the steps fall due at `pace`'s steps per second from now on
// (after clock_start).
void game_timer_set_pace(int pace);

// A game or a replay begins: no step due, no frame counted, no rate shown.
void clock_reset(void);

// The logic steps due and not yet run. The timer's thread adds to them at
// any moment; only the main thread takes them off, with the calls below.
int clock_steps_due(void);

// One due step is about to run.
void clock_take_step(void);

// Keeps at most `most` of the steps due (after a stall).
void clock_limit_steps(int most);

// Drops every step due: none runs for the time just gone (a pause, a switch of mode).
void clock_drop_steps(void);

// Takes every step due at once and returns how many there were.
int clock_take_steps(void);

// A pass begun, or a frame drawn, for the rate shown.
void clock_count_frame(void);

// The passes of the last whole second; 0 early in a game or replay.
int clock_fps(void);

#endif
