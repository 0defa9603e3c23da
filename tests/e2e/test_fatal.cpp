// Fatal failures: the exact message through xmessage, status 1, and the settings file left as it was.
#include "game_test.h"

#include <ostream>

// A picture the game cannot do without, gone or garbled, and when the
// game finds out.
struct PictureCase {
   const char *file;
   bool corrupt;     // present but not a picture; else missing
   bool at_play;     // found out when a game starts; else at start-up
   const char *message;
};

static const PictureCase PICTURE_CASES[] = {
   /* file        corrupt at_play message */
   { "mars.bmp",  false,  false,  "mars.bmp: No such file or directory" },
   { "mars.bmp",  true,   false,  "mars.bmp: not a picture the game can read" },
   { "eye.bmp",   false,  true,   "eye.bmp: No such file or directory" },
   { "eye.bmp",   true,   true,   "eye.bmp: not a picture the game can read" },
};

// For the test's name in failure reports.
void PrintTo(const PictureCase &c, std::ostream *os)
{
   *os << c.file << (c.corrupt ? " corrupt" : " missing");
}

class MissingPicture : public GameTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(MissingPicture, EndsWithItsMessageAndWritesNothing)
{
   const PictureCase &c = GetParam();
   // A top score that a normal end would write back.
   const SettingsWords saved = { 4, 1, 123, DRIVER_WINDOWED, 640, 480, 16 };
   write_settings(saved);
   if (c.corrupt)
      write_file(c.file, "BM this is no bitmap at all");
   else
      remove_file(c.file);

   start();
   if (c.at_play) {
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
      tap("p");
   }
   EXPECT_EQ(wait_exit(), 1);
   EXPECT_EQ(messages(), std::vector<std::string>{ c.message });
   EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(saved));
   EXPECT_FALSE(file_exists("dunecoil.opt.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Pictures, MissingPicture, ::testing::ValuesIn(PICTURE_CASES),
                         [](const ::testing::TestParamInfo<PictureCase> &info) {
                            std::string name = info.param.file;
                            name = name.substr(0, name.find('.'));
                            return name + (info.param.corrupt ? "Corrupt" : "Missing");
                         });

using Fatal = GameTest;

TEST_F(Fatal, SavedModeThatCannotBeSetNamesTheModeAndTheFile)
{
   // Xvfb takes a window of any size; it has no DGA, so this driver fails.
   const int32_t DRIVER_DGA2 = 'D' << 24 | 'G' << 16 | 'A' << 8 | '2';
   const SettingsWords saved = { 3, 0, 55, DRIVER_DGA2, 12345, 777, 16 };
   write_settings(saved);
   start();
   // The status of every fatal error: the message alone tells that the settings file caused it.
   EXPECT_EQ(wait_exit(), 1);
   std::vector<std::string> shown = messages();
   ASSERT_EQ(shown.size(), 1u);
   const std::string head = "Error setting 12345x777x16 graphics mode:\n";
   const std::string tail = "\nTry delete the file `dunecoil.opt' in the program's directory.";
   const std::string &text = shown[0];
   ASSERT_GT(text.size(), head.size() + tail.size()) << text;
   EXPECT_EQ(text.substr(0, head.size()), head);
   EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
   // Between them, the library's reason: one line, not empty.
   std::string reason = text.substr(head.size(), text.size() - head.size() - tail.size());
   EXPECT_FALSE(reason.empty());
   EXPECT_EQ(reason.find('\n'), std::string::npos);
   EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(saved));
}

// Without a display the library cannot start at all, nor show a message
// box: the message goes to the terminal.
TEST_F(Fatal, NoDisplaySaysSoAndWritesNothing)
{
   write_settings(WINDOWED_640X480X16);
   start_without_display();
   EXPECT_EQ(wait_exit(), 1);
   EXPECT_NE(read_file("game.log").find("Couldn't initialise Allegro: is there a display?"),
             std::string::npos);
   EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));
}
