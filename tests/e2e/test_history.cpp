// The best games: a scoring game enters the table, is shown there and replays to the same end; a damaged table is set aside.
#include "game_test.h"
#include "seeds.h"

#include <chrono>
#include <string>
#include <thread>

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
   long play_scoring_game()
   {
      unsigned seed = seed_scoring_within(100);
      EXPECT_NE(seed, 0u);
      start_in_main_menu(WINDOWED_640X480X16, seed);
      tap("p");
      EXPECT_TRUE(wait_playing());
      EXPECT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
      // A few seconds more, so that a replay takes a while at 1x.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      tap("Escape");
      EXPECT_TRUE(wait_main_menu());
      return topscore_shown(capture());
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
   long final_score = play_scoring_game();
   ASSERT_GT(final_score, 0);
   EXPECT_TRUE(centred_text(capture(), "First of the ten best on Normal.", 55));
   ASSERT_TRUE(file_exists(SCORES));
   EXPECT_EQ(read_file(SCORES).substr(0, 4), "DCHS");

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
