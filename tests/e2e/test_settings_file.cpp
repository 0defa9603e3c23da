// Settings files no menu could have written: the game starts, with values brought back into range.
#include "game_test.h"

using SettingsAtStart = GameTest;

TEST_F(SettingsAtStart, OutOfRangeValuesStartWithSaneOnes)
{
   write_settings({ 9, 5, -7, DRIVER_WINDOWED, 640, 480, 16 });
   start();
   // The mode is usable: straight to the menu, no mode dialog.
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("o");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return button_shows(p, menu_button(p.width, p.height, 6, 1), "Snake: Radioactive waste") &&
             button_shows(p, menu_button(p.width, p.height, 6, 2), "Level of Detail: Normal");
   }));
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), WINDOWED_640X480X16);
}

// No width: the mode counts as not chosen, the rest stays, and the dialog
// starts at the saved driver.
TEST_F(SettingsAtStart, UnusableModeAsksAgainAndKeepsTheRest)
{
   write_settings({ 2, 1, 77, DRIVER_WINDOWED, 0, 480, 16 });
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   EXPECT_TRUE(row_selected(capture(), "Auto windowed"));
   ASSERT_NO_FATAL_FAILURE(choose_windowed_mode_then_quit());
   EXPECT_EQ(saved_settings(), (SettingsWords{ 2, 1, 77, DRIVER_WINDOWED, 640, 480, 16 }));
}
