// First run: the mode dialog in the 320x200 safe mode, its cancel, its choices and what they leave in the file.
#include "game_test.h"

#include <chrono>
#include <thread>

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
   ASSERT_NO_FATAL_FAILURE(choose_windowed_mode_then_quit());
   EXPECT_EQ(saved_settings(), (SettingsWords{ 4, 1, 0, DRIVER_WINDOWED, 640, 480, 16 }));
}

// The safe mode draws through the ascending grey palette: palette index
// 200 is level 50 of 63, which the X server widens to 203.
static const uint32_t DIALOG_FACE = 0xCBCBCB;
static const uint32_t DIALOG_INK  = 0x000000;
static const uint32_t ARROW_EDGE  = 0xFFFFFF;

// The dialog is black on that grey and nothing else. The library's arrow
// took its colours from the reversed palette, so it shows swapped: a white
// outline round a black fill, over the grey face.
TEST_F(FirstRun, DialogIsBlackOnGreyWithTheArrowInSwappedColours)
{
   start();
   ASSERT_TRUE(wait_first_run_dialog());
   Picture dialog = capture();
   int face = 0, ink = 0;
   for (uint32_t rgb : dialog.rgb) {
      face += rgb == DIALOG_FACE;
      ink += rgb == DIALOG_INK;
   }
   EXPECT_EQ(face + ink, dialog.width * dialog.height);
   EXPECT_GT(face, dialog.width * dialog.height / 2);

   // Right of the title no object takes the focus from the lists. The
   // library draws its pointer once it sees the pointer move inside the
   // window, so it is nudged until it shows; the arrow's tip is one pixel
   // up and left of the pointer's position.
   const int X = 232, Y = 28;
   bool drawn = wait_for_picture([&](const Picture &p) {
      if (p.at(X - 1, Y - 1) != DIALOG_FACE && p.at(X, Y + 1) != DIALOG_FACE)
         return true;
      x_pointer_move(X - 2, Y - 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      x_pointer_move(X, Y);
      return false;
   });
   ASSERT_TRUE(drawn);
   Picture pointer = capture();
   // The left edge of the arrow, then the column of fill beside it.
   for (int row = 0; row < 12; row++)
      EXPECT_EQ(pointer.at(X - 1, Y - 1 + row), ARROW_EDGE) << "outline row " << row;
   for (int row = 1; row < 10; row++)
      EXPECT_EQ(pointer.at(X, Y - 1 + row), DIALOG_INK) << "fill row " << row;

   tap("Escape");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_FALSE(file_exists("dunecoil.opt"));
}
