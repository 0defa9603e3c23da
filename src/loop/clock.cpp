// The game's clock: the two timer handlers and the counters they share with the main thread.
#include "loop/clock.h"

#include <atomic>

#include <allegro.h>

#include "files/fatal.h"
#include "history/pace.h"
#include "platform/wake.h"

// The only data shared with the library's timer thread. tick_timer adds to
// tick_counter and the main thread takes one off per step it runs; the main
// thread counts frames into frame_counter and fps_timer moves that count
// into fps once a second. Named nowhere outside this file.
static std::atomic<int> tick_counter{0};    // logic steps due, not yet run
static std::atomic<int> frame_counter{0};   // passes begun since the last second
static std::atomic<int> fps{0};             // passes in the last whole second

// The pace tick_timer runs at: clock_start installs it at Normal's rate.
static int timer_pace = PACE_NORMAL;

int game_max_steps_per_pass(int pace)
{
   return pace_steps_per_second(pace) / 10;
}

static void tick_timer(void)
{
   tick_counter++;
   wake_step();
}

static void fps_timer(void)
{
   fps = frame_counter.exchange(0);
}

void clock_start(void)
{
   if (install_int_ex(tick_timer, BPS_TO_TIMER(LOGIC_STEPS_PER_SECOND)) < 0 ||
       install_int_ex(fps_timer, SECS_TO_TIMER(1)) < 0)
      fatal_error("Not enough room to install timer interrupts.");
}

void game_timer_set_pace(int pace)
{
   if (pace == timer_pace)
      return;
   // The library changes the rate of a handler already installed.
   if (install_int_ex(tick_timer, BPS_TO_TIMER(pace_steps_per_second(pace))) == 0)
      timer_pace = pace;
}

void clock_reset(void)
{
   tick_counter = 0;
   frame_counter = 0;
   fps = 0;
}

int clock_steps_due(void)
{
   return tick_counter;
}

void clock_take_step(void)
{
   tick_counter--;
}

void clock_limit_steps(int most)
{
   if (tick_counter > most)
      tick_counter = most;
}

void clock_drop_steps(void)
{
   tick_counter = 0;
}

int clock_take_steps(void)
{
   return tick_counter.exchange(0);
}

void clock_count_frame(void)
{
   frame_counter++;
}

int clock_fps(void)
{
   return fps;
}
