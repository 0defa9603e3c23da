// Alt+Enter: a window and full screen in turn, with the game going on as it stood and the choice kept.
#include "game_test.h"

#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>


// The top-level window the game shows now: whether the library made it for full screen, and
// its size.
struct Shown {
   bool full_screen = false;
   int width = 0, height = 0;
};

static Shown shown_now(void)
{
   GameWindow top = x_find_window();
   Shown shown;
   shown.full_screen = x_window_full_screen(top);
   shown.width = top.width;
   shown.height = top.height;
   return shown;
}

// Pixels that differ between two frames of the same size outside the corner the pointer is
// parked in (the pointer shows in a screenshot, and the corner lies apart in full screen).
static int frames_differ(const Picture &a, const Picture &b)
{
   const int POINTER_CORNER = 40;
   if (a.width != b.width || a.height != b.height)
      return -1;
   int differ = 0;
   for (int y = 0; y < a.height; y++)
      for (int x = 0; x < a.width; x++)
         if ((x < a.width - POINTER_CORNER || y < a.height - POINTER_CORNER) && a.at(x, y) != b.at(x, y))
            differ++;
   return differ;
}

class FullScreen : public GameTest {
protected:
   void press_alt_enter()
   {
      x_key_down("Alt_L");
      tap("Return");
      x_key_up("Alt_L");
   }

   // The library puts its pointer in the middle of a new mode until the pointer moves: moved
   // once, it goes back to the corner where screenshots expect it.
   bool screenshot_after_switch(Picture *frame)
   {
      park_pointer();
      x_pointer_move(window.width / 2 + 7, window.height / 2 + 7);
      usleep(100000);
      return screenshot(frame);
   }

   bool wait_shown(bool full_screen)
   {
      for (int i = 0; i < 200; i++) {
         Shown s = shown_now();
         if (s.width > 0 && s.full_screen == full_screen)
            return true;
         usleep(25000);
      }
      return false;
   }
};

// Paused in play, the game switches to full screen and back with the same frame: the score, the
// snake and the view where they stood, and still paused.
TEST_F(FullScreen, AltEnterInPlaySwitchesBothWaysWithTheGameAsItStood)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("p");
   ASSERT_TRUE(wait_playing());
   usleep(1500000);
   tap("p");
   Picture before, full, after;
   ASSERT_TRUE(screenshot(&before));
   EXPECT_FALSE(shown_now().full_screen);

   press_alt_enter();
   ASSERT_TRUE(wait_shown(true)) << game_output();
   ASSERT_TRUE(screenshot_after_switch(&full));
   EXPECT_EQ(frames_differ(before, full), 0);

   press_alt_enter();
   ASSERT_TRUE(wait_shown(false)) << game_output();
   Shown back = shown_now();
   EXPECT_EQ(back.width, 640);
   EXPECT_EQ(back.height, 480);
   ASSERT_TRUE(screenshot_after_switch(&after));
   EXPECT_EQ(frames_differ(before, after), 0);

   // Still paused: a while later the frame has not moved.
   usleep(500000);
   Picture later;
   ASSERT_TRUE(screenshot(&later));
   EXPECT_EQ(frames_differ(before, later), 0);

   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file("dunecoil.opt").substr(12, 4), std::string("\x00\x00\x00\x02", 4));
}

// A game that runs goes on running through both switches: the losses of focus they bring are
// not the player's, and do not pause it. Left held turns the snake and the view with it, so
// that the frame moves even with the snake beyond the rim.
TEST_F(FullScreen, AGameInMotionStaysInMotion)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("p");
   ASSERT_TRUE(wait_playing());
   for (bool full_screen : { true, false }) {
      SCOPED_TRACE(full_screen ? "in full screen" : "back in a window");
      press_alt_enter();
      ASSERT_TRUE(wait_shown(full_screen)) << game_output();
      usleep(500000);
      Picture first, second;
      ASSERT_TRUE(screenshot_after_switch(&first));
      x_key_down("Left");
      usleep(300000);
      bool taken = screenshot(&second);
      x_key_up("Left");
      ASSERT_TRUE(taken);
      EXPECT_GT(frames_differ(first, second), 0);
   }
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// From the main menu, full screen is kept in dunecoil.opt as a change of video mode is, the
// window carries the game's class and name, and the menu still answers its keys.
TEST_F(FullScreen, AltEnterInTheMenuIsKeptInTheSettings)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   press_alt_enter();
   ASSERT_TRUE(wait_shown(true)) << game_output();
   // The game names the new window just after the library has made and shown it: under load
   // that may come a little after the window is first seen.
   const std::string want_class = "WM_CLASS(STRING) = \"dunecoil\", \"Dunecoil\"";
   const std::string want_name = "_NET_WM_NAME(UTF8_STRING) = \"Dunecoil\"";
   std::string out;
   auto start = std::chrono::steady_clock::now();
   do {
      GameWindow top = x_find_window();
      std::string command = "DISPLAY=" + x_session_display() + " xprop -id " +
                            std::to_string(top.id) + " WM_CLASS _NET_WM_NAME";
      out.clear();
      FILE *p = popen(command.c_str(), "r");
      ASSERT_NE(p, nullptr);
      char buffer[512];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
         out.append(buffer, n);
      pclose(p);
      if (out.find(want_class) != std::string::npos && out.find(want_name) != std::string::npos)
         break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
   } while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5));
   EXPECT_NE(out.find("WM_CLASS(STRING) = \"dunecoil\", \"Dunecoil\""), std::string::npos) << out;
   EXPECT_NE(out.find("_NET_WM_NAME(UTF8_STRING) = \"Dunecoil\""), std::string::npos) << out;
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   const SettingsWords full = { 3, 0, 0, 1, 640, 480, 16 };
   EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(full));
}

// With the full-screen mode refused, the switch fails: the game plays on in its window, and one
// line says so, on stderr and at the foot of the frame; the settings keep the window.
TEST_F(FullScreen, AFailedSwitchKeepsTheWindowAndSaysSo)
{
   write_settings(WINDOWED_640X480X16);
   start_with_env({ "LD_PRELOAD=" DUNECOIL_REFUSE_FULL_SCREEN });
   ASSERT_TRUE(wait_window(640, 480)) << game_output();
   ASSERT_TRUE(wait_main_menu());
   tap("p");
   ASSERT_TRUE(wait_playing());
   press_alt_enter();
   const std::string line = "dunecoil: Couldn't switch to full screen at 640x480x16: "
                            "no full-screen mode in this test\n";
   bool said = false;
   for (int i = 0; i < 200 && !said; i++) {
      said = game_output().find(line) != std::string::npos;
      usleep(25000);
   }
   ASSERT_TRUE(said) << game_output();
   EXPECT_EQ(game_output().find(line), game_output().rfind(line));   // once
   Shown shown = shown_now();
   EXPECT_FALSE(shown.full_screen);
   EXPECT_EQ(shown.width, 640);
   EXPECT_EQ(shown.height, 480);
   // Play goes on: the frame still moves, and the line shows at its foot.
   Picture frame, later;
   ASSERT_TRUE(screenshot(&frame));
   EXPECT_GT(picture_count(frame, 0, frame.height - 14, frame.width - 40, frame.height - 2,
                           pixel_white), 50);
   usleep(300000);
   ASSERT_TRUE(screenshot(&later));
   EXPECT_GT(frames_differ(frame, later), 0);
   ASSERT_TRUE(wait_playing());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file("dunecoil.opt").substr(12, 16), settings_bytes(WINDOWED_640X480X16).substr(12, 16));
}

// Enter without Alt is no switch: in the main menu it presses the button with the focus (Play),
// in play it does nothing. A P typed after it pauses a game still in its window, and the
// settings keep the window.
TEST_F(FullScreen, EnterWithoutAltKeepsTheWindow)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("Return");
   ASSERT_TRUE(wait_playing()) << game_output();
   EXPECT_FALSE(shown_now().full_screen);
   tap("Return");
   tap("p");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return text_at(p, "PAUSED", 320 - 3 * 8, 228, WHITE_ON_BLACK);
   })) << game_output();
   Shown shown = shown_now();
   EXPECT_FALSE(shown.full_screen);
   EXPECT_EQ(shown.width, 640);
   EXPECT_EQ(shown.height, 480);
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file("dunecoil.opt").substr(12, 16), settings_bytes(WINDOWED_640X480X16).substr(12, 16));
}
