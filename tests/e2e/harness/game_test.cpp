// The end-to-end fixture: scratch directory, the game as a child process, waits and the player's moves.
#include "game_test.h"
#include "helpers.h"

#include <ctype.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <iostream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

#define MESSAGE_LOG     "xmessage.log"
#define GAME_LOG        "game.log"
#define SCREENSHOT      "screen.bmp"
#define SETTINGS        "dunecoil.opt"
#define LAST_CAPTURE    "last-capture.bmp"

// Allegro shows a fatal message by running `xmessage` with the text as
// its last argument and waiting for it. This one records the text,
// followed by a record separator, and returns at once.
static const char FAKE_XMESSAGE[] =
   "#!/bin/sh\n"
   "for last in \"$@\"; do :; done\n"
   "printf '%s\\036' \"$last\" >> \"$(dirname \"$0\")/../" MESSAGE_LOG "\"\n";

static const std::chrono::milliseconds POLL(30);
// A screenshot is rewritten on every frame while F12 is held; after the
// release a few frames pass before it is read.
static const std::chrono::milliseconds SCREENSHOT_SETTLE(150);

enum { MENU_BUTTON_W = 240, MENU_BUTTON_H = 20, MENU_BUTTON_STEP = 30 };
enum { MODE_DIALOG_W = 313, MODE_DIALOG_H = 159 };
enum { MAIN_BUTTONS = 4 };

// The result screen's line for the name of a game that enters the table.
enum { NAME_LINE_Y = 70 };
enum { BMP_HEADER_SIZE = 54 };
// A point of the X screen that no game window reaches.
enum { SCREEN_FAR_X = 1270, SCREEN_FAR_Y = 1010 };
// The parked pointer, this far inside the window's bottom right corner.
enum { PARK_INSET = 6 };
// The library's relative phase after a mode change lasts a fraction of a
// second; a pointer left alone for this long is no longer warped.
static const int POINTER_WARP_TIMEOUT_MS = 1200;

std::string settings_bytes(const SettingsWords &words)
{
   std::string bytes;
   for (int32_t word : words)
      for (int shift = 24; shift >= 0; shift -= 8)
         bytes += (char)((uint32_t)word >> shift & 0xff);
   return bytes;
}

Rect menu_button(int screen_w, int screen_h, int count, int index)
{
   int height = (count - 1) * MENU_BUTTON_STEP + MENU_BUTTON_H;
   return { (screen_w - MENU_BUTTON_W) / 2,
            (screen_h - height) / 2 + index * MENU_BUTTON_STEP,
            MENU_BUTTON_W, MENU_BUTTON_H };
}

bool button_shows(const Picture &picture, const Rect &button, const std::string &label)
{
   int x = button.x + button.w / 2 - text_width(label) / 2;
   int y = button.y + button.h / 2 - 4;
   return text_at(picture, label, x, y, DARK_ON_LIGHT);
}

bool row_selected(const Picture &p, const std::string &row)
{
   return text_find(p, row, 0, 0, p.width - text_width(row), p.height - 8, SELECTED_ROW);
}

long number_in_line(const Picture &p, int x, int y, const std::string &prefix,
                    const std::string &suffix, const TextStyle &style)
{
   std::string line = text_read(p, x, y, (int)(prefix.size() + 12 + suffix.size()), style);
   if (line.compare(0, prefix.size(), prefix) != 0)
      return -1;
   size_t digits = prefix.size();
   while (digits < line.size() && isdigit((unsigned char)line[digits]))
      digits++;
   if (digits == prefix.size() || line.compare(digits, suffix.size(), suffix) != 0)
      return -1;
   return std::stol(line.substr(prefix.size(), digits - prefix.size()));
}

long number_in_centred_line(const Picture &p, int centre_x, int y,
                            const std::string &prefix, const std::string &suffix,
                            const TextStyle &style)
{
   for (int digits = 1; digits <= 10; digits++) {
      int width = text_width(prefix + suffix) + 8 * digits;
      long n = number_in_line(p, centre_x - width / 2, y, prefix, suffix, style);
      if (n >= 0 && (long)std::to_string(n).size() == digits)
         return n;
   }
   return -1;
}

long frame_score(const Picture &p)
{
   return number_in_centred_line(p, p.width / 2 - 1, 0, "score: ", "", WHITE_ON_BLACK);
}

static void sleep_for(std::chrono::milliseconds how_long)
{
   std::this_thread::sleep_for(how_long);
}

static bool poll_until(const std::function<bool()> &done, int timeout_ms)
{
   return wait_until(done, timeout_ms, (int)POLL.count());
}

void GameTest::SetUp()
{
   std::string pattern = (fs::temp_directory_path() / "dunecoil-e2e-XXXXXX").string();
   ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
   dir_ = pattern;
   fs::copy_file(fs::path(DUNECOIL_DATA_DIR) / "mars.bmp", path("mars.bmp"));
   fs::copy_file(fs::path(DUNECOIL_DATA_DIR) / "eye.bmp", path("eye.bmp"));
   fs::create_directory(path("bin"));
   write_file("bin/xmessage", FAKE_XMESSAGE);
   fs::permissions(path("bin/xmessage"), fs::perms::owner_all);
   // Out of the way of every window the game opens at the top-left.
   x_pointer_move(SCREEN_FAR_X, SCREEN_FAR_Y);
}

void GameTest::TearDown()
{
   if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
   }
   if (HasFailure()) {
      picture_save(last_capture_, path(LAST_CAPTURE));
      std::cerr << "game output:\n" << read_file(GAME_LOG)
                << "\nkept the working directory " << dir_ << "\n";
      return;
   }
   std::error_code ignored;
   fs::remove_all(dir_, ignored);
}

std::string GameTest::path(const std::string &name) const
{
   return dir_ + "/" + name;
}

void GameTest::write_file(const std::string &name, const std::string &bytes) const
{
   std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
   out << bytes;
}

void GameTest::remove_file(const std::string &name) const
{
   std::error_code ignored;
   fs::remove(path(name), ignored);
}

bool GameTest::file_exists(const std::string &name) const
{
   return fs::exists(path(name));
}

std::string GameTest::read_file(const std::string &name) const
{
   std::ifstream in(path(name), std::ios::binary);
   std::ostringstream bytes;
   bytes << in.rdbuf();
   return bytes.str();
}

void GameTest::write_settings(const SettingsWords &words) const
{
   write_file(SETTINGS, settings_bytes(words));
}

SettingsWords GameTest::saved_settings() const
{
   SettingsWords words;
   if (!file_exists(SETTINGS))
      return words;
   std::string bytes = read_file(SETTINGS);
   for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      uint32_t word = 0;
      for (size_t k = 0; k < 4; k++)
         word = word << 8 | (unsigned char)bytes[i + k];
      words.push_back((int32_t)word);
   }
   return words;
}

void GameTest::start()
{
   spawn({});
}

void GameTest::start_seeded(unsigned seed)
{
   spawn({ "LD_PRELOAD=" DUNECOIL_FIXED_CLOCK,
           "DUNECOIL_E2E_TIME=" + std::to_string(seed) });
}

void GameTest::start_in_main_menu(const SettingsWords &words, unsigned seed,
                                  const std::vector<std::string> &extra_env)
{
   write_settings(words);
   std::vector<std::string> env = extra_env;
   if (seed) {
      env.push_back("LD_PRELOAD=" DUNECOIL_FIXED_CLOCK);
      env.push_back("DUNECOIL_E2E_TIME=" + std::to_string(seed));
   }
   spawn(env);
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
}

void GameTest::start_playing(const SettingsWords &words, unsigned seed)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(words, seed));
   tap("p");
   ASSERT_TRUE(wait_playing());
}

long GameTest::play_until_scored()
{
   tap("p");
   EXPECT_TRUE(wait_playing());
   long seen = -1;
   EXPECT_TRUE(wait_for_picture([&](const Picture &p) {
      seen = frame_score(p);
      return seen > 0;
   }));
   return seen;
}

void GameTest::start_without_display()
{
   spawn({ "DISPLAY=" });
}

void GameTest::start_with_env(const std::vector<std::string> &extra_env)
{
   spawn(extra_env);
}

void GameTest::start_program(const std::string &program,
                             const std::vector<std::string> &extra_env,
                             const std::string &workdir)
{
   spawn(extra_env, program, workdir);
}

std::string GameTest::game_output() const
{
   return read_file(GAME_LOG);
}

static std::string variable_name(const std::string &entry)
{
   return entry.substr(0, entry.find('='));
}

void GameTest::spawn(const std::vector<std::string> &extra_env, const std::string &program,
                     const std::string &workdir)
{
   // Everything the child needs is made before the fork. Later entries
   // replace earlier ones of the same name.
   const char *old_path = getenv("PATH");
   std::vector<std::string> own = {
      "DISPLAY=" + x_session_display(),
      "PATH=" + path("bin") + ":" + (old_path ? old_path : "/usr/bin:/bin"),
      // The X libraries leave allocations behind at exit, no fault of the
      // game; a preloaded clock comes before the sanitizer's runtime.
      "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
   };
   own.insert(own.end(), extra_env.begin(), extra_env.end());
   std::map<std::string, std::string> by_name;
   for (char **e = environ; *e; e++)
      by_name[variable_name(*e)] = *e;
   for (const std::string &entry : own)
      by_name[variable_name(entry)] = entry;
   std::vector<std::string> env_strings;
   for (const auto &named : by_name)
      env_strings.push_back(named.second);
   std::vector<char *> env;
   for (std::string &entry : env_strings)
      env.push_back(&entry[0]);
   env.push_back(nullptr);
   std::string log = path(GAME_LOG);
   std::string exe = program.empty() ? std::string(DUNECOIL_EXE) : program;
   std::string cwd = workdir.empty() ? dir_ : workdir;
   std::vector<std::string> arg_strings = { "dunecoil" };
   arg_strings.insert(arg_strings.end(), args_.begin(), args_.end());
   std::vector<char *> argv;
   for (std::string &arg : arg_strings)
      argv.push_back(&arg[0]);
   argv.push_back(nullptr);

   pid_ = fork();
   ASSERT_GE(pid_, 0);
   if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // A group of its own, whose parent (this test) stays beside it: a
      // game the test has stopped never sits in an orphaned group, which
      // the kernel would hang up when some other test of the run ends.
      setpgid(0, 0);
      int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      if (chdir(cwd.c_str()) != 0)
         _exit(126);
      execve(exe.c_str(), argv.data(), env.data());
      _exit(127);
   }
}

bool GameTest::running()
{
   if (pid_ <= 0)
      return false;
   int status;
   if (waitpid(pid_, &status, WNOHANG) == 0)
      return true;
   status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
   pid_ = -1;
   return false;
}

int GameTest::wait_exit()
{
   if (poll_until([this] { return !running(); }, EXIT_TIMEOUT_MS))
      return status_;
   return -1;
}

std::vector<std::string> GameTest::messages() const
{
   std::vector<std::string> texts;
   std::string log = read_file(MESSAGE_LOG);
   size_t start = 0, end;
   while ((end = log.find('\036', start)) != std::string::npos) {
      // The library ends each message with a newline of its own.
      std::string text = log.substr(start, end - start);
      while (!text.empty() && text.back() == '\n')
         text.pop_back();
      texts.push_back(text);
      start = end + 1;
   }
   return texts;
}

bool GameTest::wait_window(int width, int height, bool park)
{
   bool shown = poll_until([&] {
      if (!running())
         return true;
      window = x_find_window();
      return window.id != 0 && window.width == width && window.height == height;
   }, WINDOW_TIMEOUT_MS);
   if (!shown || !running())
      return false;
   if (park)
      settle_pointer();
   return true;
}

// Right after a mode is set the library takes pointer motion as relative
// and then, once, warps the X pointer to where its own pointer went. The
// pointer is parked, the warp awaited, and the pointer parked again.
void GameTest::settle_pointer()
{
   park_pointer();
   int park_x = window.x + window.width - PARK_INSET;
   int park_y = window.y + window.height - PARK_INSET;
   bool warped = poll_until([&] {
      int x, y;
      x_pointer_where(&x, &y);
      return x != park_x || y != park_y;
   }, POINTER_WARP_TIMEOUT_MS);
   if (warped)
      park_pointer();
}

// The window can change with a mode: keep the newest one seen.
void GameTest::refresh_window()
{
   GameWindow now = x_find_window();
   if (now.id != 0)
      window = now;
}

Picture GameTest::capture()
{
   refresh_window();
   last_capture_ = x_capture(window.width, window.height, window.x, window.y);
   return last_capture_;
}

bool GameTest::wait_for_picture(const std::function<bool(const Picture &)> &seen,
                                int timeout_ms)
{
   bool died = false;
   bool found = poll_until([&] {
      if (!running()) {
         died = true;
         return true;
      }
      Picture picture = capture();
      return !picture.empty() && seen(picture);
   }, timeout_ms);
   return found && !died;
}

// The mode dialog, centred on the screen.
static Rect mode_dialog(const GameWindow &w)
{
   return { (w.width - MODE_DIALOG_W) / 2, (w.height - MODE_DIALOG_H) / 2,
            MODE_DIALOG_W, MODE_DIALOG_H };
}

bool GameTest::wait_first_run_dialog()
{
   // The pointer stays outside: moved in, it would carry the dialog's
   // focus along with it.
   if (!wait_window(320, 200, false))
      return false;
   return wait_for_picture([&](const Picture &p) {
      Rect d = mode_dialog(window);
      return text_find(p, "Graphics Mode", d.x, d.y, d.x + d.w, d.y + 20, DARK_ON_LIGHT);
   });
}

// The line where a game that entered the table asks for a name.
static bool name_prompt_shows(const Picture &p)
{
   return text_find(p, "Your name: ", 0, NAME_LINE_Y, p.width - 88, NAME_LINE_Y + 1, WHITE_ON_BLACK);
}

// A game that entered the table asks for a name first: it is taken as
// offered, as a player in a hurry would, with one press.
bool GameTest::wait_main_menu()
{
   bool accepted = false;
   return wait_for_picture([&](const Picture &p) {
      if (!accepted && name_prompt_shows(p)) {
         tap("Return");
         accepted = true;
         return false;
      }
      return button_shows(p, menu_button(p.width, p.height, MAIN_BUTTONS, 0), "Play") &&
             button_shows(p, menu_button(p.width, p.height, MAIN_BUTTONS, 1), "Options") &&
             button_shows(p, menu_button(p.width, p.height, MAIN_BUTTONS, 2), "Best games") &&
             button_shows(p, menu_button(p.width, p.height, MAIN_BUTTONS, 3), "Quit");
   });
}

bool GameTest::wait_options_menu()
{
   return wait_for_picture([&](const Picture &p) {
      return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, 0), "Video modes") &&
             button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, OPTION_BACK_BUTTON), "Back");
   });
}

// A frame of a game shows the count of sorted items under the frame rate.
bool GameTest::wait_playing()
{
   return wait_for_picture([](const Picture &p) {
      std::string line = text_read(p, 0, 10, 16, WHITE_ON_BLACK);
      return line.find(" Z-sorted") != std::string::npos;
   });
}

void GameTest::park_pointer()
{
   refresh_window();
   x_pointer_move(window.x + window.width - PARK_INSET, window.y + window.height - PARK_INSET);
}

void GameTest::tap(const char *keysym)
{
   refresh_window();
   x_focus(window);
   x_key_tap(keysym);
}

// Keyboard only. The library's dialogs give the focus to what lies under
// the pointer, so the pointer stays out of the dialog: the focus starts on
// the driver list and Tab takes it to the modes, then the depths.
void GameTest::select_in_mode_dialog(int driver_row, int mode_steps, int depth_row)
{
   tap("Home");
   for (int i = 0; i < driver_row; i++)
      tap("Down");
   tap("Tab");
   for (int i = 0; i < abs(mode_steps); i++)
      tap(mode_steps < 0 ? "Up" : "Down");
   tap("Tab");
   tap("Home");
   for (int i = 0; i < depth_row; i++)
      tap("Down");
}

void GameTest::choose_first_run_mode(int depth_row)
{
   select_in_mode_dialog(DRIVER_AUTO_WINDOWED, 0, depth_row);
   tap("Return");
}

void GameTest::choose_windowed_mode_then_quit()
{
   choose_first_run_mode(DEPTH_16);
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
}

bool GameTest::screenshot(Picture *frame)
{
   remove_file(SCREENSHOT);
   park_pointer();
   x_focus(window);
   x_key_down("F12");
   bool written = poll_until([&] {
      std::error_code missing;
      uintmax_t size = fs::file_size(path(SCREENSHOT), missing);
      return !running() || (!missing && size > BMP_HEADER_SIZE);
   }, STATE_TIMEOUT_MS);
   x_key_up("F12");
   sleep_for(SCREENSHOT_SETTLE);
   return written && running() && picture_load(path(SCREENSHOT), frame);
}

void GameTest::close_window()
{
   refresh_window();
   x_request_close(window);
}
