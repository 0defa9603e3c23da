// The help page: F1 in the menus and in play, each way of closing it, and the pause it leaves.
#include "game_test.h"
#include "helpers.h"

#include <chrono>
#include <thread>

// The page on a 640x480 screen: its widest line is 68 cells, and it has
// 21 lines 12 pixels apart, inside a margin of 12.
enum { PAGE_TEXT_X = 48, PAGE_TITLE_Y = 114, LINE_STEP = 12, GAS_LINE = 15 };

// The hint in the bottom left corner of the menus.
enum { HINT_X = 9, HINT_Y = 463 };

// The middle of the screen: the page covers it, and a click there that
// reached the menu beneath would press "Options".
enum { MIDDLE_X = 320, MIDDLE_Y = 240 };

// Where the pause notice's first line sits on a 640x480 frame.
enum { NOTICE_X = 320 - 3 * 8, NOTICE_Y = 228 };

static bool shows_help(const Picture &p)
{
   return text_at(p, "DUNECOIL: HOW TO PLAY", PAGE_TEXT_X, PAGE_TITLE_Y, DARK_ON_LIGHT) &&
          text_at(p, "H: 226 points, 15 segments", PAGE_TEXT_X,
                  PAGE_TITLE_Y + GAS_LINE * LINE_STEP, DARK_ON_LIGHT);
}

static bool shows_pause_notice(const Picture &p)
{
   return text_at(p, "PAUSED", NOTICE_X, NOTICE_Y, WHITE_ON_BLACK);
}

// The three ways the page closes.
enum Closer { BY_ESCAPE, BY_F1, BY_CLICK };
const Closer CLOSERS[] = { BY_ESCAPE, BY_F1, BY_CLICK };

class Help : public GameTest {
protected:
   void close_page(Closer closer)
   {
      switch (closer) {
      case BY_ESCAPE: tap("Escape"); break;
      case BY_F1:     tap("F1"); break;
      case BY_CLICK:
         x_click(MIDDLE_X, MIDDLE_Y);
         park_pointer();
         break;
      }
   }
};

TEST_F(Help, MainMenuShowsTheHint)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   EXPECT_TRUE(text_at(capture(), "F1: help", HINT_X, HINT_Y, DARK_ON_LIGHT));
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// After each way of closing, the main menu is back as it was and the
// key or click that closed the page did nothing in it.
TEST_F(Help, F1InTheMenusShowsThePageAndEachWayClosesIt)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   for (Closer closer : CLOSERS) {
      SCOPED_TRACE(closer);
      tap("F1");
      ASSERT_TRUE(wait_for_picture(shows_help));
      sleep_ms(300);
      EXPECT_TRUE(shows_help(capture()));   // it waits
      close_page(closer);
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_help(p); }));
      sleep_ms(300);
      EXPECT_TRUE(running());
      EXPECT_TRUE(wait_main_menu());
      EXPECT_TRUE(text_at(capture(), "F1: help", HINT_X, HINT_Y, DARK_ON_LIGHT));
   }
   // The options dialog has it too, and Escape then only closes the page.
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("F1");
   ASSERT_TRUE(wait_for_picture(shows_help));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_help(p); }));
   EXPECT_TRUE(wait_options_menu());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// F1 in play pauses the game under the page; closed, the page leaves the
// game paused, frozen, until P.
TEST_F(Help, F1InPlayPausesAndTheGameStaysPausedUntilP)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("p");
   ASSERT_TRUE(wait_playing());
   for (Closer closer : CLOSERS) {
      SCOPED_TRACE(closer);
      tap("F1");
      ASSERT_TRUE(wait_for_picture(shows_help));
      close_page(closer);
      ASSERT_TRUE(wait_for_picture([](const Picture &p) {
         return !shows_help(p) && shows_pause_notice(p);
      }));
      Picture first = capture();
      sleep_ms(600);
      Picture later = capture();
      EXPECT_EQ(picture_changed(first, later, 320, 240, 230, 0), 0.0);
      EXPECT_TRUE(shows_pause_notice(later));
      EXPECT_TRUE(running());

      tap("p");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); }));
      EXPECT_TRUE(wait_playing());
   }
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// A click as short as automation sends closes the page, in the menu and
// in play, and the screen shows at once what is under it; the Escape a
// player then types acts where the page left them.
TEST_F(Help, AFastClickClosesThePageAndTheScreenShowsItAtOnce)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   for (bool in_play : { false, true }) {
      SCOPED_TRACE(in_play ? "in play" : "in the menu");
      if (in_play) {
         tap("p");
         ASSERT_TRUE(wait_playing());
      }
      tap("F1");
      ASSERT_TRUE(wait_for_picture(shows_help));
      sleep_ms(100);
      x_pointer_move(MIDDLE_X, MIDDLE_Y);
      sleep_ms(50);
      x_button(true);
      sleep_ms(5);
      x_button(false);
      auto clicked = std::chrono::steady_clock::now();
      park_pointer();
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_help(p); }, 2000));
      auto gone = std::chrono::steady_clock::now();
      EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(gone - clicked).count(), 200);
      if (in_play) {
         EXPECT_TRUE(shows_pause_notice(capture()));
         tap("Escape");
      }
      EXPECT_TRUE(wait_main_menu());
      EXPECT_TRUE(running());
   }
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// F1 opens the page on the Controls screen too, and the page lists Alt+Enter among the keys;
// Escape closes the page alone, and leaves Controls as they were.
TEST_F(Help, F1OnTheControlsScreenShowsThePageWithAltEnter)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("c");
   auto shows_controls = [](const Picture &p) {
      return text_find(p, "Defaults", 0, 0, p.width - 64, p.height - 8, DARK_ON_LIGHT);
   };
   ASSERT_TRUE(wait_for_picture(shows_controls));
   tap("F1");
   ASSERT_TRUE(wait_for_picture(shows_help));
   // The eleventh line, after the other keys.
   EXPECT_TRUE(text_at(capture(), "Alt+Enter           full screen or a window",
                       PAGE_TEXT_X, PAGE_TITLE_Y + 10 * LINE_STEP, DARK_ON_LIGHT));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return !shows_help(p) && shows_controls(p); }));
   sleep_ms(300);
   EXPECT_TRUE(shows_controls(capture()));
   tap("Escape");
   ASSERT_TRUE(wait_options_menu());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}
