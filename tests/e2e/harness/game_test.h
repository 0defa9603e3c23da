// The fixture of the end-to-end tests: one run of the real game in a scratch directory, and the player's moves.
#ifndef DUNECOIL_E2E_GAME_TEST_H
#define DUNECOIL_E2E_GAME_TEST_H

#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "picture.h"
#include "x_session.h"

// Bounds of the waits, generous for a sanitizer build on a busy machine.
const int WINDOW_TIMEOUT_MS = 20000;
const int STATE_TIMEOUT_MS  = 10000;
const int EXIT_TIMEOUT_MS   = 10000;

// The seven words of "dunecoil.opt" in file order.
typedef std::vector<int32_t> SettingsWords;

// GFX_AUTODETECT_WINDOWED: under a bare X server the windowed driver is
// the one whose mouse positions match the window.
const int32_t DRIVER_WINDOWED = 2;

// Normal detail, radioactive snake, no top score, a 640x480x16 window.
const SettingsWords WINDOWED_640X480X16 = { 3, 0, 0, DRIVER_WINDOWED, 640, 480, 16 };

// The file's bytes for the words: each a big-endian 32-bit integer.
std::string settings_bytes(const SettingsWords &words);

// Rows of the mode dialog's lists: the depths when all five are offered,
// and the first drivers, which the library always lists first.
enum DepthRow { DEPTH_8, DEPTH_15, DEPTH_16, DEPTH_24, DEPTH_32 };
enum DriverRow { DRIVER_AUTODETECT, DRIVER_AUTO_FULLSCREEN, DRIVER_AUTO_WINDOWED };

// True when the row's text shows selected somewhere in the picture.
bool row_selected(const Picture &picture, const std::string &row);

// A rectangle on the screen.
struct Rect {
   int x, y, w, h;
};

// Button `index` of a menu with `count` buttons, centred on a screen of
// the given size (buttons of 240 by 20 pixels, 30 apart).
Rect menu_button(int screen_w, int screen_h, int count, int index);

// The options' buttons from top to bottom, and how many there are.
enum {
   OPTION_VIDEO_BUTTON, OPTION_STYLE_BUTTON, OPTION_LOD_BUTTON, OPTION_FRAMES_BUTTON,
   OPTION_PACE_BUTTON, OPTION_VIEW_BUTTON, OPTION_MUSIC_BUTTON, OPTION_VOLUME_BUTTON,
   OPTION_CONTROLS_BUTTON, OPTION_BOARD_BUTTON, OPTION_BACK_BUTTON, OPTION_BUTTONS
};

// True when the label (without its "&") is drawn in the middle of the
// button, dark on the light face.
bool button_shows(const Picture &picture, const Rect &button, const std::string &label);

// The number in a line "<prefix><number><suffix>" with its top-left corner
// at x, y; -1 when the picture does not show such a line.
long number_in_line(const Picture &picture, int x, int y, const std::string &prefix,
                    const std::string &suffix, const TextStyle &style);

// The same for a line centred on centre_x, whose start depends on how many
// digits the number has.
long number_in_centred_line(const Picture &picture, int centre_x, int y,
                            const std::string &prefix, const std::string &suffix,
                            const TextStyle &style);

// The in-game "score: %d" line at the top of a frame; -1 if not shown.
long frame_score(const Picture &picture);

class GameTest : public ::testing::Test {
protected:
   void SetUp() override;
   void TearDown() override;

   // Files of the working directory.
   std::string path(const std::string &name) const;
   void write_file(const std::string &name, const std::string &bytes) const;
   void remove_file(const std::string &name) const;
   bool file_exists(const std::string &name) const;
   std::string read_file(const std::string &name) const;
   void write_settings(const SettingsWords &words) const;
   SettingsWords saved_settings() const;   // empty when there is no file

   // The process. wait_exit gives the exit status, or -1 while it runs
   // on after the bound (or was killed by a signal: 128 + its number).
   void start();
   // Starts the game with its generator seeded with `seed` (see seeds.h).
   void start_seeded(unsigned seed);
   // Writes the settings, starts the game (seeded unless seed is 0) with
   // `extra_env` as start_with_env adds it, and waits for the main menu in
   // its 640x480 window.
   void start_in_main_menu(const SettingsWords &words, unsigned seed = 0,
                           const std::vector<std::string> &extra_env = {});
   // The same, then P in the menu, and waits for the game to be in play.
   void start_playing(const SettingsWords &words = WINDOWED_640X480X16, unsigned seed = 0);
   // In the main menu: P, then waits until the score line shows points;
   // returns them (-1 when it never does).
   long play_until_scored();
   // The arguments the game gets at its next starts (none at first).
   void set_arguments(const std::vector<std::string> &args) { args_ = args; }
   // Starts the game with an empty DISPLAY.
   void start_without_display();
   // Starts the game with these variables added to (or replacing) the
   // usual environment: "NAME=value" each.
   void start_with_env(const std::vector<std::string> &extra_env);
   // Starts another program (a launcher, say) in the working directory
   // `workdir` (the scratch directory when empty), with the same
   // environment rules; its output goes to the same log.
   void start_program(const std::string &program, const std::vector<std::string> &extra_env,
                      const std::string &workdir = "");
   pid_t pid() const { return pid_; }            // -1 when none runs
   // Hands the running game over to the test, which must end and reap
   // it; the fixture then starts the next one as if none had run.
   pid_t release_process() { pid_t p = pid_; pid_ = -1; return p; }
   const std::string &dir() const { return dir_; }
   std::string game_output() const;              // stdout and stderr so far
   bool running();
   int wait_exit();
   std::vector<std::string> messages() const;   // what xmessage was shown

   // The screen.
   // Waits for the window to have this size. Then, unless told not to,
   // parks the pointer inside it: after a mode change the library puts
   // its pointer in the middle, over the dialogs, until the pointer moves.
   bool wait_window(int width, int height, bool park = true);
   Picture capture();
   bool wait_for_picture(const std::function<bool(const Picture &)> &seen,
                         int timeout_ms = STATE_TIMEOUT_MS);
   bool wait_first_run_dialog();
   bool wait_main_menu();
   bool wait_options_menu();
   bool wait_playing();

   // The player. Keys go to the window by the input focus; the pointer is
   // not moved for them. park_pointer puts it in the bottom right corner,
   // away from every dialog and status line.
   void park_pointer();
   void settle_pointer();
   void tap(const char *keysym);
   // In the mode dialog: selects the driver row, the mode row mode_steps
   // away from the preselected one, and the depth row. Return is OK.
   void select_in_mode_dialog(int driver_row, int mode_steps, int depth_row);
   // The first-run dialog: "Auto windowed", 640x480, the depth row, OK.
   void choose_first_run_mode(int depth_row);
   // From the first-run dialog on: a 640x480x16 window, then Quit in the
   // main menu, and the process ends with status 0.
   void choose_windowed_mode_then_quit();
   // Holds F12 until the game has written "screen.bmp", then reads it.
   bool screenshot(Picture *frame);
   void close_window();

   GameWindow window;   // as last found by wait_window

private:
   void refresh_window();
   void spawn(const std::vector<std::string> &extra_env, const std::string &program = "",
              const std::string &workdir = "");

   std::string dir_;
   std::vector<std::string> args_;
   pid_t pid_ = -1;
   int status_ = -1;
   Picture last_capture_;
};

#endif
