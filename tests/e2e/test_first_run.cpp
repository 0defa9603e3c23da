// First run: the mode dialog in the 320x200 safe mode, its cancel, its choices and what they leave in the file.
#include "game_test.h"

using FirstRun = GameTest;

TEST_F(FirstRun, OffersTheDefaultsAndCancelEndsQuietly)
{
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   // 640x480 at the desktop's 24-bit depth come preselected.
   Picture dialog = capture();
   EXPECT_TRUE(row_selected(dialog, "Autodetect"));
   EXPECT_TRUE(row_selected(dialog, "640x480"));
   EXPECT_TRUE(row_selected(dialog, "24 bpp") || row_selected(dialog, "32 bpp"));
   EXPECT_FALSE(row_selected(dialog, "Auto windowed"));
   EXPECT_FALSE(row_selected(dialog, "16 bpp"));

   tap("Escape");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_FALSE(file_exists("dunecoil.opt"));
   EXPECT_TRUE(messages().empty());
}

TEST_F(FirstRun, WindowedModeThenQuitWritesThe28Bytes)
{
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   select_in_mode_dialog(DRIVER_AUTO_WINDOWED, 0, DEPTH_16);
   Picture dialog = capture();
   EXPECT_TRUE(row_selected(dialog, "Auto windowed"));
   EXPECT_TRUE(row_selected(dialog, "640x480"));
   EXPECT_TRUE(row_selected(dialog, "16 bpp"));
   tap("Return");
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());

   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   const char expected[] =
      "\x00\x00\x00\x03" "\x00\x00\x00\x00" "\x00\x00\x00\x00" "\x00\x00\x00\x02"
      "\x00\x00\x02\x80" "\x00\x00\x01\xE0" "\x00\x00\x00\x10";
   EXPECT_EQ(read_file("dunecoil.opt"), std::string(expected, 28));
}

TEST_F(FirstRun, EightBitsIsRefused)
{
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   choose_first_run_mode(DEPTH_8);

   EXPECT_EQ(wait_exit(), 1);
   EXPECT_EQ(messages(), std::vector<std::string>{ "256 color (8 bpp) video mode not supported." });
   EXPECT_FALSE(file_exists("dunecoil.opt"));
}

TEST_F(FirstRun, CloseButtonCountsAsCancel)
{
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_FALSE(file_exists("dunecoil.opt"));
   EXPECT_TRUE(messages().empty());
}

// A file too short to hold a mode: the dialog is shown, and the values the
// file does hold stay in force.
TEST_F(FirstRun, ShortFileKeepsWhatItHolds)
{
   write_file("dunecoil.opt", settings_bytes({ 4, 1 }));
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   choose_first_run_mode(DEPTH_16);
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 4, 1, 0, DRIVER_WINDOWED, 640, 480, 16 }));
}
