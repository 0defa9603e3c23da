// The pieces together: help, mute and F12 in the table and in a replay, the mark in the paused game, the menu after it, a game steered by keys with help replayed in both kinds of frames, quitting from a replay, and the frames option in a replay.
#include "game_test.h"
#include "helpers.h"
#include "cpu_time.h"
#include "seeds.h"

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "history/table_format.h"
#include "world/world.h"

#define CONFIG "dunecoil.cfg"

namespace {

const char *const SCORES = "dunecoil.scores";

// The help page on a 640x480 screen: its title and first gas line.
enum { PAGE_TEXT_X = 48, PAGE_TITLE_Y = 114, PAGE_GAS_Y = 114 + 15 * 12 };

// The muted mark: "muted" in white on a black box at the top right of a
// 640 pixels wide screen, 2 pixels inside the box.
enum { MARK_TEXT_X = 640 - 5 * 8 - 2, MARK_TEXT_Y = 2 };

// The line a replay keeps at the top, and its pause line in the middle.
enum { REPLAY_LINE_Y = 25, REPLAY_PAUSED_Y = 240 };

bool centred_text(const Picture &p, const std::string &text, int y)
{
   return text_at(p, text, p.width / 2 - text_width(text) / 2, y, WHITE_ON_BLACK);
}

bool shows_help(const Picture &p)
{
   return text_at(p, "DUNECOIL: HOW TO PLAY", PAGE_TEXT_X, PAGE_TITLE_Y, DARK_ON_LIGHT) &&
          text_at(p, "H: 226 points, 15 segments", PAGE_TEXT_X, PAGE_GAS_Y, DARK_ON_LIGHT);
}

bool shows_mark(const Picture &p)
{
   return text_at(p, "muted", MARK_TEXT_X, MARK_TEXT_Y, WHITE_ON_BLACK);
}

bool shows_table(const Picture &p)
{
   return centred_text(p, "The ten best at a Normal pace, with Normal detail", 40);
}

bool shows_replay(const Picture &p)
{
   return centred_text(p, "REPLAY", REPLAY_LINE_Y);
}

bool shows_replay_paused(const Picture &p)
{
   return shows_replay(p) && centred_text(p, "PAUSED", REPLAY_PAUSED_Y);
}

bool shows_replay_end(const Picture &p)
{
   return centred_text(p, "End of the replay. Any key: back", p.height - 12);
}

// The result line of a first game that scored: a new top score.
long topscore_shown(const Picture &p)
{
   return number_in_centred_line(p, p.width / 2, 40, "Hooray, you've got a TOPSCORE of ",
                                 " points.", GREEN_ON_BLACK);
}

// The game's pause notice, centred a line above the middle.
bool shows_game_paused(const Picture &p)
{
   return text_at(p, "PAUSED", 320 - 3 * 8, 240 - 12, WHITE_ON_BLACK);
}

class Together : public GameTest {
protected:
   // Starts a seeded game that scores early and waits for its first score.
   void play_until_scored(unsigned *seed)
   {
      *seed = seed_scoring_within(100);
      ASSERT_NE(*seed, 0u);
      ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, *seed));
      tap("p");
      ASSERT_TRUE(wait_playing());
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   }

   // Ends the game with Escape unless it has ended already, and returns
   // the score its result line shows.
   long end_game()
   {
      if (!wait_for_picture([](const Picture &p) { return topscore_shown(p) > 0; }, 200))
         tap("Escape");
      EXPECT_TRUE(wait_main_menu());
      return topscore_shown(capture());
   }

   // The score the first replay of the table ends with, -1 when it does
   // not end as recorded; `during` runs once the replay shows.
   long watch_first(const std::function<void()> &during)
   {
      tap("1");
      if (!wait_for_picture(shows_replay))
         return -1;
      during();
      long score = -1;
      if (!wait_for_picture([&](const Picture &p) {
             score = frame_score(p);
             return shows_replay_end(p);
          }, 30000))
         return -1;
      tap("space");
      return wait_for_picture(shows_table) ? score : -1;
   }
};

// The table and the replay take F1, M and F12 as play does; the replay
// waits under the page and after it, until P.
TEST_F(Together, TableAndReplayTakeHelpMuteAndScreenshots)
{
   unsigned seed;
   ASSERT_NO_FATAL_FAILURE(play_until_scored(&seed));
   sleep_ms(2000);
   ASSERT_GT(end_game(), 0);
   tap("b");
   ASSERT_TRUE(wait_for_picture(shows_table));

   tap("F1");
   ASSERT_TRUE(wait_for_picture(shows_help));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return shows_table(p) && !shows_help(p); }));
   EXPECT_FALSE(shows_mark(capture()));
   tap("m");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return shows_table(p) && shows_mark(p); }));

   tap("1");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return shows_replay(p) && shows_mark(p); }));
   tap("F1");
   ASSERT_TRUE(wait_for_picture(shows_help));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return shows_replay_paused(p) && !shows_help(p);
   }));
   // Still paused a while later: the same score, the pause line.
   long score_then = frame_score(capture());
   sleep_ms(700);
   Picture later = capture();
   EXPECT_TRUE(shows_replay_paused(later));
   EXPECT_EQ(frame_score(later), score_then);

   Picture frame;
   ASSERT_TRUE(screenshot(&frame));
   EXPECT_TRUE(shows_replay_paused(frame));
   EXPECT_TRUE(shows_mark(frame));

   tap("m");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return shows_replay(p) && !shows_mark(p); }));
   tap("p");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) {
      return shows_replay(p) && !centred_text(p, "PAUSED", REPLAY_PAUSED_Y);
   }));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture(shows_table));
   tap("m");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return shows_table(p) && shows_mark(p); }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   EXPECT_TRUE(shows_mark(capture()));
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   // The player's M counts as it does in the menus: kept for the next run.
   EXPECT_NE(read_file(CONFIG).find("mute = 1"), std::string::npos);
}

// M while the game is paused shows and takes away the mark at once.
TEST_F(Together, MuteWhilePausedShowsTheMark)
{
   unsigned seed;
   ASSERT_NO_FATAL_FAILURE(play_until_scored(&seed));
   tap("p");
   ASSERT_TRUE(wait_for_picture(shows_game_paused));
   EXPECT_FALSE(shows_mark(capture()));
   tap("m");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return shows_game_paused(p) && shows_mark(p); }));
   tap("m");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return shows_game_paused(p) && !shows_mark(p); }));
   tap("m");
   EXPECT_TRUE(wait_for_picture(shows_mark));
   tap("p");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return !shows_game_paused(p) && shows_mark(p); }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// Escape in a paused game: the menu keeps the frame as its backdrop, but
// not the pause notice, which would show between its buttons.
TEST_F(Together, TheMenuAfterAPausedGameShowsNoNotice)
{
   // The notice's second line, "P: go on", on its black box, in the gap
   // between the second and third of the main menu's four buttons.
   const int GAP_X0 = 320 - 4 * 8, GAP_X1 = 320 + 4 * 8, GAP_Y0 = 240, GAP_Y1 = 245;
   unsigned seed;
   ASSERT_NO_FATAL_FAILURE(play_until_scored(&seed));
   tap("p");
   ASSERT_TRUE(wait_for_picture(shows_game_paused));
   EXPECT_GT(picture_count(capture(), GAP_X0, GAP_Y0, GAP_X1, GAP_Y1, pixel_black), 100);
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   Picture menu = capture();
   EXPECT_GT(topscore_shown(menu), 0);
   EXPECT_LT(picture_count(menu, GAP_X0, GAP_Y0, GAP_X1, GAP_Y1, pixel_black), 20);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// Whether the recording turned both ways by keys.
bool turned_both_ways(const Recording &game)
{
   bool left = false, right = false;
   for (const SteerRun &run : game.runs) {
      left = left || (run.keys & STEER_LEFT);
      right = right || (run.keys & STEER_RIGHT);
   }
   return left && right;
}

// A game steered by both kinds of turning keys, with the help page in the
// middle, replays to its score at 1x and at 8x in either kind of frames,
// and keys held during the replay do not steer it.
class TogetherKinds : public Together, public ::testing::WithParamInterface<int> {};

TEST_P(TogetherKinds, AGameSteeredByKeysWithHelpReplaysToItsScore)
{
   write_file(CONFIG, "[dunecoil]\nframes = " + std::to_string(GetParam()) + "\nmute = 0\n");
   unsigned seed;
   ASSERT_NO_FATAL_FAILURE(play_until_scored(&seed));
   x_key_down("Left");
   sleep_ms(1500);
   x_key_up("Left");
   // F1 pauses, and the game stays paused once the page is closed.
   tap("F1");
   ASSERT_TRUE(wait_for_picture(shows_help));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return shows_game_paused(p) && !shows_help(p);
   }));
   long score_then = frame_score(capture());
   sleep_ms(500);
   EXPECT_TRUE(shows_game_paused(capture()));
   EXPECT_EQ(frame_score(capture()), score_then);
   tap("p");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_game_paused(p); }));
   x_key_down("d");
   sleep_ms(1000);
   x_key_up("d");
   sleep_ms(1000);
   long final_score = end_game();
   ASSERT_GT(final_score, 0);

   std::string bytes = read_file(SCORES);
   Table saved;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &saved));
   ASSERT_EQ(saved.entries.size(), 1u);
   EXPECT_TRUE(turned_both_ways(saved.entries[0]));

   tap("b");
   ASSERT_TRUE(wait_for_picture(shows_table));
   EXPECT_EQ(watch_first([] {
      x_key_down("Right");
      sleep_ms(1500);
      x_key_up("Right");
      x_key_down("a");
      sleep_ms(1000);
      x_key_up("a");
   }), final_score);
   EXPECT_EQ(watch_first([this] {
      for (int i = 0; i < 3; i++)
         tap("KP_Add");
      x_key_down("Left");
      sleep_ms(300);
      x_key_up("Left");
   }), final_score);
   EXPECT_EQ(game_output().find("did not end as recorded"), std::string::npos);
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TogetherKinds, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                            return std::string(info.param ? "OnlyOnChange" : "AsFastAsPossible");
                         });

// The close button over the help page of a replay, and SIGTERM in the
// table, quit as they do everywhere, with the game's files kept.
TEST_F(Together, CloseAndSignalsQuitFromAReplayAndTheTable)
{
   for (int by_signal = 0; by_signal < 2; by_signal++) {
      SCOPED_TRACE(by_signal ? "SIGTERM in the table" : "close button over a replay's help");
      remove_file(SCORES);
      unsigned seed;
      ASSERT_NO_FATAL_FAILURE(play_until_scored(&seed));
      sleep_ms(1000);
      long final_score = end_game();
      ASSERT_GT(final_score, 0);
      std::string table = read_file(SCORES);
      tap("b");
      ASSERT_TRUE(wait_for_picture(shows_table));
      if (by_signal) {
         kill(pid(), SIGTERM);
      } else {
         tap("1");
         ASSERT_TRUE(wait_for_picture(shows_replay));
         tap("F1");
         ASSERT_TRUE(wait_for_picture(shows_help));
         close_window();
      }
      EXPECT_EQ(wait_exit(), 0);
      EXPECT_EQ(read_file(SCORES), table);
      EXPECT_EQ(saved_settings()[2], final_score);
   }
}

// Processor time of the game and of the X server over a while, in points
// of one core.
double usage_over(pid_t game, int ms)
{
   pid_t server = x_session_server_pid();
   double before = cpu_time_of(game) + cpu_time_of(server);
   auto start = std::chrono::steady_clock::now();
   sleep_ms(ms);
   double after = cpu_time_of(game) + cpu_time_of(server);
   std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
   return 100.0 * (after - before) / wall.count();
}

// A replay at 1x in the second kind of frames rests as play does in it:
// measured against the first kind's replay in the same run, on the game
// as it ships.
TEST_F(Together, AReplayHonoursTheSecondKindOfFrames)
{
   // Play shows 0.06 to 0.14 of the first kind at this size; a replay
   // that drew every pass would show about 1.
   const double SHARE = 0.4;
   const int SAMPLE_MS = 2000;
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   write_settings(WINDOWED_640X480X16);
   write_file(CONFIG, "[dunecoil]\nframes = 0\nmute = 1\n");
   start_program(DUNECOIL_SHIPPED_EXE, { "LD_PRELOAD=" DUNECOIL_SHIPPED_CLOCK,
                                         "DUNECOIL_E2E_TIME=" + std::to_string(seed) });
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   sleep_ms(6000);
   ASSERT_GT(end_game(), 0);

   double usage[2];
   for (int kind = 0; kind < 2; kind++) {
      if (kind == 1) {
         tap("o");
         ASSERT_TRUE(wait_options_menu());
         tap("f");
         sleep_ms(300);
         tap("b");
         ASSERT_TRUE(wait_main_menu());
      }
      tap("b");
      ASSERT_TRUE(wait_for_picture(shows_table));
      tap("1");
      ASSERT_TRUE(wait_for_picture(shows_replay));
      park_pointer();
      usage[kind] = usage_over(pid(), SAMPLE_MS);
      EXPECT_TRUE(shows_replay(capture())) << "the replay ended before its sample did";
      tap("Escape");
      ASSERT_TRUE(wait_for_picture(shows_table));
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
   }
   std::cout << "replay at 1x, game and X server, points of a core: as fast as possible "
             << usage[0] << ", only on change " << usage[1] << "\n";
   EXPECT_LE(usage[1], SHARE * usage[0]);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

}  // namespace
