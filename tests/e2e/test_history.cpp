// The best games: a scoring game enters the table, is shown there and replays to the same end; a damaged table is set aside.
#include "game_test.h"
#include "seeds.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>

#include "files/safe_file.h"
#include "history/history.h"
#include "history/recording.h"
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
      play_until_scored();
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
         return centred_text(p, "The ten best at a Normal pace, with Normal detail", 40);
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
   EXPECT_TRUE(centred_text(capture(), "First of the ten best at a Normal pace, with Normal detail.", 55));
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

// A name of other letters than ASCII: the keys of the player's layout
// type them, Backspace takes back a whole one, the entry, the result and
// the table draw them, the table file and dunecoil.cfg keep them. The
// name offered is the last one kept, though it starts with '='.
TEST_F(History, ANameKeepsThePlayersLetters)
{
   ASSERT_TRUE(x_keys_add({ "eacute", "lstroke", "EuroSign", "Cyrillic_zhe" }));
   write_file("dunecoil.cfg", "[dunecoil]\nname = \"=Bob\"\n");
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_in_main_menu(WINDOWED_640X480X16, seed);
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return centred_text(p, "Your name: =Bob_  (Enter)", 70);
   }));
   for (int i = 0; i < 3; i++)
      tap("BackSpace");
   // The Cyrillic letter has no glyph in the font: it is not taken. The
   // euro sign goes again with one Backspace, all three of its bytes.
   for (const char *k : { "z", "o", "eacute", "space", "lstroke", "Cyrillic_zhe", "EuroSign",
                          "EuroSign", "BackSpace" })
      tap(k);
   const std::string name = "=zo\u00e9 \u0142\u20ac";
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return centred_text(p, "Your name: " + name + "_  (Enter)", 70);
   }));
   tap("Return");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return centred_text(p, "Kept as " + name, 70);
   }));
   ASSERT_TRUE(wait_main_menu());
   tap("b");
   ASSERT_TRUE(wait_table());
   EXPECT_TRUE(text_find(capture(), " 1. " + name + "          ", 0, 85, 640 - 80, 86,
                         YELLOW_ON_BLACK));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::string bytes = read_file(SCORES);
   Table saved;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &saved));
   ASSERT_EQ(saved.entries.size(), 1u);
   EXPECT_EQ(saved.entries[0].name, name);
   std::string config = read_file("dunecoil.cfg");
   EXPECT_EQ(config.rfind("[dunecoil]\nname = \"" + name + "\"\n", 0), 0u) << config;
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
   EXPECT_TRUE(centred_text(capture(), "First of the ten best at a Normal pace, with Normal detail.", 55));
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_NE(game_output().find("dunecoil.scores.bad"), std::string::npos) << game_output();
   EXPECT_EQ(read_file("dunecoil.scores.bad").substr(0, 4), "DCHS");
   EXPECT_EQ(read_file(SCORES).substr(0, 4), "DCHS");
   EXPECT_EQ(saved_settings()[2], final_score);
}

// The game is on disk under the name offered before its name is asked:
// a kill at the prompt loses only the name typed, never the game or its
// replay.
TEST_F(History, AKillAtTheNamePromptLosesNoGame)
{
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_in_main_menu(WINDOWED_640X480X16, seed);
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return text_find(p, "Your name: ", 0, 70, p.width - 88, 71, WHITE_ON_BLACK);
   }));
   tap("z");
   ASSERT_EQ(kill(pid(), SIGKILL), 0);
   wait_exit();
   std::string bytes = read_file(SCORES);
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   ASSERT_EQ(table.entries.size(), 1u);
   const Recording &kept = table.entries[0];
   EXPECT_GT(kept.score, 0);
   EXPECT_EQ(kept.seed, seed);
   // Its replay: the steps of the game up to its end.
   EXPECT_GT(kept.steps, 0u);
   EXPECT_EQ(kept.end, RECORDING_END_QUIT);
}

// Keys typed after the game ended but before the name is asked are not the
// name's: a letter and an Escape typed while the saves wait for a held lock
// neither go into the name nor accept it. The lock is let go once the game
// has them, so that the name is then asked at once.
TEST_F(History, KeysTypedBeforeTheNameIsAskedAreNotTaken)
{
   write_file("dunecoil.cfg", "[dunecoil]\nname = Bob\n");
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_in_main_menu(WINDOWED_640X480X16, seed);
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   int holder = open(dir().c_str(), O_RDONLY | O_DIRECTORY);
   ASSERT_GE(holder, 0);
   ASSERT_EQ(flock(holder, LOCK_EX), 0);
   tap("Escape");
   // The top score's save gives up on the lock first (the Escape that
   // ended the game has been let go and cleared by then); the table's save
   // then waits as long again before the name is asked.
   bool waiting = poll_output("Couldn't save the settings to dunecoil.opt: ");
   tap("x");
   tap("Escape");
   // Time for the game's input thread to take the keys in, well inside
   // the table save's wait.
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   close(holder);
   ASSERT_TRUE(waiting) << game_output();
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return centred_text(p, "Your name: Bob_  (Enter)", 70);
   })) << game_output();
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   EXPECT_TRUE(centred_text(capture(), "Your name: Bob_  (Enter)", 70));
   EXPECT_EQ(game_output().find("Couldn't save the best games"), std::string::npos)
      << "the table's save gave up before the keys were typed";
   tap("Return");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "Kept as Bob", 70); }));
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
}

// A table save that fails says so under the result lines, in place of
// the place the game would have had, and on stderr; play goes on. A held
// lock only delays the save: the game is kept later, in one line that
// leaves the name's line alone; a file that cannot be written says why,
// under the name's line.
TEST_F(History, AFailedSaveSaysSoOnTheScreenAndOnStderr)
{
   const struct { const char *name; bool hold_lock; const char *reason; } CASES[] = {
      { "directory", false, "Is a directory" },
      { "held lock", true,  "another program holds the directory's lock" },
   };
   const int REASON_Y = 85;
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.name);
      remove_file(SCORES);
      rmdir(path(SCORES).c_str());
      int holder = -1;
      if (c.hold_lock) {
         holder = open(dir().c_str(), O_RDONLY | O_DIRECTORY);
         ASSERT_GE(holder, 0);
         ASSERT_EQ(flock(holder, LOCK_EX), 0);
      } else {
         ASSERT_EQ(mkdir(path(SCORES).c_str(), 0755), 0);
      }
      long final_score = play_scoring_game();
      ASSERT_GT(final_score, 0);
      Picture shown = capture();
      EXPECT_FALSE(centred_text(shown, "First of the ten best on Normal.", 55));
      const char *line = c.hold_lock ? HISTORY_KEPT_LATER : HISTORY_NOT_KEPT;
      EXPECT_TRUE(text_at(shown, line, shown.width / 2 - text_width(line) / 2, 55,
                          YELLOW_ON_BLACK));
      EXPECT_EQ(text_at(shown, c.reason, shown.width / 2 - text_width(c.reason) / 2, REASON_Y,
                        YELLOW_ON_BLACK), !c.hold_lock);
      // The name's line is whole: nothing was drawn over it.
      EXPECT_TRUE(text_find(shown, "Kept ", 0, 70, shown.width - 40, 71, WHITE_ON_BLACK));
      EXPECT_TRUE(poll_output(std::string("Couldn't save the best games to dunecoil.scores: ") +
                              c.reason + "\n"))
         << game_output();
      // Still playing: the menu answers. Under a lock never let go the
      // settings cannot be saved either (status 1); nothing is written
      // without the lock.
      tap("q");
      EXPECT_EQ(wait_exit(), c.hold_lock ? 1 : 0);
      if (holder >= 0)
         close(holder);
   }
}

// The table screen's message line, red on black, under the hints.
bool pixel_message_red(uint32_t rgb)
{
   // The 16-bit colour of (255, 80, 80) comes back a little off.
   int r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
   return r > 215 && g > 60 && g < 100 && b > 60 && b < 100;
}
const TextStyle MESSAGE_RED = { pixel_message_red, pixel_black, 0, 7 };
enum { MESSAGE_LINE_Y = 308 };
const char *const WRONG_REPLAY = "That replay did not end as recorded (another build, or damaged).";

bool message_line_empty(const Picture &p)
{
   for (int y = MESSAGE_LINE_Y; y < MESSAGE_LINE_Y + 8; y++)
      for (int x = 0; x < p.width; x++)
         if (!pixel_black(p.at(x, y)))
            return false;
   return true;
}

// A replay that goes wrong says so on the table screen's message line,
// which was empty before it and is again on another level of detail (a
// replay that ends as recorded leaves it empty: see the stall's test).
TEST_F(History, TheMessageLineTellsAWrongReplayAndOnlyThat)
{
   Table table;
   Recording wrong;
   recording_begin(&wrong, 1, 3, 0);
   wrong.score = 999999;
   wrong.length = 5;
   wrong.steps = 50;
   wrong.end = RECORDING_END_QUIT;
   wrong.ended = 1;
   ASSERT_EQ(table_insert(&table, &wrong), 0);
   std::vector<unsigned char> bytes;
   table_format_encode(&table, &bytes);
   write_file(SCORES, std::string(bytes.begin(), bytes.end()));
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("b");
   ASSERT_TRUE(wait_table());
   EXPECT_TRUE(message_line_empty(capture()));
   tap("1");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return text_at(p, WRONG_REPLAY, p.width / 2 - text_width(WRONG_REPLAY) / 2,
                     MESSAGE_LINE_Y, MESSAGE_RED);
   }));
   // Another level of detail clears the line.
   tap("Right");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "The ten best at a Normal pace, with High detail", 40); }));
   EXPECT_TRUE(message_line_empty(capture()));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// A replay stopped for seconds (SIGSTOP, then SIGCONT) catches up a tenth
// of a second of steps at most, as play does: it ends as much later as it
// stood still, and still as recorded.
TEST_F(History, AReplayAfterAStallCatchesUpATenthOfASecondAtMost)
{
   long final_score = play_scoring_game();
   ASSERT_GT(final_score, 0);
   tap("b");
   ASSERT_TRUE(wait_table());
   double calm = 0.0;
   ASSERT_EQ(watch_first(0, &calm), final_score);
   EXPECT_TRUE(message_line_empty(capture()));

   const double STALL_SECONDS = 3.0;
   tap("1");
   auto start = std::chrono::steady_clock::now();
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, "REPLAY", 25); }));
   std::this_thread::sleep_for(std::chrono::milliseconds(1000));
   kill(pid(), SIGSTOP);
   std::this_thread::sleep_for(std::chrono::duration<double>(STALL_SECONDS));
   kill(pid(), SIGCONT);
   long score = -1;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      score = frame_score(p);
      return centred_text(p, "End of the replay. Any key: back", p.height - 12);
   }, 30000));
   double stalled = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   EXPECT_EQ(score, final_score);
   // Caught up whole, the stall would cost nothing; a tenth of a second of
   // steps caught up leaves the rest of it, with room for a busy machine.
   EXPECT_GT(stalled - calm, STALL_SECONDS - 0.1 - 0.5);
   EXPECT_LT(stalled - calm, STALL_SECONDS + 2.0);
   tap("space");
   ASSERT_TRUE(wait_table());
   EXPECT_TRUE(message_line_empty(capture()));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// A copy of the game left in its menu, and a second copy in the same
// directory that saves a scoring game: the first copy's table screen then
// lists that game.
TEST_F(History, TheTableScreenShowsWhatAnotherCopySaved)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   GameWindow first_window = window;
   pid_t first = release_process();

   long final_score = play_scoring_game();
   ASSERT_GT(final_score, 0);
   tap("q");
   ASSERT_EQ(wait_exit(), 0);

   window = first_window;
   x_focus(window);
   tap("b");
   // The first row, whatever name the second copy kept the game under.
   char row[32];
   snprintf(row, sizeof row, " %7ld ", final_score);
   // The fixture watches the second copy, which has ended: the first one's
   // screen is polled here.
   bool listed = false;
   for (int i = 0; i < STATE_TIMEOUT_MS / 50 && !listed; i++) {
      Picture p = capture();
      listed = centred_text(p, "The ten best at a Normal pace, with Normal detail", 40) &&
               text_find(p, row, 0, 85, p.width - text_width(row), 86, YELLOW_ON_BLACK);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   }
   EXPECT_TRUE(listed) << row;
   tap("Escape");
   EXPECT_EQ(end_released(first), 0);
}

// A quit signal while the saves wait on a lock held elsewhere shortens
// each wait, well under the two seconds one may last, but never writes
// without the lock: the settings are left as they were (status 1, said
// on stderr), and the game and its top score wait beside their files.
TEST_F(History, AQuitSignalShortensTheWaitsOnTheLock)
{
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, seed));
   SettingsWords before = saved_settings();
   // The one pending file beside `base`, read whole.
   auto only_pending = [this](const std::string &base) {
      std::string found;
      int count = 0;
      DIR *d = opendir(dir().c_str());
      while (struct dirent *entry = d ? readdir(d) : nullptr)
         if (std::string(entry->d_name).rfind(base + ".pending.", 0) == 0) {
            found = read_file(entry->d_name);
            count++;
         }
      if (d)
         closedir(d);
      EXPECT_EQ(count, 1) << base;
      return found;
   };
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   int holder = open(dir().c_str(), O_RDONLY | O_DIRECTORY);
   ASSERT_GE(holder, 0);
   ASSERT_EQ(flock(holder, LOCK_EX), 0);
   auto start = std::chrono::steady_clock::now();
   kill(pid(), SIGTERM);
   EXPECT_EQ(wait_exit(), 1);
   double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
   close(holder);
   // Four saves (the top score and the game at the game over, both again
   // at the end), each waiting half a second.
   EXPECT_GE(took, 4 * SAFE_FILE_HURRY_WAIT_MS / 1000.0 - 0.1);
   EXPECT_LT(took, 4 * SAFE_FILE_LOCK_WAIT_MS / 1000.0);
   EXPECT_EQ(saved_settings(), before);
   EXPECT_NE(game_output().find("Couldn't save the best games to dunecoil.scores: "
                                "another program holds the directory's lock"),
             std::string::npos) << game_output();
   EXPECT_NE(game_output().find("the top score waits beside dunecoil.opt"), std::string::npos)
      << game_output();
   std::string top = only_pending("dunecoil.opt");
   ASSERT_EQ(top.size(), 4u);
   long score = ((long)(unsigned char)top[0] << 24) | ((unsigned char)top[1] << 16) |
                ((unsigned char)top[2] << 8) | (unsigned char)top[3];
   EXPECT_GT(score, 0);
   std::string games = only_pending(SCORES);
   Table waiting;
   ASSERT_TRUE(table_format_decode((const unsigned char *)games.data(), games.size(), &waiting));
   ASSERT_EQ(waiting.entries.size(), 1u);
   EXPECT_EQ(waiting.entries[0].score, score);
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
