// Pause, the processor at rest while the game waits, and the signals that quit.
#include "cpu_time.h"
#include "game_test.h"
#include "helpers.h"
#include "seeds.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// The planet's disc on a 640x480 frame, as in the play tests.
enum { DISC_X = 320, DISC_Y = 240, DISC_R = 150 };

// Where the pause notice sits on a 640x480 frame: two centred lines of
// the 8-pixel font, 12 pixels apart, around the middle.
enum { NOTICE_TITLE_Y = 228, NOTICE_HINT_Y = 240 };

// How long a process's processor time is sampled, and the gate: at most
// this many points of a core above the bare window, and never above the
// ceiling.
const double CPU_SAMPLE_S = 3.0;
const double CPU_MARGIN_POINTS = 3.0;
const double CPU_CEILING_POINTS = 10.0;

// Points of one core the process used over the sample.
static double cpu_points(pid_t pid)
{
   double before = cpu_time_of(pid);
   auto start = std::chrono::steady_clock::now();
   sleep_ms((int)(CPU_SAMPLE_S * 1000));
   double after = cpu_time_of(pid);
   std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
   return 100.0 * (after - before) / wall.count();
}

static bool shows_pause_notice(const Picture &p)
{
   return text_at(p, "PAUSED", 320 - 3 * 8, NOTICE_TITLE_Y, WHITE_ON_BLACK) &&
          text_at(p, "P: go on", 320 - 4 * 8, NOTICE_HINT_Y, WHITE_ON_BLACK);
}

// Pixels that differ between two frames of the same size, leaving out the
// frame rate line at the top left.
static int pixels_changed_besides_fps(const Picture &a, const Picture &b)
{
   int changed = 0;
   for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++) {
         if (y < 8 && x < 12 * 8)
            continue;
         changed += a.at(x, y) != b.at(x, y) ? 1 : 0;
      }
   return changed;
}

class Pause : public GameTest {
protected:
   // Plays a seeded game until its score line shows points.
   long start_scoring()
   {
      unsigned seed = seed_scoring_within(100);
      EXPECT_NE(seed, 0u);
      start_in_main_menu(WINDOWED_640X480X16, seed);
      return play_until_scored();
   }

   bool wait_paused()
   {
      return wait_for_picture(shows_pause_notice);
   }
};

TEST_F(Pause, IdleMenuAndPauseRestBesideABareWindow)
{
   start_program(DUNECOIL_IDLE_FLOOR, {});
   ASSERT_TRUE(wait_window(640, 480));
   sleep_ms(500);
   double floor = cpu_points(pid());
   kill(pid(), SIGKILL);
   wait_exit();

   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   sleep_ms(500);
   double menu = cpu_points(pid());

   tap("p");
   ASSERT_TRUE(wait_playing());
   tap("p");
   ASSERT_TRUE(wait_paused());
   sleep_ms(500);
   double paused = cpu_points(pid());

   std::cout << "processor, points of a core over " << CPU_SAMPLE_S << " s: bare window "
             << floor << ", main menu " << menu << ", paused " << paused << "\n";
   EXPECT_LE(menu, floor + CPU_MARGIN_POINTS);
   EXPECT_LE(paused, floor + CPU_MARGIN_POINTS);
   EXPECT_LE(menu, CPU_CEILING_POINTS);
   EXPECT_LE(paused, CPU_CEILING_POINTS);
}

TEST_F(Pause, EitherKeyFreezesTheFrameAndEitherGoesOn)
{
   const struct { const char *pause; const char *go_on; } KEYS[] = {
      { "p",     "Pause" },
      { "Pause", "p"     },
   };
   start_playing();
   for (const auto &keys : KEYS) {
      SCOPED_TRACE(keys.pause);
      // A click far from the middle turns the view for a second or more.
      x_click(DISC_X + 100, DISC_Y + 60);
      sleep_ms(200);
      tap(keys.pause);
      ASSERT_TRUE(wait_paused());
      Picture first, second;
      ASSERT_TRUE(screenshot(&first));
      sleep_ms(1000);
      ASSERT_TRUE(screenshot(&second));
      EXPECT_TRUE(shows_pause_notice(first));
      EXPECT_EQ(pixels_changed_besides_fps(first, second), 0);

      // A click while paused is not a pick: no marker, no new turn.
      x_click(DISC_X - 100, DISC_Y - 60);
      Picture clicked;
      ASSERT_TRUE(screenshot(&clicked));
      EXPECT_EQ(pixels_changed_besides_fps(first, clicked), 0);

      tap(keys.go_on);
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); }));
      sleep_ms(300);
      Picture moving;
      ASSERT_TRUE(screenshot(&moving));
      EXPECT_GT(picture_changed(second, moving, DISC_X, DISC_Y, DISC_R, 3), 0.05);
      // Let the turn settle before the next round.
      sleep_ms(2000);
   }
}

TEST_F(Pause, LostFocusPausesAndOnlyTheKeyGoesOn)
{
   start_playing();
   x_focus_elsewhere();
   ASSERT_TRUE(wait_paused());
   Picture paused;
   ASSERT_TRUE(screenshot(&paused));
   // The screenshot gave the focus back to the game's window: still paused.
   sleep_ms(500);
   Picture still;
   ASSERT_TRUE(screenshot(&still));
   EXPECT_TRUE(shows_pause_notice(still));
   EXPECT_EQ(pixels_changed_besides_fps(paused, still), 0);
   tap("p");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); }));
}

TEST_F(Pause, EscapeWhilePausedScoresTheGame)
{
   long seen = start_scoring();
   ASSERT_GT(seen, 0);
   tap("p");
   ASSERT_TRUE(wait_paused());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   long shown = number_in_centred_line(capture(), 320, 40, "Hooray, you've got a TOPSCORE of ",
                                       " points.", GREEN_ON_BLACK);
   EXPECT_GE(shown, seen);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings()[2], shown);
}

TEST_F(Pause, CloseButtonWhilePausedScoresAndQuits)
{
   long seen = start_scoring();
   ASSERT_GT(seen, 0);
   tap("p");
   ASSERT_TRUE(wait_paused());
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   ASSERT_EQ(saved_settings().size(), 7u);
   EXPECT_GE(saved_settings()[2], seen);
}

// Ctrl+C in the terminal, a logout, a polite kill: each ends the game the
// way the close button does.
class QuitSignal : public Pause, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSignal, DuringAScoringGameKeepsTheScore)
{
   long seen = start_scoring();
   ASSERT_GT(seen, 0);
   ASSERT_EQ(kill(pid(), GetParam()), 0);
   EXPECT_EQ(wait_exit(), 0);
   ASSERT_EQ(saved_settings().size(), 7u);
   EXPECT_GE(saved_settings()[2], seen);
}

TEST_P(QuitSignal, InTheMenuQuitsWithTheSettings)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu({ 4, 1, 77, DRIVER_WINDOWED, 640, 480, 16 }));
   remove_file("dunecoil.opt");
   ASSERT_EQ(kill(pid(), GetParam()), 0);
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), SettingsWords({ 4, 1, 77, DRIVER_WINDOWED, 640, 480, 16 }));
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                            return std::string(sigabbrev_np(info.param));
                         });
