// Pause at its edges: the focus lost while another window keeps it, and a press held across the end of a pause.
#include "game_test.h"
#include "helpers.h"

#include <chrono>
#include <thread>

namespace {

// The planet's disc on a 640x480 frame, and where the pause notice sits.
enum { DISC_X = 320, DISC_Y = 240, DISC_R = 150 };
enum { NOTICE_TITLE_Y = 228 };

bool shows_pause_notice(const Picture &p)
{
   return text_at(p, "PAUSED", 320 - 3 * 8, NOTICE_TITLE_Y, WHITE_ON_BLACK);
}

int marker_pixels(const Picture &p)
{
   return picture_count(p, DISC_X - DISC_R, DISC_Y - DISC_R, DISC_X + DISC_R, DISC_Y + DISC_R,
                        pixel_marker_red);
}

class PauseEdges : public GameTest {};

TEST_F(PauseEdges, TheGamePausesWhileTheOtherWindowStillHasTheFocus)
{
   ASSERT_NO_FATAL_FAILURE(start_playing());
   EXPECT_FALSE(shows_pause_notice(capture()));
   // Looked at with the other window still focused: only the loss of the
   // focus can have paused it.
   unsigned long other = x_focus_other();
   bool paused = wait_for_picture(shows_pause_notice);
   x_close_other(other);
   ASSERT_TRUE(paused);
   // The focus is back: the game waits on for its key.
   x_focus(window);
   sleep_ms(500);
   EXPECT_TRUE(shows_pause_notice(capture()));
   tap("p");
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); }));
}

TEST_F(PauseEdges, TheFocusComingBackDoesNotPause)
{
   ASSERT_NO_FATAL_FAILURE(start_playing());
   unsigned long other = x_focus_other();
   ASSERT_TRUE(wait_for_picture(shows_pause_notice));
   tap("p");   // the key goes to the game's window, which takes the focus back
   x_close_other(other);
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); }));
   x_focus(window);
   sleep_ms(500);
   EXPECT_FALSE(shows_pause_notice(capture()));
}

TEST_F(PauseEdges, APressHeldFromThePauseIntoPlayIsNoPick)
{
   ASSERT_NO_FATAL_FAILURE(start_playing());
   tap("p");
   ASSERT_TRUE(wait_for_picture(shows_pause_notice));
   // Pressed on the moon while paused, and still down when play goes on.
   x_button_down(DISC_X + 80, DISC_Y + 50);
   tap("p");
   bool going = wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); });
   sleep_ms(300);
   Picture held = capture();
   x_button_up();
   park_pointer();
   sleep_ms(300);
   Picture released = capture();
   ASSERT_TRUE(going);
   EXPECT_EQ(marker_pixels(held), 0);
   EXPECT_EQ(marker_pixels(released), 0);
   // A fresh press in play is a pick, with its marker.
   x_click(DISC_X + 80, DISC_Y + 50);
   park_pointer();
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return marker_pixels(p) > 0; }));
}

}  // namespace
