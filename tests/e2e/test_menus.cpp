// Menus: shortcut keys, Escape, the option labels and their cycles, and the change of video mode.
#include "game_test.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

static const char *const RADIOACTIVE = "Snake: Radioactive waste";
static const char *const JELLY       = "Snake: Jelly like substance";
static const char *const LOD_LOW     = "Level of Detail: Low";
static const char *const LOD_NORMAL  = "Level of Detail: Normal";
static const char *const LOD_HIGH    = "Level of Detail: High";

class Menus : public GameTest {
protected:
   void start_in_menu(const SettingsWords &words = WINDOWED_640X480X16)
   {
      start_in_main_menu(words);
   }

   bool options_show(const char *style, const char *lod)
   {
      return wait_for_picture([&](const Picture &p) {
         return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_STYLE_BUTTON), style) &&
                button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_LOD_BUTTON), lod);
      });
   }

   bool wait_mode_dialog()
   {
      return wait_for_picture([](const Picture &p) {
         return text_find(p, "Graphics Mode", 0, 0, p.width - 104, p.height - 8, DARK_ON_LIGHT);
      });
   }

   // Text of an alert, anywhere on the screen, with its one button.
   bool wait_alert(const std::string &line)
   {
      return wait_for_picture([&](const Picture &p) {
         return text_find(p, line, 0, 0, p.width - text_width(line), p.height - 8, DARK_ON_LIGHT) &&
                text_find(p, "Oops", 0, 0, p.width - 32, p.height - 8, DARK_ON_LIGHT);
      });
   }
};

// Escape leaves the options for the main menu, and the main menu for good,
// with the settings written as Quit writes them.
TEST_F(Menus, EscapeGoesBackThenQuitsLikeQuit)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   tap("l");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_HIGH));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("Escape");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 4, 0, 0, DRIVER_WINDOWED, 640, 480, 16 }));
}

TEST_F(Menus, LabelsCycleAndTheChoiceReachesTheFile)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   const char *const lod_cycle[] = { LOD_HIGH, LOD_LOW, LOD_NORMAL, LOD_HIGH };
   for (const char *lod : lod_cycle) {
      tap("l");
      ASSERT_TRUE(options_show(RADIOACTIVE, lod)) << lod;
   }
   const char *const style_cycle[] = { JELLY, RADIOACTIVE, JELLY };
   for (const char *style : style_cycle) {
      tap("s");
      ASSERT_TRUE(options_show(style, LOD_HIGH)) << style;
   }
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 4, 1, 0, DRIVER_WINDOWED, 640, 480, 16 }));
}

// The dialog's dotted focus box: every other pixel of the row just inside
// the button's top edge is dark, where an unfocused button has none.
static bool focus_box_on(const Picture &p, Rect button)
{
   int dark = 0;
   for (int x = button.x + 1; x <= button.x + button.w - 3; x++)
      dark += pixel_dark(p.at(x, button.y + 1)) ? 1 : 0;
   return dark > button.w / 4;
}

// The buttons of the options, the wide frames button included.
static Rect options_button(const Picture &p, int index)
{
   Rect button = menu_button(p.width, p.height, OPTION_BUTTONS, index);
   if (index == OPTION_FRAMES_BUTTON) {
      button.x -= 36;
      button.w += 72;
   }
   return button;
}

// Whichever button was chosen keeps the focus box once the options are
// drawn again, and it is the only one that has it.
TEST_F(Menus, OptionsKeepTheFocusOnTheButtonChosen)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   EXPECT_TRUE(focus_box_on(capture(), options_button(capture(), 0)));
   const struct { const char *key; int button; const char *style; const char *lod; } CASES[] = {
      { "s", 1, JELLY,       LOD_NORMAL },
      { "l", 2, JELLY,       LOD_HIGH   },
      { "f", 3, JELLY,       LOD_HIGH   },
      { "s", 1, RADIOACTIVE, LOD_HIGH   },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.key);
      tap(c.key);
      ASSERT_TRUE(options_show(c.style, c.lod));
      ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
         return focus_box_on(p, options_button(p, c.button));
      }));
      Picture shown = capture();
      for (int other = 0; other < OPTION_BUTTONS; other++) {
         if (other != c.button) {
            EXPECT_FALSE(focus_box_on(shown, options_button(shown, other))) << other;
         }
      }
   }
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// Mean colour of a 5x5 patch, as three channels.
static void patch_colour(const Picture &p, int cx, int cy, int out[3])
{
   int sum[3] = { 0, 0, 0 };
   for (int y = cy - 2; y <= cy + 2; y++)
      for (int x = cx - 2; x <= cx + 2; x++)
         for (int c = 0; c < 3; c++)
            sum[c] += (int)(p.at(x, y) >> (16 - 8 * c) & 0xff);
   for (int c = 0; c < 3; c++)
      out[c] = sum[c] / 25;
}

TEST_F(Menus, LargerVideoModeStretchesTheBackdropAndRecentres)
{
   start_in_menu();
   Picture before = capture();
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   tap("v");
   ASSERT_TRUE(wait_mode_dialog());
   // The dialog starts at the mode in use.
   Picture dialog = capture();
   EXPECT_TRUE(row_selected(dialog, "Auto windowed"));
   EXPECT_TRUE(row_selected(dialog, "640x480"));
   EXPECT_TRUE(row_selected(dialog, "16 bpp"));

   select_in_mode_dialog(DRIVER_AUTO_WINDOWED, 1, DEPTH_16);
   ASSERT_TRUE(row_selected(capture(), "800x600"));
   tap("Return");
   ASSERT_TRUE(wait_window(800, 600));
   // wait_options_menu looks for the buttons centred on the new screen.
   ASSERT_TRUE(wait_options_menu());

   // A point of Mars beside the dialogs, where the stretch by 5/4 takes it.
   Picture after = capture();
   int old_colour[3], new_colour[3];
   patch_colour(before, 120, 150, old_colour);
   patch_colour(after, 120 * 5 / 4, 150 * 5 / 4, new_colour);
   for (int c = 0; c < 3; c++)
      EXPECT_NEAR(new_colour[c], old_colour[c], 24) << "channel " << c;

   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), (SettingsWords{ 3, 0, 0, DRIVER_WINDOWED, 800, 600, 16 }));
}

// A driver this X server does not have: the alert, then the old mode again.
TEST_F(Menus, RefusedVideoModeSaysOopsAndKeepsTheMode)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   tap("v");
   ASSERT_TRUE(wait_mode_dialog());
   tap("End");   // the last driver: DGA 2.0, absent from Xvfb
   ASSERT_TRUE(row_selected(capture(), "DGA 2.0"));
   tap("Return");
   // The old mode is set again: the library's pointer starts over in the
   // middle of the screen, over the alert, until it has settled.
   settle_pointer();
   ASSERT_TRUE(wait_alert("Error setting 640x480x16 graphics mode:"));
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   EXPECT_EQ(x_find_window().width, 640);

   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), WINDOWED_640X480X16);
}

TEST_F(Menus, CancelledOrEightBitVideoModeChangesNothing)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   tap("v");
   ASSERT_TRUE(wait_mode_dialog());
   tap("Escape");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));

   tap("v");
   ASSERT_TRUE(wait_mode_dialog());
   select_in_mode_dialog(DRIVER_AUTO_WINDOWED, 0, DEPTH_8);
   tap("Return");
   ASSERT_TRUE(wait_alert("256 color (8 bpp) video mode not supported."));
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));

   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("Escape");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), WINDOWED_640X480X16);
}

static bool pixel_plain_blue(uint32_t rgb)
{
   return (rgb & 0xff) > 200 && (rgb >> 8 & 0xff) < 40 && (rgb >> 16 & 0xff) < 40;
}

// A plain blue Mars of odd size: twice as large and centred it covers
// [219, 421) x [163, 317) of the 640x480 menu, and the rest stays black,
// apart from the three buttons, the parked pointer and the help hint.
TEST_F(Menus, MarsIsShownAtTwiceItsSizeInTheMiddle)
{
   const int MARS_W = 101, MARS_H = 77;
   Picture mars;
   mars.width = MARS_W;
   mars.height = MARS_H;
   mars.rgb.assign(MARS_W * MARS_H, 0x0000ff);
   ASSERT_TRUE(picture_save(mars, path("mars.bmp")));
   start_in_menu();

   const Rect box = { (640 - 2 * MARS_W) / 2, (480 - 2 * MARS_H) / 2, 2 * MARS_W, 2 * MARS_H };
   ASSERT_EQ(box.x, 219);
   ASSERT_EQ(box.y, 163);
   auto inside = [](const Rect &r, int x, int y) {
      return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
   };
   const Rect pointer = { 640 - 12, 480 - 12, 12, 12 };
   const Rect hint = { 6, 480 - 20, 70, 14 };
   Picture menu = capture();
   int wrong = 0;
   for (int y = 0; y < menu.height; y++)
      for (int x = 0; x < menu.width; x++) {
         bool covered = inside(pointer, x, y) || inside(hint, x, y);
         for (int b = 0; b < 4; b++)
            covered = covered || inside(menu_button(640, 480, 4, b), x, y);
         if (covered)
            continue;
         uint32_t rgb = menu.at(x, y);
         bool right = inside(box, x, y) ? pixel_plain_blue(rgb) : pixel_black(rgb);
         if (!right && wrong++ < 5)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << rgb;
      }
   EXPECT_EQ(wrong, 0);
   // Mars shows in the gaps between the buttons as well.
   EXPECT_TRUE(pixel_plain_blue(menu.at(320, 240)));

   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// The planet's lit faces: grey up to 191, never the white of the texts.
static bool pixel_face(uint32_t rgb)
{
   return pixel_grey(rgb) && (rgb & 0xff) < 205;
}

// The smallest rectangle that holds every face pixel of the picture.
static Rect face_box(const Picture &p)
{
   int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1;
   for (int y = 0; y < p.height; y++)
      for (int x = 0; x < p.width; x++) {
         if (!pixel_face(p.at(x, y)))
            continue;
         x0 = std::min(x0, x);
         y0 = std::min(y0, y);
         x1 = std::max(x1, x);
         y1 = std::max(y1, y);
      }
   return { x0, y0, x1 + 1 - x0, y1 + 1 - y0 };
}

// After 640x480 gives way to 800x600 in the options, the next game is
// drawn for the new screen: a frame of 800x600, the planet round its
// middle (400, 300), and every line centred on the new width.
TEST_F(Menus, GameAfterAVideoModeChangeFillsTheNewScreen)
{
   start_in_menu({ 3, 0, 1000000, DRIVER_WINDOWED, 640, 480, 16 });
   tap("o");
   ASSERT_TRUE(options_show(RADIOACTIVE, LOD_NORMAL));
   tap("v");
   ASSERT_TRUE(wait_mode_dialog());
   select_in_mode_dialog(DRIVER_AUTO_WINDOWED, 1, DEPTH_16);
   ASSERT_TRUE(row_selected(capture(), "800x600"));
   tap("Return");
   ASSERT_TRUE(wait_window(800, 600));
   ASSERT_TRUE(wait_options_menu());
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("p");
   ASSERT_TRUE(wait_playing());

   Picture frame;
   ASSERT_TRUE(screenshot(&frame));
   ASSERT_EQ(frame.width, 800);
   ASSERT_EQ(frame.height, 600);
   // The outline lies 800 / (2 sqrt 3) = 231 pixels out; the lit faces
   // reach 231 pixels on every side of the middle.
   Rect planet = face_box(frame);
   EXPECT_EQ(planet.x, 400 - 231);
   EXPECT_EQ(planet.y, 300 - 231);
   EXPECT_EQ(planet.w, 2 * 231);
   EXPECT_EQ(planet.h, 2 * 231);
   EXPECT_TRUE(text_at(frame, "topscore: 1000000", 400 - 17 * 8 / 2, 10, WHITE_ON_BLACK));
   EXPECT_GE(frame_score(frame), 0);

   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   EXPECT_GE(number_in_centred_line(capture(), 400, 40, "You failed MISERABLY. You got only ",
                                    " points.", YELLOW_ON_BLACK), 0);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// The Volume button from the loudest: a press goes down a step, never to silence; Left and
// Right on the focused button lower and raise it at once, the button showing each level, and
// the last one is kept in the file as a plain number.
TEST_F(Menus, VolumeStepsDownFromTheLoudestAndLeftAndRightMoveIt)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   auto volume_shows = [&](const char *label) {
      return wait_for_picture([&](const Picture &p) {
         return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS,
                                            OPTION_VOLUME_BUTTON), label);
      });
   };
   ASSERT_TRUE(volume_shows("Volume: 10"));
   tap("o");
   ASSERT_TRUE(volume_shows("Volume: 9"));
   tap("o");
   ASSERT_TRUE(volume_shows("Volume: 8"));
   // The focus stays on the button just pressed: the arrows act on it.
   tap("Left");
   ASSERT_TRUE(volume_shows("Volume: 7"));
   for (const char *label : { "Volume: 8", "Volume: 9", "Volume: 10", "Volume: 10" }) {
      tap("Right");
      ASSERT_TRUE(volume_shows(label)) << label;
   }
   tap("Left");
   ASSERT_TRUE(volume_shows("Volume: 9"));
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   std::string kept = read_file("dunecoil.cfg");
   EXPECT_NE(kept.find("volume = 9\n"), std::string::npos) << kept;
}

// The Controls screen at 640x480: a title and a line on how to choose above its buttons,
// spaced as the options' are (20 high, 30 apart), over the menus' own backdrop with its hint.
TEST_F(Menus, ControlsHaveATitleAHowToAndTheMenusLook)
{
   start_in_menu();
   Picture menu = capture();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("c");
   // Ten buttons 30 apart, then the answer line, under two text rows: 336 pixels, centred.
   const int top = (480 - 336) / 2, left = (640 - 280) / 2;
   auto button = [&](int i) { return Rect{ left, top + 24 + 30 * i, 280, 20 }; };
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return button_shows(p, button(8), "Defaults") && button_shows(p, button(9), "Back");
   }));
   Picture shown = capture();
   EXPECT_TRUE(button_shows(shown, button(0), "Turn left: Left or A"));
   const std::string title = "CONTROLS", how = "Choose an action, then press its new key.";
   EXPECT_TRUE(text_at(shown, title, 320 - text_width(title) / 2, top, WHITE_ON_BLACK));
   EXPECT_TRUE(text_at(shown, how, 320 - text_width(how) / 2, top + 12, WHITE_ON_BLACK));
   EXPECT_TRUE(text_at(shown, "F1: help", 9, 463, DARK_ON_LIGHT));
   // Mars beside the buttons, as the main menu showed it there.
   int same = 0;
   for (int y = 100; y < 380; y += 7)
      for (int x = 20; x < 170; x += 7)
         same += shown.at(x, y) == menu.at(x, y) ? 1 : 0;
   EXPECT_GT(same, 22 * 40 * 9 / 10);
   EXPECT_GT(picture_count(shown, 20, 100, 170, 380, [](uint32_t rgb) { return !pixel_black(rgb); }),
             1000);
   tap("Escape");
   ASSERT_TRUE(wait_options_menu());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// Defaults puts back a key chosen a moment before, on its button and in dunecoil.cfg, and the
// line under the buttons says so.
TEST_F(Menus, ControlsDefaultsPutAChosenKeyBack)
{
   start_in_menu();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("c");
   const int top = (480 - 336) / 2, left = (640 - 280) / 2;
   auto button = [&](int i) { return Rect{ left, top + 24 + 30 * i, 280, 20 }; };
   auto shows = [&](int i, const char *label) {
      return wait_for_picture([&](const Picture &p) { return button_shows(p, button(i), label); });
   };
   ASSERT_TRUE(shows(0, "Turn left: Left or A"));
   // The first button, turning left, has the focus.
   tap("Return");
   const std::string ask = "Press a key for turn left (Escape: keep it)";
   const int line_y = top + 24 + 30 * 10;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return text_at(p, ask, 320 - text_width(ask) / 2, line_y, WHITE_ON_BLACK);
   }));
   tap("j");
   ASSERT_TRUE(shows(0, "Turn left: J"));
   tap("d");
   const std::string reset = "Every key is back to its default.";
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return text_at(p, reset, 320 - text_width(reset) / 2, line_y, WHITE_ON_BLACK);
   }));
   EXPECT_TRUE(button_shows(capture(), button(0), "Turn left: Left or A"));
   tap("b");
   ASSERT_TRUE(wait_options_menu());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::string cfg = read_file("dunecoil.cfg");
   EXPECT_EQ(cfg.find("turn_left"), std::string::npos) << cfg;
}

// Pixels of the library's pointer, white inside a black outline, in a box where it would lie
// with its tip at x, y.
static int pointer_pixels(const Picture &p, int x, int y, int w, int h)
{
   return picture_count(p, x, y, x + w, y + h, pixel_white);
}

// A game ended with the pointer over empty space, then 640x480 -> 800x600 in the options: the
// menu's copy of the game's screen is drawn stretched to the new size, and no pointer stays in
// it where the pointer was when the game ended.
TEST_F(Menus, AModeChangeAfterAGameLeavesNoPointerInTheBackdrop)
{
   const int AT_X = 80, AT_Y = 300;
   start_in_menu();
   tap("p");
   ASSERT_TRUE(wait_playing());
   x_pointer_move(AT_X, AT_Y);
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return pointer_pixels(p, AT_X, AT_Y, 12, 20) > 10;
   }, 5000)) << "no pointer to leave behind";
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   park_pointer();
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   EXPECT_EQ(pointer_pixels(capture(), AT_X, AT_Y, 12, 20), 0) << "in the menu after the game";
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("v");
   ASSERT_TRUE(wait_mode_dialog());
   select_in_mode_dialog(DRIVER_AUTO_WINDOWED, 1, DEPTH_16);
   tap("Return");
   ASSERT_TRUE(wait_window(800, 600));
   ASSERT_TRUE(wait_options_menu());
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   Picture after = capture();
   EXPECT_EQ(pointer_pixels(after, AT_X * 5 / 4 - 2, AT_Y * 5 / 4 - 2, 20, 30), 0);
   // The backdrop is the game's last frame: the planet's lit faces show in it.
   EXPECT_GT(picture_count(after, 0, 0, 800, 600, pixel_grey), 1000);
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}
