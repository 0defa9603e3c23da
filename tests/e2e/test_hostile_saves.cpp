// Hostile saves: failed and planted settings and screenshots, two copies of the game, stalls and late signals.
#include "game_test.h"
#include "helpers.h"
#include "seeds.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

// The result line of a game that set a new top score; -1 when not shown.
long shown_top_score(const Picture &p)
{
   return number_in_centred_line(p, 320, 40, "Hooray, you've got a TOPSCORE of ", " points.",
                                 GREEN_ON_BLACK);
}

// Names of the directory that start with `prefix`, the file itself left out.
int temporary_copies(const std::string &dir, const std::string &name)
{
   int count = 0;
   for (const auto &entry : std::filesystem::directory_iterator(dir)) {
      std::string found = entry.path().filename().string();
      if (found.rfind(name + ".tmp.", 0) == 0)
         count++;
   }
   return count;
}

class HostileSave : public GameTest {
public:
   using GameTest::path;
protected:
   // Plays a seeded game until it scores, then ends it with Escape and
   // waits for the menu with the new top score's line. Returns the score.
   long score_a_game()
   {
      long seen = play_until_scored();
      tap("Escape");
      long shown = -1;
      EXPECT_TRUE(wait_for_picture([&](const Picture &p) {
         shown = shown_top_score(p);
         return shown > 0;
      }));
      EXPECT_GE(shown, seen);
      // The game enters the table: its name is taken as offered.
      EXPECT_TRUE(wait_main_menu());
      return shown;
   }

   unsigned scoring_seed()
   {
      unsigned seed = seed_scoring_within(100);
      EXPECT_NE(seed, 0u);
      return seed;
   }
};

// How a save is made to fail, even for root.
enum Failure { FAIL_DIRECTORY, FAIL_FILE_SIZE };

struct FailedSaveCase {
   const char *what;
   Failure failure;
   const char *reason;
};

const FailedSaveCase FAILED_SAVES[] = {
   /* what                          failure           reason */
   { "a directory with a file",     FAIL_DIRECTORY,   "Is a directory"  },
   { "no room for a byte",          FAIL_FILE_SIZE,   "File too large"  },
};

class FailedSave : public HostileSave, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSave, SaysWhyAndExitsOneWithTheOldFileKept)
{
   const FailedSaveCase &c = GetParam();
   const SettingsWords old = { 3, 0, 0, DRIVER_WINDOWED, 640, 480, 16 };
   if (c.failure == FAIL_FILE_SIZE) {
      // Inherited by the game: every write to a file fails, as on a full
      // disk, and the signal that would kill it instead is ignored. The
      // game's output then cannot reach its log, so only the status tells.
      struct rlimit old_limit, none;
      ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
      none = { 0, old_limit.rlim_max };
      void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
      write_settings(old);
      setrlimit(RLIMIT_FSIZE, &none);
      start_seeded(scoring_seed());
      setrlimit(RLIMIT_FSIZE, &old_limit);
      signal(SIGXFSZ, old_handler);
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
   } else {
      ASSERT_NO_FATAL_FAILURE(start_in_main_menu(old, scoring_seed()));
      remove_file("dunecoil.opt");
      ASSERT_EQ(mkdir(path("dunecoil.opt").c_str(), 0755), 0);
      write_file("dunecoil.opt/kept", "x");
   }
   ASSERT_GT(score_a_game(), 0);
   tap("q");
   EXPECT_EQ(wait_exit(), 1);
   if (c.failure == FAIL_FILE_SIZE) {
      EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(old));
   } else {
      EXPECT_EQ(read_file("dunecoil.opt/kept"), "x");
      // Said at once after the game and again at the end.
      std::string line = std::string("Couldn't save the settings to dunecoil.opt: ") + c.reason;
      std::string output = game_output();
      size_t first = output.find(line + "\n");
      ASSERT_NE(first, std::string::npos) << output;
      EXPECT_NE(output.find(line + "\n", first + 1), std::string::npos) << output;
   }
   EXPECT_EQ(temporary_copies(dir(), "dunecoil.opt"), 0);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedSave, ::testing::ValuesIn(FAILED_SAVES),
                         [](const ::testing::TestParamInfo<FailedSaveCase> &info) {
                            return info.param.failure == FAIL_DIRECTORY ? std::string("Directory")
                                                                        : std::string("FileSize");
                         });

TEST_F(HostileSave, ANewTopScoreIsOnDiskBeforeTheMenuIsLeft)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, scoring_seed()));
   long shown = score_a_game();
   ASSERT_GT(shown, 0);
   // A kill in the menu, or a session's end taking the X server: no
   // normal end follows.
   ASSERT_EQ(kill(pid(), SIGKILL), 0);
   wait_exit();
   SettingsWords saved = saved_settings();
   ASSERT_EQ(saved.size(), 7u);
   EXPECT_EQ(saved[2], shown);
}

// A second copy of the game in the same directory, started before the
// fixture's own, its window below that one's; it only waits in its menu.
class SecondCopy {
public:
   explicit SecondCopy(const std::string &dir)
   {
      std::vector<std::string> env_strings;
      for (char **e = environ; *e; e++) {
         std::string entry = *e;
         if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("ASAN_OPTIONS=", 0) != 0)
            env_strings.push_back(entry);
      }
      env_strings.push_back("DISPLAY=" + x_session_display());
      env_strings.push_back("ASAN_OPTIONS=detect_leaks=0");
      std::vector<char *> env;
      for (std::string &entry : env_strings)
         env.push_back(&entry[0]);
      env.push_back(nullptr);
      std::string log = dir + "/second.log";
      pid_ = fork();
      if (pid_ == 0) {
         setpgid(0, 0);   // as the first copy: never in an orphaned group
         int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         dup2(fd, STDOUT_FILENO);
         dup2(fd, STDERR_FILENO);
         if (chdir(dir.c_str()) != 0)
            _exit(126);
         execle(DUNECOIL_EXE, "dunecoil", (char *)nullptr, env.data());
         _exit(127);
      }
   }
   ~SecondCopy()
   {
      if (pid_ > 0) {
         kill(pid_, SIGKILL);
         waitpid(pid_, nullptr, 0);
      }
   }
   // Quits it the polite way; its exit status, or -1.
   int quit()
   {
      kill(pid_, SIGTERM);
      int status = -1;
      bool ended = wait_until([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                              EXIT_TIMEOUT_MS);
      pid_ = -1;
      return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
   }
   pid_t pid() const { return pid_; }
private:
   pid_t pid_ = -1;
};

// Which copy ends first, and the top score the second copy started with:
// lower than this game's in one order and higher in the other, so that a
// copy writing back its own score would lose the other's either way.
struct TwoCopiesCase {
   bool scorer_ends_first;
   int32_t other_top_score;
};

class TwoCopies : public HostileSave, public ::testing::WithParamInterface<TwoCopiesCase> {};

TEST_P(TwoCopies, TheHigherTopScoreIsKeptInEitherOrder)
{
   const TwoCopiesCase &c = GetParam();
   // The other copy's window is smaller, so that the lookups and captures
   // of this game's window, which covers it, never take it.
   write_settings({ 3, 0, c.other_top_score, DRIVER_WINDOWED, 320, 240, 16 });
   SecondCopy other(dir());
   // It has read its settings once its window is up.
   ASSERT_TRUE(wait_until([] {
      GameWindow w = x_find_window();
      return w.id != 0 && w.width == 320 && w.height == 240;
   }, WINDOW_TIMEOUT_MS));
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, scoring_seed()));
   long shown = score_a_game();
   ASSERT_GT(shown, 0);
   if (c.scorer_ends_first) {
      tap("q");
      ASSERT_EQ(wait_exit(), 0);
      ASSERT_EQ(other.quit(), 0);
   } else {
      ASSERT_EQ(other.quit(), 0);
      tap("q");
      ASSERT_EQ(wait_exit(), 0);
   }
   SettingsWords saved = saved_settings();
   ASSERT_EQ(saved.size(), 7u);
   EXPECT_EQ(saved[2], std::max<long>(shown, c.other_top_score));
   EXPECT_EQ(temporary_copies(dir(), "dunecoil.opt"), 0);
}

INSTANTIATE_TEST_SUITE_P(Orders, TwoCopies, ::testing::Values(
   TwoCopiesCase{ true, 1 }, TwoCopiesCase{ false, 1000000 }),
   [](const ::testing::TestParamInfo<TwoCopiesCase> &info) {
      return std::string(info.param.scorer_ends_first ? "ScorerEndsFirst" : "ScorerEndsLast");
   });

TEST_F(HostileSave, ASignalStormAroundTheSaveEndsWithStatusZero)
{
   const SettingsWords chosen = { 4, 1, 77, DRIVER_WINDOWED, 640, 480, 16 };
   for (int round = 0; round < 3; round++) {
      SCOPED_TRACE(round);
      ASSERT_NO_FATAL_FAILURE(start_in_main_menu(chosen));
      remove_file("dunecoil.opt");
      tap("q");
      // Quit signals without pause from the Quit on, through the save and
      // the library's own exit, until the process is gone.
      static const int STORM[] = { SIGTERM, SIGINT, SIGHUP };
      pid_t game = pid();
      int status = -1;
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(EXIT_TIMEOUT_MS);
      for (int i = 0; std::chrono::steady_clock::now() < until; i++) {
         kill(game, STORM[i % 3]);
         if (i % 64 == 0 && !running()) {
            status = wait_exit();
            break;
         }
      }
      EXPECT_EQ(status, 0);
      EXPECT_EQ(saved_settings(), chosen);
   }
}

TEST_F(HostileSave, QuitSignalsAtTheVeryEndLeaveTheStatusZero)
{
   const SettingsWords chosen = { 4, 1, 77, DRIVER_WINDOWED, 640, 480, 16 };
   write_settings(chosen);
   start_with_env({ "LD_PRELOAD=" DUNECOIL_LATE_SIGNAL });
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), chosen);
}

// Seconds the game is stopped, as a laptop's suspend would stop it, and
// the game's logic steps per second.
const int STALL_SECONDS = 6;
const int STEPS_PER_SECOND = 50;

TEST_F(HostileSave, AfterAStallTheMissedStepsAreDroppedNotRunUnseen)
{
   // A game that first scores after three seconds of play and before the
   // stall would have ended: run all at once, the missed steps would show
   // points in the first frame after the stall.
   unsigned seed = seed_first_scoring_between(3 * STEPS_PER_SECOND,
                                              STALL_SECONDS * STEPS_PER_SECOND);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16, seed));
   x_focus(window);
   tap("p");
   ASSERT_TRUE(wait_playing());
   ASSERT_EQ(kill(pid(), SIGSTOP), 0);
   x_key_down("F12");
   remove_file("screen.bmp");
   sleep_ms(STALL_SECONDS * 1000);
   ASSERT_EQ(kill(pid(), SIGCONT), 0);
   // The first frame after the stall is the first screenshot written.
   bool written = wait_until([&] {
      std::error_code missing;
      return std::filesystem::file_size(path("screen.bmp"), missing) > 54 && !missing;
   }, STATE_TIMEOUT_MS);
   Picture first;
   bool loaded = written && picture_load(path("screen.bmp"), &first);
   x_key_up("F12");
   ASSERT_TRUE(loaded);
   EXPECT_EQ(frame_score(first), 0);
   // The game plays on from where it stood, and scores in its own time (on
   // a machine too loaded for ten frames a second, slower than that).
   EXPECT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; },
                                3 * STATE_TIMEOUT_MS));
}

// The next screenshot the game writes, once F12 is down: a new file under
// the name. False when none came.
bool next_screenshot(HostileSave *test, Picture *frame)
{
   struct stat before;
   ino_t old = stat(test->path("screen.bmp").c_str(), &before) == 0 ? before.st_ino : 0;
   bool written = wait_until([&] {
      struct stat st;
      return stat(test->path("screen.bmp").c_str(), &st) == 0 && st.st_ino != old &&
             st.st_size > 54;
   }, STATE_TIMEOUT_MS);
   return written && picture_load(test->path("screen.bmp"), frame);
}

TEST_F(HostileSave, AfterAStallATurnGoesOnFromWhereItStood)
{
   // A click 100 pixels from the middle turns the view for 50 steps, a
   // second; the stall comes a few steps into it. A tenth of a second
   // caught up leaves most of the turn to be seen after the stall.
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("p");
   ASSERT_TRUE(wait_playing());
   x_click(320 + 100, 240);
   // The pick has been made once its marker shows.
   ASSERT_TRUE(wait_for_picture([](const Picture &p) {
      return picture_count(p, 170, 90, 470, 390, pixel_marker_red) > 0;
   }));
   ASSERT_EQ(kill(pid(), SIGSTOP), 0);
   park_pointer();
   x_focus(window);
   x_key_down("F12");
   sleep_ms(STALL_SECONDS * 1000 / 2);
   ASSERT_EQ(kill(pid(), SIGCONT), 0);
   Picture first, settled;
   bool shot = next_screenshot(this, &first);
   sleep_ms(2000);
   shot = shot && next_screenshot(this, &settled);
   x_key_up("F12");
   ASSERT_TRUE(shot);
   // The turn had far to go in the first frame after the stall.
   double changed = picture_changed(first, settled, 320, 240, 150, 3);
   std::cout << "after the stall, " << changed << " of the disc was still to turn\n";
   EXPECT_GT(changed, 0.15);
}

// What is planted under the screenshot's name before F12 is held.
enum Planted { PLANTED_FIFO, PLANTED_LINK_TO_SETTINGS, PLANTED_LINK_OUTSIDE,
               PLANTED_DANGLING_LINK, PLANTED_HARD_LINK, PLANTED_DIRECTORY };

struct PlantedScreenshot {
   const char *name;
   Planted planted;
   bool paused;     // F12 held while the game is paused
};

const PlantedScreenshot PLANTED_SCREENSHOTS[] = {
   /* name                     planted                   paused */
   { "Fifo",                   PLANTED_FIFO,             false },
   { "LinkToSettings",         PLANTED_LINK_TO_SETTINGS, false },
   { "LinkOutside",            PLANTED_LINK_OUTSIDE,     false },
   { "DanglingLink",           PLANTED_DANGLING_LINK,    false },
   { "HardLink",               PLANTED_HARD_LINK,        false },
   { "Directory",              PLANTED_DIRECTORY,        false },
   { "FifoWhilePaused",        PLANTED_FIFO,             true  },
   { "LinkOutsideWhilePaused", PLANTED_LINK_OUTSIDE,     true  },
};

class PlantedF12 : public HostileSave, public ::testing::WithParamInterface<PlantedScreenshot> {};

TEST_P(PlantedF12, TheGameGoesOnAndNothingIsWrittenThrough)
{
   const Planted planted = GetParam().planted;
   const SettingsWords saved = { 3, 0, 4321, DRIVER_WINDOWED, 640, 480, 16 };
   const std::string victim = "a picture of the player's";
   std::filesystem::create_directory(path("outside"));
   write_file("outside/victim.bmp", victim);
   write_file("victim", victim);
   switch (planted) {
   case PLANTED_FIFO:
      ASSERT_EQ(mkfifo(path("screen.bmp").c_str(), 0644), 0);
      break;
   case PLANTED_LINK_TO_SETTINGS:
      ASSERT_EQ(symlink("dunecoil.opt", path("screen.bmp").c_str()), 0);
      break;
   case PLANTED_LINK_OUTSIDE:
      ASSERT_EQ(symlink("outside/victim.bmp", path("screen.bmp").c_str()), 0);
      break;
   case PLANTED_DANGLING_LINK:
      ASSERT_EQ(symlink("outside/made.bmp", path("screen.bmp").c_str()), 0);
      break;
   case PLANTED_HARD_LINK:
      ASSERT_EQ(link(path("victim").c_str(), path("screen.bmp").c_str()), 0);
      break;
   case PLANTED_DIRECTORY:
      ASSERT_EQ(mkdir(path("screen.bmp").c_str(), 0755), 0);
      write_file("screen.bmp/kept", "x");
      break;
   }
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(saved));
   tap("p");
   ASSERT_TRUE(wait_playing());
   if (GetParam().paused) {
      tap("p");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) {
         return text_at(p, "PAUSED", 320 - 3 * 8, 228, WHITE_ON_BLACK);
      }));
   }
   park_pointer();
   x_focus(window);
   x_key_down("F12");
   if (planted == PLANTED_DIRECTORY) {
      sleep_ms(1000);
      EXPECT_EQ(read_file("screen.bmp/kept"), "x");
   } else {
      // Written, then written anew under a fresh file of its own while F12
      // stays down: the game is not stuck in a save.
      ino_t first = 0;
      EXPECT_TRUE(wait_until([&] {
         struct stat st;
         if (lstat(path("screen.bmp").c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
             st.st_nlink != 1 || st.st_size <= 54)
            return false;
         if (first == 0)
            first = st.st_ino;
         return st.st_ino != first;
      }, STATE_TIMEOUT_MS));
   }
   x_key_up("F12");
   if (planted != PLANTED_DIRECTORY) {
      Picture shot;
      EXPECT_TRUE(picture_load(path("screen.bmp"), &shot));
      EXPECT_EQ(shot.width, 640);
   }
   // The game still answers.
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   // A kill now loses nothing: the settings were never written through.
   ASSERT_EQ(kill(pid(), SIGKILL), 0);
   wait_exit();
   EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(saved));
   EXPECT_EQ(read_file("outside/victim.bmp"), victim);
   EXPECT_EQ(read_file("victim"), victim);
   EXPECT_FALSE(file_exists("outside/made.bmp"));
   EXPECT_EQ(temporary_copies(dir(), "screen.bmp"), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedF12, ::testing::ValuesIn(PLANTED_SCREENSHOTS),
                         [](const ::testing::TestParamInfo<PlantedScreenshot> &info) {
                            return std::string(info.param.name);
                         });

// The game's own output streams, apart.
TEST_F(HostileSave, NoDisplayIsToldOnTheErrorStreamOnly)
{
   write_file("bin/apart", std::string("#!/bin/sh\nexec \"") + DUNECOIL_EXE +
                              "\" >stdout.log 2>stderr.log\n");
   chmod(path("bin/apart").c_str(), 0755);
   start_program(path("bin/apart"), { "DISPLAY=" });
   EXPECT_EQ(wait_exit(), 1);
   EXPECT_EQ(read_file("stdout.log"), "");
   EXPECT_EQ(read_file("stderr.log"), "Couldn't initialise Allegro: is there a display?\n");
}

}  // namespace
