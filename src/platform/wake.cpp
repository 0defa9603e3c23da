// Wake: the main thread rests until what it waits for comes (a logic step, a click, a key, the pointer) or a deadline passes.
#include "platform/wake.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <allegro.h>

// The kinds of news, as bits of wake_came: WAKE_FOR_* and this.
static const int WAKE_CAME_INPUT = 1 << 2;

static const int MOUSE_BUTTON_FLAGS = MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_LEFT_UP |
                                      MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_RIGHT_UP |
                                      MOUSE_FLAG_MIDDLE_DOWN | MOUSE_FLAG_MIDDLE_UP;

// The pipe the callbacks write a byte into to end a rest; -1 until
// wake_install made it. Its ends never block.
static int wake_pipe[2] = { -1, -1 };

// What came since the main thread last looked (bits as above), and what
// its rest waits for: written by the callbacks' threads and the main one.
static std::atomic<int> wake_came{0};
static std::atomic<int> wake_wanted{WAKE_FOR_STEP | WAKE_FOR_MOVE};
// A byte is in the pipe, or on its way: one is enough.
static std::atomic<bool> wake_pending{false};
// Input came before the last look: the library may still be updating
// mouse_b and key[], so the next rest only looks again soon. Main thread only.
static bool wake_settling = false;

static void wake_news(int kind)
{
   wake_came.fetch_or(kind);
   bool ends_rest = kind == WAKE_CAME_INPUT || (kind & wake_wanted.load()) != 0;
   if (!ends_rest || wake_pipe[1] < 0 || wake_pending.exchange(true))
      return;
   char byte = 0;
   // A full pipe already holds a wake-up.
   ssize_t written = write(wake_pipe[1], &byte, 1);
   (void)written;
}

void wake_step(void)
{
   wake_news(WAKE_FOR_STEP);
}

void wake_input(void)
{
   wake_news(WAKE_CAME_INPUT);
}

// On the library's input thread, for every change of the mouse.
static void wake_mouse_changed(int flags)
{
   wake_news((flags & MOUSE_BUTTON_FLAGS) ? WAKE_CAME_INPUT : (int)WAKE_FOR_MOVE);
}

// On the library's input thread, for every press and release.
static void wake_key_changed(int scancode)
{
   (void)scancode;
   wake_news(WAKE_CAME_INPUT);
}

void wake_install(void)
{
   if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      wake_pipe[0] = wake_pipe[1] = -1;
      return;
   }
   mouse_callback = wake_mouse_changed;
   keyboard_lowlevel_callback = wake_key_changed;
}

void wake_look(void)
{
   wake_settling = (wake_came.exchange(0) & WAKE_CAME_INPUT) != 0;
}

// Takes the pipe's bytes: the next news writes again.
static void wake_drain(void)
{
   char bytes[16];
   while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
   }
   wake_pending.store(false);
}

void wake_rest(int most_us, int wanted)
{
   if (most_us <= 0)
      return;
   bool can_wake = wake_pipe[0] >= 0 && mouse_callback == wake_mouse_changed;
   if ((!can_wake || wake_settling) && most_us > WAKE_LOOK_US)
      most_us = WAKE_LOOK_US;
   wake_settling = false;
   if (!can_wake) {
      std::this_thread::sleep_for(std::chrono::microseconds(most_us));
      return;
   }
   wake_wanted.store(wanted);
   // News that came before the rest began, while it was not wanted: its
   // byte, if it wrote one, would cut the next rest short for nothing.
   if ((wake_came.load() & (wanted | WAKE_CAME_INPUT)) != 0) {
      if (wake_pending.load())
         wake_drain();
      return;
   }
   struct pollfd fd = { wake_pipe[0], POLLIN, 0 };
   struct timespec most = { most_us / 1000000, (long)(most_us % 1000000) * 1000 };
   if (ppoll(&fd, 1, &most, NULL) > 0)
      wake_drain();
}
