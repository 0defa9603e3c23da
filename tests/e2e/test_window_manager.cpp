// Under a window manager: Quit and the close button end the process quickly, with every save made.
#include "game_test.h"
#include "seeds.h"

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "history/table_format.h"

typedef std::chrono::steady_clock Clock;

// The end of the process is looked for this often.
static const std::chrono::milliseconds EXIT_POLL(2);

// Quitting may take at most this share of the start-up measured in the same run (from the
// exec to the main menu on the screen). The game reaches the X server through a slow link (a
// millisecond for each answer, see slow_replies.cpp), as on a desktop whose server is busy:
// what waits for the server's answers one by one then shows in both times, and a loaded
// machine stretches both alike.
static const double QUIT_SHARE_OF_START = 0.35;

static double ms_since(Clock::time_point from)
{
   return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

class WindowManager : public GameTest {
protected:
   void SetUp() override
   {
      GameTest::SetUp();
      std::string error;
      ASSERT_TRUE(x_session_start_window_manager(&error)) << error;
   }

   void TearDown() override
   {
      GameTest::TearDown();
      x_session_stop_window_manager();
   }

   // Starts a seeded game that scores early, through the slow link, and times its start to
   // the main menu.
   void start_timed(double *start_ms)
   {
      unsigned seed = seed_scoring_within(100);
      ASSERT_NE(seed, 0u);
      write_settings(WINDOWED_640X480X16);
      Clock::time_point started = Clock::now();
      start_with_env({ "LD_PRELOAD=" DUNECOIL_FIXED_CLOCK " " DUNECOIL_SLOW_REPLIES,
                       "DUNECOIL_E2E_TIME=" + std::to_string(seed) });
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
      *start_ms = ms_since(started);
   }

   // A while of a player's first minutes: a game that scores and ends with Escape (its name
   // taken as offered), another look, a larger mode and back, the level of detail changed.
   void play_a_while(long *score)
   {
      tap("p");
      ASSERT_TRUE(wait_playing());
      ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
         *score = frame_score(p);
         return *score > 0;
      }));
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("o");
      ASSERT_TRUE(wait_options_menu());
      change_mode(1, 800, 600);
      change_mode(-1, 640, 480);
      tap("l");
      tap("b");
      ASSERT_TRUE(wait_main_menu());
   }

   void change_mode(int steps, int width, int height)
   {
      tap("v");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) {
         return text_find(p, "Graphics Mode", 0, 0, p.width - 104, p.height - 8, DARK_ON_LIGHT);
      }));
      select_in_mode_dialog(DRIVER_AUTO_WINDOWED, steps, DEPTH_16);
      tap("Return");
      ASSERT_TRUE(wait_window(width, height));
      ASSERT_TRUE(wait_options_menu());
   }

   // Waits for the end of the process, looking often; the time from `from` to it.
   double ms_to_exit(Clock::time_point from, int *status)
   {
      *status = -1;
      while (ms_since(from) < EXIT_TIMEOUT_MS) {
         if (!running()) {
            double ms = ms_since(from);
            *status = wait_exit();
            return ms;
         }
         std::this_thread::sleep_for(EXIT_POLL);
      }
      return ms_since(from);
   }

   // The game's final score, which it may have raised after the frame that was read: the
   // table's.
   long final_score()
   {
      std::string bytes = read_file("dunecoil.scores");
      Table table;
      if (!table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table) ||
          table.entries.empty())
         return -1;
      return table.entries[0].score;
   }

   // What the quit must have kept: the settings with the top score and the level of detail
   // chosen (Normal, then one step), the game in the table, the extra settings.
   void expect_saves(long score)
   {
      SettingsWords words = saved_settings();
      ASSERT_EQ(words.size(), 7u);
      EXPECT_EQ(words[0], 4);
      EXPECT_EQ(words[2], score);
      EXPECT_EQ(std::vector<int32_t>(words.begin() + 3, words.end()),
                (std::vector<int32_t>{ DRIVER_WINDOWED, 640, 480, 16 }));
      std::string bytes = read_file("dunecoil.scores");
      Table table;
      ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
      ASSERT_EQ(table.entries.size(), 1u);
      EXPECT_EQ(table.entries[0].score, score);
      EXPECT_TRUE(file_exists("dunecoil.cfg"));
   }
};

TEST_F(WindowManager, QuitInTheMenuEndsTheProcessQuickly)
{
   double start_ms = 0;
   ASSERT_NO_FATAL_FAILURE(start_timed(&start_ms));
   long seen = 0;
   ASSERT_NO_FATAL_FAILURE(play_a_while(&seen));
   long score = final_score();
   ASSERT_GE(score, seen);

   x_focus(window);
   Clock::time_point pressed = Clock::now();
   x_key_down("q");
   std::this_thread::sleep_for(std::chrono::milliseconds(70));
   x_key_up("q");
   int status;
   double quit_ms = ms_to_exit(pressed, &status);
   EXPECT_EQ(status, 0);
   EXPECT_LE(quit_ms, start_ms * QUIT_SHARE_OF_START)
      << "quit took " << quit_ms << " ms, the start " << start_ms << " ms";
   expect_saves(score);
}

TEST_F(WindowManager, TheCloseButtonEndsTheProcessQuickly)
{
   double start_ms = 0;
   ASSERT_NO_FATAL_FAILURE(start_timed(&start_ms));
   long seen = 0;
   ASSERT_NO_FATAL_FAILURE(play_a_while(&seen));
   long score = final_score();
   ASSERT_GE(score, seen);

   Clock::time_point pressed = Clock::now();
   close_window();
   int status;
   double quit_ms = ms_to_exit(pressed, &status);
   EXPECT_EQ(status, 0);
   EXPECT_LE(quit_ms, start_ms * QUIT_SHARE_OF_START)
      << "quit took " << quit_ms << " ms, the start " << start_ms << " ms";
   expect_saves(score);
}
