// The best games: a scoring game enters the table, is shown there and replays to the same end; a damaged table is set aside.
#include "game_test.h"
#include "seeds.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "history/table_format.h"

namespace {

const char *const SCORES = "dunecoil.scores";

// The result line a new top score shows, centred at the top.
long topscore_shown(const Picture &p)
{
   return number_in_centred_line(p, p.width / 2, 40, "Hooray, you've got a TOPSCORE of ",
                                 " points.", GREEN_ON_BLACK);
}

bool centred_text(const Picture &p, const std::string &text, int y)
{
   return text_at(p, text, p.width / 2 - text_width(text) / 2, y, WHITE_ON_BLACK);
}

class History : public GameTest {
protected:
   // Plays a seeded game that scores, ends it with Escape once it has
   // scored and returns the final score the result line shows.
   long play_scoring_game(bool click = false)
   {
      unsigned seed = seed_scoring_within(100);
      EXPECT_NE(seed, 0u);
      start_in_main_menu(WINDOWED_640X480X16, seed);
      tap("p");
      EXPECT_TRUE(wait_playing());
      EXPECT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
      if (click) {
         // A pick on the planet, right of and below its middle.
         x_click(320 + 60, 240 + 40);
         park_pointer();
      }
      // A few seconds more, so that a replay takes a while at 1x.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      tap("Escape");
      EXPECT_TRUE(wait_main_menu());
      return topscore_shown(capture());
   }

   // Waits for the game to have printed the text.
   bool poll_output(const std::string &text)
   {
      for (int i = 0; i < STATE_TIMEOUT_MS / 20; i++) {
         if (game_output().find(text) != std::string::npos)
            return true;
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
   }

   bool wait_table()
   {
      return wait_for_picture([](const Picture &p) {
         return centred_text(p, "The ten best on Normal", 40);
      });
   }

   // Watches the first game of the table to its end, doubling the speed
   // `doublings` times; returns the score its last frame shows, or -1, and
   // how long it took.
   long watch_first(int doublings, double *seconds)
   {
      tap("1");
      auto start = std::chrono::steady_clock::now();
      if (!wait_for_picture([&](const Picture &p) { return centred_text(p, "REPLAY", 25); }))
         return -1;
      for (int i = 0; i < doublings; i++)
         tap("KP_Add");
      long score = -1;
      const std::string end = "End of the replay. Any key: back";
      if (!wait_for_picture([&](const Picture &p) {
             score = frame_score(p);
             return centred_text(p, end, p.height - 12);
          }, 30000))
         return -1;
      *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      tap("space");
      return wait_table() ? score : -1;
   }
};

TEST_F(History, AScoringGameEntersTheTableAndReplaysToItsScore)
{
   long final_score = play_scoring_game(true);
   ASSERT_GT(final_score, 0);
   EXPECT_TRUE(centred_text(capture(), "First of the ten best on Normal.", 55));
   ASSERT_TRUE(file_exists(SCORES));
   // The game went in with its pick.
   std::string bytes = read_file(SCORES);
   Table saved;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &saved));
   ASSERT_EQ(saved.entries.size(), 1u);
   EXPECT_EQ(saved.entries[0].score, final_score);
   EXPECT_EQ(saved.entries[0].picks.size(), 1u);

   tap("b");
   ASSERT_TRUE(wait_table());
   double at_1x = 0.0, at_8x = 0.0;
   EXPECT_EQ(watch_first(0, &at_1x), final_score);
   // Eight times as fast, the same end, sooner.
   EXPECT_EQ(watch_first(3, &at_8x), final_score);
   EXPECT_GT(at_1x, 4.0);
   EXPECT_LT(at_8x, at_1x * 0.6);

   // Escape leaves a replay for the table.
   tap("1");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "REPLAY", 25); }));
   tap("Escape");
   ASSERT_TRUE(wait_table());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   std::string before = read_file(SCORES);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   // Watching changed neither the table nor the top score.
   EXPECT_EQ(read_file(SCORES), before);
   EXPECT_EQ(saved_settings()[2], final_score);
}

// The scores of the table on Normal in the file.
static std::vector<int> normal_scores(const std::string &bytes)
{
   Table table;
   std::vector<int> scores;
   if (!table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table))
      return scores;
   for (const Recording &game : table.entries)
      if (game.lod == 3)
         scores.push_back(game.score);
   return scores;
}

// Ends a released copy the way SIGTERM ends one: its game is scored and
// saved. Returns its exit status, or -1.
static int end_released(pid_t copy)
{
   kill(copy, SIGCONT);
   kill(copy, SIGTERM);
   for (int i = 0; i < EXIT_TIMEOUT_MS / 10; i++) {
      int status;
      if (waitpid(copy, &status, WNOHANG) == copy)
         return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   kill(copy, SIGKILL);
   waitpid(copy, nullptr, 0);
   return -1;
}

// The score of the game on Normal played from the seed, or -1.
static long normal_score_of(const std::string &bytes, unsigned seed)
{
   Table table;
   if (!table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table))
      return -1;
   for (const Recording &game : table.entries)
      if (game.lod == 3 && game.seed == seed)
         return game.score;
   return -1;
}

// Two copies of the game in one directory, each with a scoring game under
// way, both having read the same (empty) table and top score at start.
// Whichever ends first, the file keeps both games, and dunecoil.opt the
// higher score: the copy that ends first has the better game, so that
// only the merge with the file on disk keeps its score.
class TwoCopiesOfTheTable : public History, public ::testing::WithParamInterface<bool> {};

TEST_P(TwoCopiesOfTheTable, EndingInEitherOrderKeepsBothGames)
{
   const bool first_ends_first = GetParam();
   // The game that scores later has the better first meal (checked at the end).
   unsigned low = seed_scoring_within(100);
   unsigned high = seed_first_scoring_between(150, 500);
   ASSERT_NE(low, 0u);
   ASSERT_NE(high, 0u);
   const int SCORING_TIMEOUT_MS = 20000;
   // The first copy scores, then stands still while the second plays.
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, first_ends_first ? high : low));
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; },
                                SCORING_TIMEOUT_MS));
   pid_t first = release_process();
   kill(first, SIGSTOP);

   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, first_ends_first ? low : high));
   if (first_ends_first) {
      EXPECT_EQ(end_released(first), 0);
      ASSERT_EQ(normal_scores(read_file(SCORES)).size(), 1u);
   }
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; },
                                SCORING_TIMEOUT_MS));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   if (!first_ends_first) {
      ASSERT_EQ(normal_scores(read_file(SCORES)).size(), 1u);
      EXPECT_EQ(end_released(first), 0);
   }
   std::string bytes = read_file(SCORES);
   EXPECT_EQ(normal_scores(bytes).size(), 2u);
   long high_score = normal_score_of(bytes, high);
   long low_score = normal_score_of(bytes, low);
   ASSERT_GT(low_score, 0);
   ASSERT_GT(high_score, low_score);
   EXPECT_EQ(saved_settings()[2], high_score);
}

INSTANTIATE_TEST_SUITE_P(History, TwoCopiesOfTheTable, ::testing::Bool());

// A well-formed table whose game ends otherwise than recorded (here with
// another score), as one from another build would.
TEST_F(History, AReplayThatEndsOtherwiseSaysSoAndGoesBack)
{
   Table table;
   Recording game;
   game.lod = 3;
   game.snake_style = 0;
   game.score = 999999;
   game.length = 5;
   game.steps = 50;
   game.end = RECORDING_END_QUIT;
   game.ended = 1;
   game.seed = 1;
   game.overflowed = false;
   ASSERT_EQ(table_insert(&table, &game), 0);
   std::vector<unsigned char> bytes;
   table_format_encode(&table, &bytes);
   write_file(SCORES, std::string(bytes.begin(), bytes.end()));
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("b");
   ASSERT_TRUE(wait_table());
   tap("Return");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "REPLAY", 25); }));
   ASSERT_TRUE(poll_output("did not end as recorded"));
   ASSERT_TRUE(wait_table());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   // Nothing is lost.
   EXPECT_EQ(read_file(SCORES), std::string(bytes.begin(), bytes.end()));
}

TEST_F(History, ADamagedTableIsSetAsideAndTheGamePlaysOn)
{
   write_file(SCORES, "DCHS\0\0\0\1 this is no table");
   long final_score = play_scoring_game();
   ASSERT_GT(final_score, 0);
   EXPECT_TRUE(centred_text(capture(), "First of the ten best on Normal.", 55));
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_NE(game_output().find("dunecoil.scores.bad"), std::string::npos) << game_output();
   EXPECT_EQ(read_file("dunecoil.scores.bad").substr(0, 4), "DCHS");
   EXPECT_EQ(read_file(SCORES).substr(0, 4), "DCHS");
   EXPECT_EQ(saved_settings()[2], final_score);
}

}  // namespace

// Alt+Enter twice in a replay: full screen and back, and the replay still ends as recorded.
TEST_F(History, AltEnterInAReplaySwitchesAndTheReplayEndsAsRecorded)
{
   long final_score = play_scoring_game();
   ASSERT_GT(final_score, 0);
   tap("b");
   ASSERT_TRUE(wait_table());
   tap("1");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "REPLAY", 25); }));
   for (bool full_screen : { true, false }) {
      SCOPED_TRACE(full_screen ? "to full screen" : "back to a window");
      x_key_down("Alt_L");
      tap("Return");
      x_key_up("Alt_L");
      bool switched = false;
      for (int i = 0; i < 200 && !switched; i++) {
         switched = x_window_full_screen(x_find_window()) == full_screen;
         std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      ASSERT_TRUE(switched) << game_output();
      // The full-screen window is the whole X screen, the game in its middle: only the
      // window is read back.
      if (!full_screen)
         ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "REPLAY", 25); }));
      else
         std::this_thread::sleep_for(std::chrono::milliseconds(500));
   }
   long score = -1;
   const std::string end = "End of the replay. Any key: back";
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      score = frame_score(p);
      return centred_text(p, end, p.height - 12);
   }, 30000));
   EXPECT_EQ(score, final_score);
   EXPECT_EQ(game_output().find("did not end as recorded"), std::string::npos);
   tap("space");
   ASSERT_TRUE(wait_table());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}
