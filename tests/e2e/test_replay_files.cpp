// Paces, names and replay files end to end: a Quick game enters its own table under a typed name, and its exported file opens and checks.
#include "game_test.h"
#include "seeds.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "replay/replay_file.h"
#include "history/table_format.h"

namespace {

bool centred_text(const Picture &p, const std::string &text, int y)
{
   return text_at(p, text, p.width / 2 - text_width(text) / 2, y, WHITE_ON_BLACK);
}

// The refusal's message line: light red on black.
const TextStyle RED_ON_BLACK = { pixel_marker_red, pixel_black, 0, 7 };

const char *const QUICK_TABLE = "The ten best at a Quick pace, with Normal detail";

class ReplayFiles : public GameTest {
protected:
   void write_config(const std::string &text) const
   {
      std::ofstream(path("dunecoil.cfg")) << text;
   }

   bool wait_output(const std::string &text, std::string *line = nullptr)
   {
      for (int i = 0; i < STATE_TIMEOUT_MS / 20; i++) {
         std::string out = game_output();
         size_t at = out.find(text);
         if (at != std::string::npos) {
            if (line)
               *line = out.substr(at, out.find('\n', at) - at);
            return true;
         }
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      return false;
   }

   // Runs the built game on the file headless; its status and output.
   int check(const std::string &file, std::string *out)
   {
      set_arguments({ "--check", file });
      start();
      int status = wait_exit();
      *out = game_output();
      set_arguments({});
      return status;
   }
};

TEST_F(ReplayFiles, AQuickGameEntersItsTableByNameAndItsFileOpensAndChecks)
{
   write_config("[dunecoil]\npace = 2\nname = Old Name\n");
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_in_main_menu(WINDOWED_640X480X16, seed);
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   // A pick, so that the file has one to alter.
   x_click(320 + 60, 240 + 40);
   park_pointer();
   std::this_thread::sleep_for(std::chrono::seconds(2));
   tap("Escape");
   // The last name is offered; it is typed over.
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return centred_text(p, "Your name: Old Name_  (Enter)", 70);
   }));
   for (int i = 0; i < 8; i++)
      tap("BackSpace");
   for (const char *k : { "z", "o", "e", "space", "q" })
      tap(k);
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return centred_text(p, "Your name: zoe q_  (Enter)", 70);
   }));
   tap("Return");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return centred_text(p, "Kept as zoe q", 70) &&
             centred_text(p, "First of the ten best at a Quick pace, with Normal detail.", 55);
   }));
   ASSERT_TRUE(wait_main_menu());
   long score = number_in_centred_line(capture(), 320, 40, "Hooray, you've got a TOPSCORE of ",
                                       " points.", GREEN_ON_BLACK);
   ASSERT_GT(score, 0);

   // The table opens on the pace in use, with the name in the row.
   tap("b");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, QUICK_TABLE, 40); }));
   EXPECT_TRUE(text_find(capture(), " 1. zoe q ", 0, 85, 640 - 80, 86, YELLOW_ON_BLACK));
   // Paging on: the Frantic table is empty, the Normal one too.
   tap("Next");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return centred_text(p, "The ten best at a Frantic pace, with Normal detail", 40) &&
             centred_text(p, "No games yet.", 85);
   }));
   tap("Prior");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return centred_text(p, QUICK_TABLE, 40); }));
   tap("e");
   // The line names the file by its whole path, in white: nothing failed.
   char here[PATH_MAX];
   ASSERT_NE(realpath(dir().c_str(), here), nullptr);
   const std::string exported = std::string("Exported to ") + here + "/";
   std::string line;
   ASSERT_TRUE(wait_output(exported, &line));
   std::string name = line.substr(exported.size());
   EXPECT_NE(name.find("-" + std::to_string(score) + "-quick.dcreplay"), std::string::npos) << name;
   ASSERT_TRUE(file_exists(name));
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return text_find(p, "Exported to ", 0, 308, 320, 309, WHITE_ON_BLACK);
   }));
   // Again: the game is in that file already, and no second copy is made.
   tap("e");
   const std::string before = std::string("This game was exported already, to ") + here + "/" + name;
   ASSERT_TRUE(wait_output(before)) << game_output();
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return text_find(p, "This game was exported already, to ", 0, 308, 320, 309,
                       WHITE_ON_BLACK);
   }));
   std::string second = name;
   second.insert(second.size() - strlen(".dcreplay"), "-2");
   EXPECT_FALSE(file_exists(second)) << second;
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::string config = read_file("dunecoil.cfg");
   EXPECT_NE(config.find("pace = 2\n"), std::string::npos) << config;
   EXPECT_NE(config.find("name = zoe q\n"), std::string::npos) << config;
   std::string scores = read_file("dunecoil.scores");

   // Checked headless: as recorded; a copy with its pick aimed elsewhere
   // is not; a damaged copy is refused.
   std::string out;
   EXPECT_EQ(check(name, &out), 0);
   EXPECT_NE(out.find("\"zoe q\", Normal detail, score " + std::to_string(score) + ","),
             std::string::npos) << out;
   EXPECT_NE(out.find(": as recorded\n"), std::string::npos) << out;
   std::string bytes = read_file(name);
   Recording game;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   ASSERT_EQ(replay_file_decode((const unsigned char *)bytes.data(), bytes.size(), &game, made_by),
             REPLAY_FILE_OK);
   EXPECT_STREQ(made_by, DUNECOIL_VERSION);
   ASSERT_FALSE(game.picks.empty());
   // Aimed elsewhere from the first step on, before the meals that made
   // the score: a pick moved only after the last meal could end a game
   // that Escape ended just as recorded. A meal a few steps from the start
   // is eaten whatever the aim, so the game is also tried with other
   // molecules; the first copy whose score differs must be told apart,
   // and every copy before it is one that does end as recorded.
   struct Alteration { int face_turn; unsigned seed_turn; };
   const Alteration ALTERATIONS[] = { { 640, 0 }, { 320, 0 }, { 960, 0 }, { 160, 0 },
                                      { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 } };
   bool told_apart = false;
   for (const Alteration &a : ALTERATIONS) {
      Recording copy = game;
      copy.picks[0].result.face = (copy.picks[0].result.face + a.face_turn) % 1280;
      copy.picks[0].step = 0;
      copy.seed += a.seed_turn;
      std::vector<unsigned char> altered;
      replay_file_encode(&copy, made_by, &altered);
      std::ofstream(path("altered.dcreplay"), std::ios::binary)
         .write((const char *)altered.data(), (std::streamsize)altered.size());
      int status = check("altered.dcreplay", &out);
      if (status == 1) {
         EXPECT_NE(out.find(": not as recorded: at step "), std::string::npos) << out;
         told_apart = true;
         break;
      }
      EXPECT_EQ(status, 0) << out;
      EXPECT_NE(out.find(": as recorded\n"), std::string::npos) << out;
   }
   EXPECT_TRUE(told_apart);
   std::ofstream(path("cut.dcreplay"), std::ios::binary).write(bytes.data(), 20);
   EXPECT_EQ(check("cut.dcreplay", &out), 2) << out;
   EXPECT_EQ(out, "\"cut.dcreplay\": it is damaged (its checksum does not match)\n");

   // Opened by name, the game plays the replay to the same score, then
   // shows the main menu; nothing of the player's files changes.
   set_arguments({ name });
   start();
   ASSERT_TRUE(wait_window(640, 480));
   long shown = -1;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      shown = frame_score(p);
      return centred_text(p, "End of the replay. Any key: back", p.height - 12);
   }, 30000));
   EXPECT_EQ(shown, score);
   tap("space");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file("dunecoil.scores"), scores);
   EXPECT_EQ(read_file("dunecoil.cfg"), config);

   // After a restart the pace is still Quick.
   set_arguments({});
   start();
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("o");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) {
      return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_PACE_BUTTON), "Pace: Quick");
   }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// A file the game refuses: one line on the screen and on stderr, then
// the main menu.
TEST_F(ReplayFiles, ARefusedFileSaysWhyAndGoesToTheMenu)
{
   write_settings(WINDOWED_640X480X16);
   std::ofstream(path("bad.dcreplay")) << "DCRP but nothing more";
   set_arguments({ "bad.dcreplay" });
   start();
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   EXPECT_NE(game_output().find("dunecoil: Cannot open bad.dcreplay: it is damaged"),
             std::string::npos) << game_output();
   int x = -1, y = -1;
   EXPECT_TRUE(text_find(capture(), "Cannot open bad.dcreplay", 0, 0, 640 - 200, 480 - 8,
                         RED_ON_BLACK, &x, &y));
   EXPECT_EQ(y, 480 - 48);

   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_FALSE(file_exists("dunecoil.scores"));
}

}  // namespace

namespace {

// Each pace runs its own number of steps a second: with "Frames: only
// when the picture changes" and the pointer still, the fps line counts
// one frame per step, so it shows the pace. A busy machine may run two
// steps in one pass now and then, never more frames than steps.
TEST_F(ReplayFiles, EachPaceRunsItsStepsASecondAtAFramePerStep)
{
   const long STEPS[] = { 35, 50, 65, 80 };
   unsigned seed = seed_scoring_nothing_for(2000);
   ASSERT_NE(seed, 0u);
   std::string measured;
   for (int pace = 0; pace < 4; pace++) {
      SCOPED_TRACE(pace);
      write_config("[dunecoil]\nframes = 1\npace = " + std::to_string(pace) + "\n");
      start_in_main_menu(WINDOWED_640X480X16, seed);
      tap("p");
      ASSERT_TRUE(wait_playing());
      park_pointer();
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));
      long fps = 0;
      for (int look = 0; look < 3; look++) {
         fps = std::max(fps, number_in_line(capture(), 0, 0, "", " fps", WHITE_ON_BLACK));
         std::this_thread::sleep_for(std::chrono::milliseconds(400));
      }
      measured += " " + std::to_string(fps);
      EXPECT_LE(fps, STEPS[pace] + 2);
      EXPECT_GE(fps, STEPS[pace] * 8 / 10);
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      ASSERT_EQ(wait_exit(), 0);
   }
   printf("frames a second at Calm, Normal, Quick, Frantic:%s\n", measured.c_str());
}

}  // namespace

namespace {

// The view that follows the snake: chosen in Options, kept for the next
// run, and recorded with the game, which then replays as recorded.
TEST_F(ReplayFiles, TheViewThatFollowsIsKeptAndRecordedWithTheGame)
{
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_in_main_menu(WINDOWED_640X480X16, seed);
   tap("o");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_VIEW_BUTTON), "View: turns to the goal");
   }));
   tap("w");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_VIEW_BUTTON), "View: follows the snake");
   }));
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_NE(read_file("dunecoil.cfg").find("view = 1\n"), std::string::npos);
   std::string bytes = read_file("dunecoil.scores");
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   ASSERT_EQ(table.entries.size(), 1u);
   EXPECT_EQ(table.entries[0].view, RECORDING_VIEW_FOLLOW);
   // The next run starts with it.
   start();
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("o");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) {
      return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_VIEW_BUTTON), "View: follows the snake");
   }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

}  // namespace
