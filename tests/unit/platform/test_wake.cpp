// Wake: a rest ends when what it waits for comes, and lasts its whole time otherwise.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <allegro.h>

#include "platform/wake.h"

typedef std::chrono::steady_clock Clock;

// Long enough that a rest cut short is plainly short, even on a busy machine.
static const int REST_US = 400000;
static const int NEWS_AFTER_MS = 20;
static const double CUT_SHORT_MS = 250.0;

// Milliseconds of a rest of REST_US waiting for `wanted`, while another
// thread brings `news` NEWS_AFTER_MS after it began.
static double rest_with_news(int wanted, const std::function<void()> &news)
{
   // The news of the case before, and the short look after input, are past.
   wake_look();
   wake_rest(1, WAKE_FOR_INPUT);
   wake_look();
   Clock::time_point start = Clock::now();
   std::thread bringer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(NEWS_AFTER_MS));
      news();
   });
   wake_rest(REST_US, wanted);
   std::chrono::duration<double, std::milli> rested = Clock::now() - start;
   bringer.join();
   return rested.count();
}

static double rest_alone(int most_us, int wanted)
{
   Clock::time_point start = Clock::now();
   wake_rest(most_us, wanted);
   std::chrono::duration<double, std::milli> rested = Clock::now() - start;
   return rested.count();
}

class Wake : public ::testing::Test {
protected:
   void SetUp() override { wake_install(); }
   void TearDown() override
   {
      mouse_callback = NULL;
      keyboard_lowlevel_callback = NULL;
   }
};

TEST_F(Wake, ARestEndsForWhatItWaitsForAndInputOnly)
{
   const struct {
      const char *news;
      int wanted;
      std::function<void()> bring;
      bool ends_rest;
   } CASES[] = {
      { "a step, waited for",       WAKE_FOR_STEP,  [] { wake_step(); },                          true  },
      { "a step, not waited for",   WAKE_FOR_INPUT, [] { wake_step(); },                          false },
      { "a move, waited for",       WAKE_FOR_MOVE,  [] { mouse_callback(MOUSE_FLAG_MOVE); },      true  },
      { "a move, not waited for",   WAKE_FOR_STEP,  [] { mouse_callback(MOUSE_FLAG_MOVE); },      false },
      { "a press of the button",    WAKE_FOR_INPUT, [] { mouse_callback(MOUSE_FLAG_LEFT_DOWN); }, true  },
      { "a release of the button",  WAKE_FOR_STEP,  [] { mouse_callback(MOUSE_FLAG_LEFT_UP); },   true  },
      { "a key",                    WAKE_FOR_INPUT, [] { keyboard_lowlevel_callback(KEY_P); },    true  },
      { "the close button",         WAKE_FOR_INPUT, [] { wake_input(); },                         true  },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.news);
      double rested = rest_with_news(c.wanted, c.bring);
      if (c.ends_rest) {
         EXPECT_GE(rested, NEWS_AFTER_MS);
         EXPECT_LT(rested, CUT_SHORT_MS);
      } else {
         EXPECT_GE(rested, REST_US / 1000.0);
      }
   }
}

TEST_F(Wake, NewsBeforeTheRestEndsItAtOnceAndInputIsLookedAtAgainSoon)
{
   // A step after the look, before the rest, while only input was wanted.
   wake_look();
   wake_rest(1, WAKE_FOR_INPUT);
   wake_step();
   EXPECT_LT(rest_alone(REST_US, WAKE_FOR_STEP), CUT_SHORT_MS);

   // Input taken in by the look: the library may still be updating the
   // mouse and keys, so the rest after it is only a short look. (The rest
   // before the look ends at once for the key, and takes its wake-up.)
   keyboard_lowlevel_callback(KEY_P);
   EXPECT_LT(rest_alone(REST_US, WAKE_FOR_INPUT), CUT_SHORT_MS);
   wake_look();
   double settle = rest_alone(REST_US, WAKE_FOR_INPUT);
   EXPECT_LT(settle, CUT_SHORT_MS);
   // Once: the next look found nothing new.
   wake_look();
   EXPECT_GE(rest_alone(REST_US, WAKE_FOR_INPUT), REST_US / 1000.0);
}

TEST_F(Wake, WithoutItsCallbacksARestIsOnlyALook)
{
   // Another callback in place (the help page sets its own): nothing would
   // wake the rest.
   mouse_callback = NULL;
   wake_look();
   double rested = rest_alone(REST_US, WAKE_FOR_INPUT);
   EXPECT_GE(rested, WAKE_LOOK_US / 1000.0);
   EXPECT_LT(rested, CUT_SHORT_MS);
}
