// The window's close button: from a menu it quits like Quit, during play it ends the game like Escape and quits.
#include "game_test.h"
#include "seeds.h"

class CloseButton : public GameTest {
protected:
   void start_in_menu(unsigned seed = 0)
   {
      start_in_main_menu({ 2, 0, 0, DRIVER_WINDOWED, 640, 480, 16 }, seed);
   }
};

TEST_F(CloseButton, InTheMainMenuQuitsAndSaves)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("l");
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 3, 0, 0, DRIVER_WINDOWED, 640, 480, 16 }));
}

TEST_F(CloseButton, InTheOptionsQuitsAndSaves)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("s");
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 2, 1, 0, DRIVER_WINDOWED, 640, 480, 16 }));
}

// The library's own mode dialog closes as if cancelled, then the menus go.
TEST_F(CloseButton, InTheVideoModeDialogQuitsAndSaves)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("v");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return text_find(p, "Graphics Mode", 0, 0, p.width - 104, p.height - 8, DARK_ON_LIGHT);
   }));
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 2, 0, 0, DRIVER_WINDOWED, 640, 480, 16 }));
   EXPECT_TRUE(messages().empty());
}

// Scored as if Escape had ended the game: a new top score is kept.
TEST_F(CloseButton, DuringPlayKeepsANewTopScoreAndSaves)
{
   // A game that scores in its first 2 seconds, left alone.
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_in_menu(seed);
   tap("p");
   ASSERT_TRUE(wait_playing());
   long seen = -1;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      seen = frame_score(p);
      return seen > 0;
   }));
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   SettingsWords words = saved_settings();
   ASSERT_EQ(words.size(), 7u);
   EXPECT_GE(words[2], seen);
   EXPECT_EQ(words[0], 2);
}
