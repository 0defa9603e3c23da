// Frames only when the picture changes: the decisions of the paced loop, on a clock passed in.
#include "loop/frame_pace.h"

#include <chrono>

#include "settings/config.h"

// Weighs each pass of the loop against the last frame drawn. frame_pace_due gives the verdict,
// frame_pace_drawn must follow each frame so that both bounds count from it, and
// frame_pace_wait_us turns the same bounds into a rest. The caller puts frame_pace_now's time in
// the pass.
int frames_kind = FRAMES_AS_FAST_AS_POSSIBLE;

void frames_kind_load(void)
{
   bool on_change = config_get_int(CONFIG_FRAMES, FRAMES_AS_FAST_AS_POSSIBLE) == FRAMES_ON_CHANGE;
   frames_kind = on_change ? FRAMES_ON_CHANGE : FRAMES_AS_FAST_AS_POSSIBLE;
}

void frames_kind_store(void)
{
   config_set_int(CONFIG_FRAMES, frames_kind);
}

// Long enough ago that every bound has passed.
static const int64_t FRAME_PACE_LONG_AGO = -((int64_t)1 << 40);

int64_t frame_pace_now(void)
{
   auto since = std::chrono::steady_clock::now().time_since_epoch();
   return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

void frame_pace_reset(FramePace *pace)
{
   // 2^40 microseconds, about 12.7 days, before the clock's zero: past the refresh bound at once,
   // yet far from overflowing the subtraction in frame_pace_due.
   pace->drawn_us = FRAME_PACE_LONG_AGO;
   pace->pointer_x = -1;
   pace->pointer_y = -1;
}

bool frame_pace_pointer_moved(const FramePace *pace, const FramePass *pass)
{
   return pass->pointer_x != pace->pointer_x || pass->pointer_y != pace->pointer_y;
}

bool frame_pace_due(const FramePace *pace, const FramePass *pass)
{
   if (pass->stepped || pass->picked || pass->pause_ended)
      return true;
   int64_t since = pass->now_us - pace->drawn_us;
   if (since >= FRAME_PACE_REFRESH_US)
      return true;
   return frame_pace_pointer_moved(pace, pass) && since >= FRAME_PACE_POINTER_US;
}

void frame_pace_drawn(FramePace *pace, const FramePass *pass)
{
   pace->drawn_us = pass->now_us;
   pace->pointer_x = pass->pointer_x;
   pace->pointer_y = pass->pointer_y;
}

int frame_pace_wait_us(const FramePace *pace, const FramePass *pass)
{
   if (frame_pace_due(pace, pass))
      return 0;
   int64_t since = pass->now_us - pace->drawn_us;
   int64_t until = FRAME_PACE_REFRESH_US - since;
   // For a pointer moved 4000 us after the last frame, the rest falls from 96000 to 6000. Neither
   // bound has passed here, or frame_pace_due would have returned true, so the result stays above
   // 0.
   if (frame_pace_pointer_moved(pace, pass) && FRAME_PACE_POINTER_US - since < until)
      until = FRAME_PACE_POINTER_US - since;
   return (int)until;
}
