// Playing: the frame and its text lines, picks, wireframe, screenshots and the end of a game.
#include "game_test.h"
#include "seeds.h"

#include <chrono>
#include <thread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// The planet's disc on a 640x480 frame: centred, a little smaller than it is.
enum { DISC_X = 320, DISC_Y = 240, DISC_R = 150 };

static long fps_shown(const Picture &p)
{
   return number_in_line(p, 0, 0, "", " fps", WHITE_ON_BLACK);
}

static long sorted_shown(const Picture &p)
{
   return number_in_line(p, 0, 10, "", " Z-sorted", WHITE_ON_BLACK);
}

// start_playing's seed 0: whatever the clock gives.
class Play : public GameTest {};

// The fraction of the planet's disc whose pixels pass the test.
static double disc_fraction(const Picture &p, bool (*test)(uint32_t))
{
   int inside = 0, passed = 0;
   for (int y = DISC_Y - DISC_R; y <= DISC_Y + DISC_R; y++)
      for (int x = DISC_X - DISC_R; x <= DISC_X + DISC_R; x++) {
         if ((x - DISC_X) * (x - DISC_X) + (y - DISC_Y) * (y - DISC_Y) > DISC_R * DISC_R)
            continue;
         inside++;
         passed += test(p.at(x, y)) ? 1 : 0;
      }
   return (double)passed / inside;
}

TEST_F(Play, FrameShowsPlanetSnakeAndStatusLines)
{
   // A game that scores nothing in its first 10 seconds.
   unsigned seed = seed_scoring_nothing_for(500);
   ASSERT_NE(seed, 0u);
   start_playing(WINDOWED_640X480X16, seed);
   // The frame rate is first known after the timer's first second.
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return fps_shown(p) > 0; }));
   Picture frame;
   ASSERT_TRUE(screenshot(&frame));
   ASSERT_EQ(frame.width, 640);
   ASSERT_EQ(frame.height, 480);
   EXPECT_GT(disc_fraction(frame, pixel_grey), 0.8);
   // Centred on x = 319, at the top.
   EXPECT_TRUE(text_at(frame, "score: 0", 319 - 32, 0, WHITE_ON_BLACK));
   EXPECT_GT(fps_shown(frame), 0);
   EXPECT_GT(sorted_shown(frame), 0);
   // No top score yet, so no line for it.
   EXPECT_FALSE(text_find(frame, "topscore:", 0, 10, 640 - 72, 11, WHITE_ON_BLACK));
   // The parked pointer is drawn into the frame, over the black sky.
   EXPECT_GT(picture_count(frame, 630, 470, 640, 480, pixel_white), 0);

   // The snake starts behind the planet, heading for the front by way of
   // the bottom; a pick near the bottom turns it into view sooner.
   x_click(DISC_X, DISC_Y + 170);
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return picture_count(p, 0, 0, p.width, p.height, pixel_snake_green) > 30;
   }, 15000));
   ASSERT_TRUE(screenshot(&frame));
   EXPECT_GT(picture_count(frame, 0, 0, 640, 480, pixel_snake_green), 30);
}

TEST_F(Play, ClickMarksThePlanetAndTurnsTheView)
{
   start_playing();
   Picture before, still, marked, turned;
   ASSERT_TRUE(screenshot(&before));
   ASSERT_TRUE(screenshot(&still));
   // Without a pick the view stays where it is.
   EXPECT_LT(picture_changed(before, still, DISC_X, DISC_Y, DISC_R, 3), 0.05);
   EXPECT_EQ(picture_count(before, 0, 0, 640, 480, pixel_marker_red), 0);

   const int CLICK_X = DISC_X + 100, CLICK_Y = DISC_Y + 60;
   x_click(CLICK_X, CLICK_Y);
   ASSERT_TRUE(screenshot(&marked));
   EXPECT_GT(picture_count(marked, CLICK_X - 40, CLICK_Y - 40, CLICK_X + 40, CLICK_Y + 40,
                           pixel_marker_red), 5);
   // A click 117 pixels out turns the view for about 58 logic steps.
   std::this_thread::sleep_for(std::chrono::milliseconds(1500));
   ASSERT_TRUE(screenshot(&turned));
   EXPECT_GT(picture_changed(before, turned, DISC_X, DISC_Y, DISC_R, 3), 0.3);
}

TEST_F(Play, F11SwitchesBetweenShadedAndWireframe)
{
   start_playing();
   Picture shaded, wireframe, shaded_again;
   ASSERT_TRUE(screenshot(&shaded));
   EXPECT_LT(disc_fraction(shaded, pixel_black), 0.02);
   tap("F11");
   ASSERT_TRUE(screenshot(&wireframe));
   // Edges only: mostly the black behind them, and some lit lines.
   EXPECT_GT(disc_fraction(wireframe, pixel_black), 0.5);
   EXPECT_GT(disc_fraction(wireframe, pixel_grey), 0.02);
   tap("F11");
   ASSERT_TRUE(screenshot(&shaded_again));
   EXPECT_LT(disc_fraction(shaded_again, pixel_black), 0.02);
}

// A tap with no time between the press and the release (as on-screen keyboards send them)
// still toggles, once: F11 then M.
TEST_F(Play, ATapWithNoHoldTogglesOnce)
{
   start_playing();
   x_focus(window);
   x_key_down("F11");
   x_key_up("F11");
   Picture wireframe;
   ASSERT_TRUE(screenshot(&wireframe));
   EXPECT_GT(disc_fraction(wireframe, pixel_black), 0.5);
   x_key_down("m");
   x_key_up("m");
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_NE(read_file("dunecoil.cfg").find("mute = 1\n"), std::string::npos) << read_file("dunecoil.cfg");
}

// M pressed in the menu mutes there; still held into play (with the keyboard's repeats), it
// does not unmute again.
TEST_F(Play, MHeldFromTheMenuIntoPlayMutesOnce)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   x_focus(window);
   x_key_down("m");
   std::this_thread::sleep_for(std::chrono::milliseconds(200));
   tap("p");
   ASSERT_TRUE(wait_playing());
   // Long enough for the keyboard to repeat the held key.
   std::this_thread::sleep_for(std::chrono::milliseconds(1200));
   x_key_up("m");
   std::this_thread::sleep_for(std::chrono::milliseconds(200));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_NE(read_file("dunecoil.cfg").find("mute = 1\n"), std::string::npos) << read_file("dunecoil.cfg");
}

// The line a player's very first game shows near the foot of the frame.
static bool first_hint_shown(const Picture &p, const std::string &text)
{
   return text_at(p, text, p.width / 2 - text_width(text) / 2, p.height - 24, WHITE_ON_BLACK);
}

// With no dunecoil.cfg and no best games, the first game shows how to steer, with the keys in
// force, until the first key; a player with a dunecoil.cfg of their own sees nothing.
TEST_F(Play, TheFirstGameEverShowsTheWayUntilAKey)
{
   const std::string hint = "Click on the moon to steer; Left and Right turn";
   start_playing();
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return first_hint_shown(p, hint); }))
      << game_output();
   tap("Up");
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   EXPECT_FALSE(first_hint_shown(capture(), hint));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);

   // The next run has its dunecoil.cfg, and J for turning left: no line.
   write_file("dunecoil.cfg", "[controls]\nturn_left = j\n");
   start_playing();
   std::this_thread::sleep_for(std::chrono::milliseconds(500));
   Picture later = capture();
   EXPECT_FALSE(first_hint_shown(later, hint));
   EXPECT_FALSE(first_hint_shown(later, "Click on the moon to steer; J and Right turn"));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// A click ends the line as a key does, long before the line would go by itself (ten seconds).
// The button is held until the line goes, so that the game's look at it cannot miss it.
TEST_F(Play, AClickEndsTheFirstGamesHint)
{
   const std::string hint = "Click on the moon to steer; Left and Right turn";
   start_playing();
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return first_hint_shown(p, hint); }))
      << game_output();
   x_button_down(320 + 60, 240 + 40);
   bool gone = wait_for_picture([&](const Picture &p) { return !first_hint_shown(p, hint); }, 4000);
   x_button_up();
   park_pointer();
   EXPECT_TRUE(gone);
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
}

// The result line: "<prefix><score><suffix>" centred on the screen at y 40.
static long result_shown(const Picture &p, bool topscore)
{
   if (topscore)
      return number_in_centred_line(p, p.width / 2, 40, "Hooray, you've got a TOPSCORE of ",
                                    " points.", GREEN_ON_BLACK);
   return number_in_centred_line(p, p.width / 2, 40, "You failed MISERABLY. You got only ",
                                 " points.", YELLOW_ON_BLACK);
}

TEST_F(Play, EscapeShowsTheResultOverTheLastFrameThenTheMenu)
{
   start_playing({ 3, 0, 1000000, DRIVER_WINDOWED, 640, 480, 16 });
   Picture frame = capture();
   EXPECT_TRUE(text_at(frame, "topscore: 1000000", 320 - 17 * 8 / 2, 10, WHITE_ON_BLACK));

   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   Picture menu = capture();
   EXPECT_GE(result_shown(menu, false), 0);
   EXPECT_EQ(result_shown(menu, true), -1);
   // The frame stays behind the menu.
   EXPECT_GT(disc_fraction(menu, pixel_grey), 0.5);
   EXPECT_TRUE(text_find(menu, " Z-sorted", 0, 10, 80, 11, WHITE_ON_BLACK));

   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings()[2], 1000000);
}

TEST_F(Play, ZeroScoreKeepsTopScoreZeroAndTheNextGameStarts)
{
   // A game that scores nothing in its first 10 seconds.
   unsigned seed = seed_scoring_nothing_for(500);
   ASSERT_NE(seed, 0u);
   start_playing(WINDOWED_640X480X16, seed);
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   const std::string line = "You failed MISERABLY. You got only 0 points.";
   EXPECT_TRUE(text_at(capture(), line, 320 - text_width(line) / 2, 40, YELLOW_ON_BLACK));

   tap("p");
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return sorted_shown(p) > 0 &&
                                                              result_shown(p, false) == -1; }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   EXPECT_EQ(result_shown(capture(), false), 0);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), WINDOWED_640X480X16);
}

// A key typed as the game ends (here a Q while the Escape that ended it
// is still down) was meant for the game: the menu that follows does not
// take it as its shortcut.
TEST_F(Play, AKeyTypedAsTheGameEndsIsNoShortcutInTheMenu)
{
   unsigned seed = seed_scoring_nothing_for(500);
   ASSERT_NE(seed, 0u);
   start_playing(WINDOWED_640X480X16, seed);
   x_key_down("Escape");
   // The next step ends the game, which then waits for the Escape to go up.
   std::this_thread::sleep_for(std::chrono::milliseconds(500));
   tap("q");
   std::this_thread::sleep_for(std::chrono::milliseconds(200));
   x_key_up("Escape");
   ASSERT_TRUE(wait_main_menu());
   std::this_thread::sleep_for(std::chrono::milliseconds(500));
   ASSERT_TRUE(running());
   EXPECT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

TEST_F(Play, NewTopScoreSaysHoorayAndIsKept)
{
   // A game that scores in its first 2 seconds, left alone.
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   start_playing(WINDOWED_640X480X16, seed);
   long seen = -1;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      seen = frame_score(p);
      return seen > 0;
   }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   long final_score = result_shown(capture(), true);
   EXPECT_GE(final_score, seen);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings()[2], final_score);
}

// The left button pressed or let go where the pointer is, through a
// connection of its own to the test's X server.
static void left_button(bool down)
{
   Display *display = XOpenDisplay(x_session_display().c_str());
   ASSERT_NE(display, nullptr);
   XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
   XSync(display, False);
   XCloseDisplay(display);
}

static bool marker_in(const Picture &p, int x0, int y0, int x1, int y1)
{
   return picture_count(p, x0, y0, x1, y1, pixel_marker_red) > 0;
}

// A press held over many frames is one pick: one marker, which fades
// within 64 steps, and one turn of about 29 steps, after which the view
// stands still however long the button stays down. Frames outnumber
// logic steps, so a pick on every frame would keep throwing markers and
// restarting the turn towards the face under the pointer.
TEST_F(Play, HeldButtonPicksOnceAndTheNextPressPicksAgain)
{
   start_playing();
   const int X = DISC_X + 50, Y = DISC_Y + 30;   // 58 pixels out
   x_pointer_move(X, Y);
   ASSERT_NO_FATAL_FAILURE(left_button(true));
   // The marker rides the turn from the pointer towards the middle.
   EXPECT_TRUE(wait_for_picture([&](const Picture &p) {
      return marker_in(p, DISC_X - 20, DISC_Y - 20, X + 20, Y + 20);
   }));
   EXPECT_TRUE(wait_for_picture([](const Picture &p) {
      return !marker_in(p, 0, 0, p.width, p.height);
   }));
   EXPECT_FALSE(wait_for_picture([](const Picture &p) {
      return marker_in(p, 0, 0, p.width, p.height);
   }, 1500));
   ASSERT_TRUE(running());
   Picture held = capture();
   std::this_thread::sleep_for(std::chrono::milliseconds(500));
   Picture still_held = capture();
   EXPECT_LT(picture_changed(held, still_held, DISC_X, DISC_Y, DISC_R, 3), 0.05);
   ASSERT_NO_FATAL_FAILURE(left_button(false));

   const int X2 = DISC_X - 60, Y2 = DISC_Y - 40;
   x_click(X2, Y2);
   EXPECT_TRUE(wait_for_picture([&](const Picture &p) {
      return marker_in(p, X2 - 20, Y2 - 20, DISC_X + 20, DISC_Y + 20);
   }));
}
