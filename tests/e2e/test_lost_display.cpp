// The X server killed under a running game: what a quit keeps is saved, then status 1 and one line.
#include "game_test.h"
#include "seeds.h"

#include <sys/stat.h>

#include <string>

#include "history/table_format.h"

#define SCORES  "dunecoil.scores"
#define CONFIG  "dunecoil.cfg"

// Where the game stands when its X server goes.
enum DisplayLostIn { IN_PLAY, PAUSED, AT_THE_NAME_PROMPT, IN_THE_MAIN_MENU, IN_THE_OPTIONS };

struct LostDisplayCase {
   const char *name;
   DisplayLostIn where;
   bool sound;   // a sound device that plays, or none at all
};

static const LostDisplayCase LOST_DISPLAY_CASES[] = {
   // name                       where                 sound
   { "InPlay",                   IN_PLAY,              false },
   { "InPlayWithSound",          IN_PLAY,              true  },
   { "Paused",                   PAUSED,               false },
   { "AtTheNamePrompt",          AT_THE_NAME_PROMPT,   false },
   { "AtTheNamePromptWithSound", AT_THE_NAME_PROMPT,   true  },
   { "InTheMainMenu",            IN_THE_MAIN_MENU,     false },
   { "InTheMainMenuWithSound",   IN_THE_MAIN_MENU,     true  },
   { "InTheOptions",             IN_THE_OPTIONS,       false },
   { "InTheOptionsWithSound",    IN_THE_OPTIONS,       true  },
};

// gtest names the case by its name rather than its bytes.
static void PrintTo(const LostDisplayCase &c, std::ostream *out)
{
   *out << c.name;
}

// The line where a game that entered the table asks for a name.
static bool name_prompt_shows(const Picture &p)
{
   return text_find(p, "Your name: ", 0, 70, p.width - 88, 71, WHITE_ON_BLACK);
}

class LostDisplay : public GameTest, public ::testing::WithParamInterface<LostDisplayCase> {
protected:
   // Starts a seeded game that scores early, with or without a sound device (ALSA's default
   // writing everything mixed to a file, or a HOME with no configuration on a machine whose
   // tests have no card), and waits for the main menu.
   void start(bool sound)
   {
      unsigned seed = seed_scoring_within(100);
      ASSERT_NE(seed, 0u);
      mkdir(path("home").c_str(), 0755);
      if (sound)
         write_file("home/.asoundrc", "pcm.!default { type file; slave.pcm \"null\"; file \"" +
                                          path("mixed.wav") + "\"; format \"wav\" }\n");
      start_in_main_menu(WINDOWED_640X480X16, seed, { "HOME=" + path("home") });
   }


   // Brings the game to where the case kills the server. Returns the score a game reached,
   // or 0 when none was played.
   long go_to(DisplayLostIn where)
   {
      if (where == IN_THE_MAIN_MENU || where == IN_THE_OPTIONS) {
         // The level of detail changed, then the snake's look in the options.
         tap("o");
         EXPECT_TRUE(wait_options_menu());
         tap("l");
         if (where == IN_THE_OPTIONS) {
            tap("s");
            return 0;
         }
         tap("b");
         EXPECT_TRUE(wait_main_menu());
         return 0;
      }
      long seen = play_until_scored();
      // The paused game rests until something wakes it.
      if (where == PAUSED) {
         tap("p");
         EXPECT_TRUE(wait_for_picture([](const Picture &p) {
            return text_find(p, "PAUSED", 0, 0, p.width - 48, p.height - 8, WHITE_ON_BLACK);
         }));
      }
      if (where == AT_THE_NAME_PROMPT) {
         tap("Escape");
         EXPECT_TRUE(wait_for_picture(name_prompt_shows));
         tap("B");
      }
      return seen;
   }

   Table saved_table()
   {
      Table table;
      std::string bytes = read_file(SCORES);
      EXPECT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table))
         << "no table in " SCORES;
      return table;
   }
};

TEST_P(LostDisplay, SavesWhatAQuitSavesAndEndsWithOneLine)
{
   const LostDisplayCase &c = GetParam();
   ASSERT_NO_FATAL_FAILURE(start(c.sound));
   long seen = go_to(c.where);
   ASSERT_FALSE(HasFailure());
   remove_file(CONFIG);
   // What the game said before (that it found no sound device) is not the end's.
   size_t said = game_output().size();
   std::string display = x_session_display();
   ASSERT_TRUE(x_session_kill_server());

   EXPECT_EQ(wait_exit(), 1);
   EXPECT_EQ(game_output().substr(said), "dunecoil: lost the connection to the X display " +
                                             display + "; the game ended as at a quit\n");
   SettingsWords words = saved_settings();
   ASSERT_EQ(words.size(), 7u);
   // What a quit writes whatever the state: the extra settings.
   EXPECT_TRUE(file_exists(CONFIG));
   if (c.where == IN_THE_MAIN_MENU || c.where == IN_THE_OPTIONS) {
      EXPECT_EQ(words[0], 4);
      EXPECT_EQ(words[1], c.where == IN_THE_OPTIONS ? 1 : 0);
      return;
   }
   // The game in progress, or the one waiting for its name, scored and kept as at a quit.
   Table table = saved_table();
   ASSERT_EQ(table.entries.size(), 1u);
   EXPECT_GE(table.entries[0].score, seen);
   EXPECT_EQ(words[2], table.entries[0].score);
}

INSTANTIATE_TEST_SUITE_P(States, LostDisplay, ::testing::ValuesIn(LOST_DISPLAY_CASES),
                         [](const ::testing::TestParamInfo<LostDisplayCase> &info) {
                            return std::string(info.param.name);
                         });

// The first run's mode dialog closes as if cancelled, which writes nothing; the end is still
// the lost display's.
TEST_F(GameTest, LostDisplayInTheFirstRunDialogEndsWithOneLine)
{
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   // The library's dialog names the X extensions it looks for in vain.
   size_t said = game_output().size();
   std::string display = x_session_display();
   ASSERT_TRUE(x_session_kill_server());
   EXPECT_EQ(wait_exit(), 1);
   EXPECT_EQ(game_output().substr(said), "dunecoil: lost the connection to the X display " + display +
                            "; the game ended as at a quit\n");
   EXPECT_FALSE(file_exists("dunecoil.opt"));
}
