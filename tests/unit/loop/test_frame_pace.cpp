// Frames only when the picture changes: when a frame is due, and how long the loop may rest.
#include <gtest/gtest.h>

#include "loop/frame_pace.h"
#include "settings/config.h"
#include "support.h"

// A pass `after_us` after the last frame, which was drawn with the
// pointer at 100, 100.
static FramePass pass_after(int64_t after_us, bool stepped, bool picked, bool pause_ended,
                            int pointer_x)
{
   FramePass pass;
   pass.pause_ended = pause_ended;
   pass.stepped = stepped;
   pass.picked = picked;
   // The last frame is at 1000000 us, so after_us is exactly the time passed since it.
   pass.now_us = 1000000 + after_us;
   pass.pointer_x = pointer_x;
   pass.pointer_y = 100;
   return pass;
}

static FramePace drawn_at_one_second(void)
{
   FramePace pace;
   frame_pace_reset(&pace);
   // This pass sets what later ones are measured against: the time, and the pointer at 100, 100.
   FramePass first = pass_after(0, true, false, false, 100);
   frame_pace_drawn(&pace, &first);
   return pace;
}

TEST(FramePace, AFrameIsDueExactlyWhenThePictureMayHaveChanged)
{
   // A due frame has a wait of 0. Otherwise the wait runs to the nearest limit: with a still
   // pointer that is 100 ms after the last frame, so 500 us on leaves 99500; with a moved pointer
   // it is 10 ms, so 9000 us on leaves 1000.
   const struct {
      const char *why;
      int64_t after_us;
      bool stepped, picked, pause_ended;
      int pointer_x;
      bool due;
      int wait_us;
   } CASES[] = {
      { "nothing happened",                  500,   false, false, false, 100, false, 99500 },
      { "a logic step ran",                  500,   true,  false, false, 100, true,  0     },
      { "a pick",                            500,   false, true,  false, 100, true,  0     },
      { "the pause ended",                   500,   false, false, true,  100, true,  0     },
      { "the pointer moved, too soon",       9000,  false, false, false, 101, false, 1000  },
      { "the pointer moved, 10 ms on",       10000, false, false, false, 101, true,  0     },
      { "the pointer still, 10 ms on",       10000, false, false, false, 100, false, 90000 },
      { "the pointer moved, 50 ms on",       50000, false, false, false, 101, true,  0     },
      { "nothing, just short of 100 ms",     99000, false, false, false, 100, false, 1000  },
      { "nothing, 100 ms on",                100000, false, false, false, 100, true, 0     },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.why);
      FramePace pace = drawn_at_one_second();
      FramePass pass = pass_after(c.after_us, c.stepped, c.picked, c.pause_ended, c.pointer_x);
      EXPECT_EQ(frame_pace_due(&pace, &pass), c.due);
      EXPECT_EQ(frame_pace_wait_us(&pace, &pass), c.wait_us);
      // A move is reported even when it is too soon to draw it, as at 9000 us.
      EXPECT_EQ(frame_pace_pointer_moved(&pace, &pass), c.pointer_x != 100);
   }
}

TEST(FramePace, TheLoopRestsUntilAFrameIsDueAndAResetDrawsAtOnce)
{
   FramePace pace;
   frame_pace_reset(&pace);
   FramePass pass = pass_after(0, false, false, false, 100);
   // Nothing happened in this pass, so only the reset can make the frame due.
   EXPECT_TRUE(frame_pace_due(&pace, &pass));
   frame_pace_drawn(&pace, &pass);
   // The pointer moves one pixel every 3000 us, so the sweep meets both limits: at 3000 us it has
   // moved and the rest must end by 10000 us, not at the refresh.
   for (int64_t after = 0; after < 2 * FRAME_PACE_REFRESH_US; after += 250) {
      FramePass later = pass_after(after, false, false, false, 100 + (int)(after / 3000));
      // A loop that can be woken rests until a frame is due, and no longer.
      int wait = frame_pace_wait_us(&pace, &later);
      ASSERT_GE(wait, 0);
      ASSERT_LE(wait, FRAME_PACE_REFRESH_US);
      // A copy moved ahead by the wait, with no new event, checks that the rest was long enough.
      // The sweep itself goes on from the unmoved pass.
      FramePass then = later;
      then.now_us += wait;
      ASSERT_TRUE(frame_pace_due(&pace, &then));
      if (frame_pace_due(&pace, &later))
         frame_pace_drawn(&pace, &later);
   }
}

TEST(FramePace, ThePointerAloneGetsAtMostAHundredFramesASecond)
{
   FramePace pace = drawn_at_one_second();
   int frames = 0;
   // The pointer moves at every look for one second.
   for (int64_t after = 100; after <= 1000000; after += 100) {
      FramePass pass = pass_after(after, false, false, false, 100 + (int)(after / 100));
      if (frame_pace_due(&pace, &pass)) {
         frame_pace_drawn(&pace, &pass);
         frames++;
      }
   }
   EXPECT_EQ(frames, 100);
}

TEST(FramePace, TheKindComesFromTheConfigAndGoesBack)
{
   ScratchDir dir(false);
   const struct { const char *text; int kind; } CASES[] = {
      { "[dunecoil]\nframes = 1\n", FRAMES_ON_CHANGE },
      { "[dunecoil]\nframes = 0\n", FRAMES_AS_FAST_AS_POSSIBLE },
      { "[dunecoil]\nframes = 2\n", FRAMES_AS_FAST_AS_POSSIBLE },
      { "[dunecoil]\nframes = -1\n", FRAMES_AS_FAST_AS_POSSIBLE },
      { "",                         FRAMES_AS_FAST_AS_POSSIBLE },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.text);
      // Starting from the other kind shows that loading really writes the fallback for 0, 2, -1
      // and a file with no such line, instead of leaving the old value.
      frames_kind = FRAMES_ON_CHANGE;
      dir.write_file(CONFIG_FILE, c.text, strlen(c.text));
      config_load();
      frames_kind_load();
      EXPECT_EQ(frames_kind, c.kind);
   }
   frames_kind = FRAMES_ON_CHANGE;
   frames_kind_store();
   // Reads the value from the config in memory; no save is made here.
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, -1), FRAMES_ON_CHANGE);
   // The kind is a global, so it is left at what a config without the setting gives, for the tests
   // that run later.
   frames_kind = FRAMES_AS_FAST_AS_POSSIBLE;
}
