// The installed launcher: its arguments, the player's directory it trusts or refuses, the signals it hands on, and what it adds to a failure.
#include "game_test.h"
#include "helpers.h"

#include "replay/replay_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

static const std::string LAUNCHER = DUNECOIL_STAGE_DIR "/usr/games/dunecoil";
static const std::string INSTALLED_DATA = DUNECOIL_STAGE_DIR "/usr/share/games/dunecoil";
static const std::string USAGE =
   "Usage: dunecoil [--help | --version | FILE.dcreplay | --check FILE.dcreplay]";
// Replay files of real games, as the replay fuzzer starts from: two that end as recorded, one
// damaged and one that no game could have made.
static const std::string REPLAY_CORPUS = DUNECOIL_CORPUS_DIR "/../replay_corpus";
static const char *const CORPUS_REPLAYS[] = { "small_game", "follow_view", "cut_short", "head_only" };
static const std::string PLAYERS_PICTURE = "the player's own picture";
static const std::string PLAYERS_NOTES = "the player's notes";
// A display number no X server of the tests serves.
static const int UNREACHABLE_DISPLAY = 987;
// Someone else: the usual id of "nobody".
static const uid_t OTHER_USER = 65534;

static void put_file(const std::string &path, const std::string &bytes)
{
   std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Every entry below a directory, links not followed, with its kind and size.
static std::map<std::string, std::string> listing(const std::string &root)
{
   std::map<std::string, std::string> entries;
   std::error_code missing;
   for (fs::recursive_directory_iterator it(root, missing), end; !missing && it != end; ++it) {
      fs::file_status st = it->symlink_status();
      std::string kind = fs::is_symlink(st) ? "link" : fs::is_directory(st) ? "dir" : "file";
      if (kind == "file")
         kind += " " + std::to_string(fs::file_size(it->path()));
      entries[fs::relative(it->path(), root).string()] = kind;
   }
   return entries;
}

// A run of the launcher that needs no window: its status and its two outputs apart.
struct LauncherRun {
   int status = -1;
   std::string out, err;
};

static LauncherRun run_launcher(const std::vector<std::string> &args, const std::string &home,
                                const std::string &workdir, const std::string &program = LAUNCHER)
{
   std::string out_path = workdir + "/run.out", err_path = workdir + "/run.err";
   std::vector<std::string> env_strings = { "HOME=" + home };
   for (char **e = environ; *e; e++) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('='));
      if (name != "HOME" && name != "XDG_DATA_HOME" && name != "DISPLAY")
         env_strings.push_back(entry);
   }
   std::vector<char *> env;
   for (std::string &entry : env_strings)
      env.push_back(&entry[0]);
   env.push_back(nullptr);
   std::vector<char *> argv = { (char *)"dunecoil" };
   for (const std::string &a : args)
      argv.push_back((char *)a.c_str());
   argv.push_back(nullptr);
   pid_t pid = fork();
   if (pid == 0) {
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (chdir(workdir.c_str()) != 0)
         _exit(126);
      execve(program.c_str(), argv.data(), env.data());
      _exit(127);
   }
   LauncherRun run;
   int status;
   waitpid(pid, &status, 0);
   run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
   run.out = file_bytes(out_path);
   run.err = file_bytes(err_path);
   fs::remove(out_path);
   fs::remove(err_path);
   return run;
}

struct ArgumentCase {
   std::vector<std::string> args;
   int status;
   const char *refusal;   // the line before the usage on stderr, after "dunecoil: "; null: none
};

//                                                   status  refusal
static const ArgumentCase ARGUMENT_CASES[] = {
   { { "--help" },                                   0,      nullptr },
   { { "-h" },                                       0,      nullptr },
   { { "--version" },                                0,      nullptr },
   { { "-V" },                                       0,      nullptr },
   { { "--bogus" },                                  2,      "unknown option '--bogus'" },
   { { "-x" },                                       2,      "unknown option '-x'" },
   { { "-" },                                        2,      "unknown option '-'" },
   { { "--HELP" },                                   2,      "unknown option '--HELP'" },
   { { "" },                                         2,      "unexpected argument ''" },
   { { "--help", "--version" },                      2,      "unexpected argument '--version'" },
   { { "-V", "-h" },                                 2,      "unexpected argument '-h'" },
   { { "--version", "extra" },                       2,      "unexpected argument 'extra'" },
   { { "extra", "--help" },                          2,      "unexpected argument '--help'" },
   { { "--check" },                                  2,      "option '--check' needs a value" },
   { { "--check", "" },                              2,      "option '--check' needs a value" },
   { { "--bogus", "a.dcreplay" },                    2,      "unknown option '--bogus'" },
   { { "--check", "a.dcreplay", "extra" },           2,      "unexpected argument 'extra'" },
   { { "a.dcreplay", "b.dcreplay" },                 2,      "unexpected argument 'b.dcreplay'" },
   { { "--bogus", "--help" },                        2,      "unknown option '--bogus'" },
   { { "--help", "--" },                             0,      nullptr },
   { { "--", "a.dcreplay", "b.dcreplay" },           2,      "unexpected argument 'b.dcreplay'" },
   { { "--", "" },                                   2,      "unexpected argument ''" },
   { { "--", "--help", "--version" },                2,      "unexpected argument '--version'" },
   { { "--check", "--" },                            2,      "option '--check' needs a value" },
   { { "--check=" },                                 2,      "option '--check' needs a value" },
   { { "--check=a.dcreplay", "b" },                  2,      "unexpected argument 'b'" },
   { { "--check", "--", "a.dcreplay", "b" },         2,      "unexpected argument 'b'" },
   { { "--send" },                                   2,      "option '--send' needs a value" },
   { { "--send=" },                                  2,      "option '--send' needs a value" },
   { { "--send", "--" },                             2,      "option '--send' needs a value" },
   { { "--send", "a.dcreplay", "extra" },            2,      "unexpected argument 'extra'" },
   { { "--check", "a.dcreplay", "--send", "b" },     2,      "unexpected argument '--send'" },
   { { "--version=1" },                              2,      "unknown option '--version=1'" },
   { { "---" },                                      2,      "unknown option '---'" },
};

class Launcher : public GameTest {
protected:
   void SetUp() override
   {
      GameTest::SetUp();
      unsetenv("XDG_DATA_HOME");
      home_ = dir() + "/home";
      fs::create_directories(home_ + "/Pictures");
      put_file(home_ + "/Pictures/mars.bmp", PLAYERS_PICTURE);
      put_file(home_ + "/notes.txt", PLAYERS_NOTES);
   }

   std::string game_dir() const { return home_ + "/.local/share/dunecoil"; }

   // A game directory as a returning player has it: private, with the settings of a window.
   void make_game_dir(const std::string &path) const
   {
      fs::create_directories(path);
      chmod(path.c_str(), 0700);
      put_file(path + "/dunecoil.opt", settings_bytes(WINDOWED_640X480X16));
   }

   // The launcher reaches the main menu from the game directory's settings, and Quit ends it.
   void play_and_quit(const std::vector<std::string> &env)
   {
      start_program(LAUNCHER, env);
      ASSERT_TRUE(wait_window(640, 480)) << game_output();
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      ASSERT_EQ(wait_exit(), 0);
   }

   // The game ran in `path`: fresh pictures (regular files), the settings, and nothing else.
   void expect_game_ran_in(const std::string &path) const
   {
      std::map<std::string, std::string> expected = {
         { "dunecoil.opt", "file 28" },
         { "mars.bmp", "file " + std::to_string(fs::file_size(INSTALLED_DATA + "/mars.bmp")) },
         { "eye.bmp", "file " + std::to_string(fs::file_size(INSTALLED_DATA + "/eye.bmp")) },
      };
      // The game's second settings file, written at its normal end, is its own.
      std::map<std::string, std::string> found = listing(path);
      EXPECT_EQ(found["dunecoil.cfg"].rfind("file ", 0), 0u);
      found.erase("dunecoil.cfg");
      EXPECT_EQ(found, expected);
      EXPECT_EQ(file_bytes(path + "/mars.bmp"), file_bytes(INSTALLED_DATA + "/mars.bmp"));
      EXPECT_EQ(file_bytes(path + "/eye.bmp"), file_bytes(INSTALLED_DATA + "/eye.bmp"));
      EXPECT_EQ(file_bytes(path + "/dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));
   }

   void expect_players_files_untouched() const
   {
      EXPECT_EQ(file_bytes(home_ + "/Pictures/mars.bmp"), PLAYERS_PICTURE);
      EXPECT_EQ(file_bytes(home_ + "/notes.txt"), PLAYERS_NOTES);
   }

   std::string home_;
};

// The answer to each command line, from the launcher and from the program alike: help and
// version on stdout, or the mistake named and the usage on stderr; none starts the game.
static void expect_arguments_answered(const std::string &program, const std::string &home,
                                      const std::string &workdir)
{
   for (const ArgumentCase &c : ARGUMENT_CASES) {
      std::string shown;
      for (const std::string &a : c.args)
         shown += "[" + a + "]";
      SCOPED_TRACE(program + " " + shown);
      LauncherRun run = run_launcher(c.args, home, workdir, program);
      EXPECT_EQ(run.status, c.status);
      if (c.refusal) {
         EXPECT_EQ(run.out, "");
         EXPECT_EQ(run.err, std::string("dunecoil: ") + c.refusal + "\n" + USAGE + "\n");
      } else if (c.args[0] == "--help" || c.args[0] == "-h") {
         EXPECT_EQ(run.out.substr(0, USAGE.size() + 1), USAGE + "\n");
         EXPECT_NE(run.out.find("-V, --version"), std::string::npos) << run.out;
         EXPECT_NE(run.out.find("-h, --help"), std::string::npos) << run.out;
         EXPECT_EQ(run.err, "");
      } else {
         EXPECT_EQ(run.out, std::string("dunecoil ") + DUNECOIL_VERSION + "\n");
         EXPECT_EQ(run.err, "");
      }
   }
}

TEST_F(Launcher, AnswersHelpAndVersionAndNamesWhatItRefuses)
{
   expect_arguments_answered(LAUNCHER, home_, dir());
   // None of them starts the game or makes its directory.
   EXPECT_FALSE(fs::exists(home_ + "/.local"));
   // The launcher's help says where the game keeps its files.
   EXPECT_NE(run_launcher({ "--help" }, home_, dir()).out.find("~/.local/share/dunecoil"),
             std::string::npos);
}

// Every kind of file the game directory holds, as both helps name it at the start of a line.
static const char *const GAME_DIR_FILES[] = {
   "dunecoil.opt", "dunecoil.cfg", "dunecoil.scores", "*.bad", "*.dcreplay", "screen.bmp",
   "mars.bmp, eye.bmp", "*.tmp.saving-*",
};

TEST_F(Launcher, BothHelpsNameEveryFileOfTheGameDirectory)
{
   std::string launcher = run_launcher({ "--help" }, home_, dir()).out;
   std::string program = run_launcher({ "--help" }, home_, dir(), DUNECOIL_EXE).out;
   for (const char *file : GAME_DIR_FILES) {
      SCOPED_TRACE(file);
      EXPECT_NE(launcher.find(std::string("\n  ") + file + " "), std::string::npos) << launcher;
      EXPECT_NE(program.find(std::string("\n  ") + file + " "), std::string::npos) << program;
   }
   // The launcher's own passing files too, and the options' new spellings in both.
   EXPECT_NE(launcher.find("\n  output.* "), std::string::npos) << launcher;
   for (const std::string &help : { launcher, program }) {
      EXPECT_NE(help.find("--check=FILE"), std::string::npos) << help;
      EXPECT_NE(help.find("\n  -- "), std::string::npos) << help;
   }
}

TEST_F(Launcher, TheProgramAnswersItsCommandLineAsTheLauncherDoes)
{
   expect_arguments_answered(DUNECOIL_EXE, home_, dir());
   // Nothing was written where the program ran.
   std::map<std::string, std::string> found = listing(dir());
   found.erase("game.log");
   EXPECT_EQ(found.count("dunecoil.opt") + found.count("dunecoil.cfg"), 0u);
}

// Started through a chain of links, one absolute and one relative, from a directory with none of
// the installed tree: it still finds the game (and then refuses the missing home).
TEST_F(Launcher, FindsTheGameThroughLinksToIt)
{
   fs::create_directories(dir() + "/links/deeper");
   fs::create_symlink(LAUNCHER, dir() + "/links/absolute");
   fs::create_symlink("../absolute", dir() + "/links/deeper/relative");
   std::string missing = dir() + "/missing-home";
   for (const char *link : { "/links/absolute", "/links/deeper/relative" }) {
      SCOPED_TRACE(link);
      LauncherRun run = run_launcher({}, missing, dir() + "/links", dir() + link);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "dunecoil: cannot make the directory " + missing +
                         "/.local/share/dunecoil: the home directory " + missing + " does not exist\n");
   }
}

// What stands where the game directory or its pictures go, set up below the player's home.
struct DirectoryCase {
   const char *what;
   void (*plant)(const std::string &home, const std::string &game);
   const char *refusal;   // after "dunecoil: ", GAME for the game directory; null: the game runs
   bool needs_root;       // to give a directory to another user
};

static void make_private(const std::string &game)
{
   fs::create_directories(game);
   chmod(game.c_str(), 0700);
   put_file(game + "/dunecoil.opt", settings_bytes(WINDOWED_640X480X16));
}

static void open_to(const std::string &game, mode_t mode)
{
   make_private(game);
   chmod(game.c_str(), mode);
}

static const char LINK_REFUSED[] = "the directory GAME is a symbolic link; the game runs only in a directory of its own";
static const char OPEN_REFUSED[] = "the directory GAME can be written by other users; make it yours alone (chmod go-w)";

static const DirectoryCase DIRECTORY_CASES[] = {
   { "game directory a link to the player's pictures",
     [](const std::string &home, const std::string &game) {
        fs::create_directories(home + "/.local/share");
        put_file(home + "/Pictures/dunecoil.opt", settings_bytes(WINDOWED_640X480X16));
        fs::create_directory_symlink(home + "/Pictures", game);
     }, LINK_REFUSED, false },
   { "game directory a dangling link",
     [](const std::string &home, const std::string &game) {
        fs::create_directories(home + "/.local/share");
        fs::create_directory_symlink(home + "/planted", game);
     }, LINK_REFUSED, false },
   { "game directory open to its group",
     [](const std::string &, const std::string &game) { open_to(game, 0770); }, OPEN_REFUSED, false },
   { "game directory open to all",
     [](const std::string &, const std::string &game) { open_to(game, 0777); }, OPEN_REFUSED, false },
   { "game directory open to all, sticky",
     [](const std::string &, const std::string &game) { open_to(game, 01777); }, OPEN_REFUSED, false },
   { "game directory writable by others only",
     [](const std::string &, const std::string &game) { open_to(game, 0702); }, OPEN_REFUSED, false },
   { "game directory another user's",
     [](const std::string &, const std::string &game) {
        make_private(game);
        if (chown(game.c_str(), OTHER_USER, OTHER_USER) != 0)
           ADD_FAILURE() << "cannot give the directory away";
     }, "the directory GAME belongs to another user", true },
   { "mars.bmp a directory",
     [](const std::string &, const std::string &game) {
        make_private(game);
        fs::create_directory(game + "/mars.bmp");
     }, "cannot copy mars.bmp into GAME", false },
   { "game directory a regular file",
     [](const std::string &home, const std::string &game) {
        fs::create_directories(home + "/.local/share");
        put_file(game, "in the way");
     }, "cannot make the directory GAME", false },
   { "mars.bmp a link to the player's picture",
     [](const std::string &home, const std::string &game) {
        make_private(game);
        fs::create_symlink(home + "/Pictures/mars.bmp", game + "/mars.bmp");
     }, nullptr, false },
   { "mars.bmp a dangling link out of the directory",
     [](const std::string &home, const std::string &game) {
        make_private(game);
        fs::create_symlink(home + "/planted.bmp", game + "/mars.bmp");
     }, nullptr, false },
   { "eye.bmp a hard link to the player's notes",
     [](const std::string &home, const std::string &game) {
        make_private(game);
        fs::create_hard_link(home + "/notes.txt", game + "/eye.bmp");
     }, nullptr, false },
   { "a returning player's own directory",
     [](const std::string &, const std::string &game) { make_private(game); }, nullptr, false },
};

TEST_F(Launcher, TrustsOnlyADirectoryOfThePlayersOwn)
{
   for (const DirectoryCase &c : DIRECTORY_CASES) {
      SCOPED_TRACE(c.what);
      if (c.needs_root && geteuid() != 0) {
         std::cerr << "skipped without root: " << c.what << "\n";
         continue;
      }
      fs::remove_all(home_ + "/.local");
      fs::remove(home_ + "/Pictures/dunecoil.opt");
      c.plant(home_, game_dir());
      remove_file("xmessage.log");
      std::map<std::string, std::string> before = listing(dir());
      before.erase("game.log");

      if (!c.refusal) {
         ASSERT_NO_FATAL_FAILURE(play_and_quit({ "HOME=" + home_ }));
         expect_game_ran_in(game_dir());
         EXPECT_FALSE(fs::exists(home_ + "/planted.bmp"));
         EXPECT_EQ((int)(fs::status(game_dir()).permissions() & fs::perms::all), 0700);
      } else {
         start_program(LAUNCHER, { "HOME=" + home_ });
         EXPECT_EQ(wait_exit(), 1);
         std::string message = std::string("dunecoil: ") + c.refusal;
         message.replace(message.find("GAME"), 4, game_dir());
         EXPECT_EQ(game_output(), message + "\n");
         EXPECT_EQ(messages(), std::vector<std::string>{ message });
         // Nothing at all is written, nor left behind.
         std::map<std::string, std::string> after = listing(dir());
         after.erase("game.log");
         after.erase("xmessage.log");
         EXPECT_EQ(after, before);
      }
      expect_players_files_untouched();
      // Undo the other user's ownership, so that the next case can clear the directory.
      if (c.needs_root && chown(game_dir().c_str(), geteuid(), getegid()) != 0)
         ADD_FAILURE() << "cannot take the directory back";
   }
}

// The player's variables, unusual but valid, or not usable at all.
struct EnvironmentCase {
   const char *what;
   const char *home;        // below the scratch directory
   const char *data_home;   // likewise when it starts with "/"; as it is otherwise; null: unset
   const char *game;        // the game directory below the scratch directory; null: refused
   const char *refusal;     // after "dunecoil: "; DIR for the scratch directory
};

static const EnvironmentCase ENVIRONMENT_CASES[] = {
   { "home with a backslash",           "/cut\\chere", nullptr, "/cut\\chere/.local/share/dunecoil", nullptr },
   { "data home ending in a newline",   "/home", "/data\n", "/data\n/dunecoil", nullptr },
   { "relative data home, not taken",   "/home", "data", "/home/.local/share/dunecoil", nullptr },
   { "home that does not exist",        "/gone/home", nullptr, nullptr,
     "cannot make the directory DIR/gone/home/.local/share/dunecoil: the home directory DIR/gone/home does not exist" },
   { "missing home with a backslash",   "/gone\\chere", nullptr, nullptr,
     "cannot make the directory DIR/gone\\chere/.local/share/dunecoil: the home directory DIR/gone\\chere does not exist" },
};

TEST_F(Launcher, TakesThePlayersVariablesAsTheyAre)
{
   for (const EnvironmentCase &c : ENVIRONMENT_CASES) {
      SCOPED_TRACE(c.what);
      std::vector<std::string> env = { std::string("HOME=") + dir() + c.home };
      if (c.data_home)
         env.push_back(std::string("XDG_DATA_HOME=") +
                       (c.data_home[0] == '/' ? dir() + c.data_home : c.data_home));
      if (c.game) {
         fs::create_directories(dir() + c.home);
         make_game_dir(dir() + c.game);
      }
      std::map<std::string, std::string> before = listing(dir());
      before.erase("game.log");
      remove_file("xmessage.log");

      if (c.game) {
         ASSERT_NO_FATAL_FAILURE(play_and_quit(env));
         expect_game_ran_in(dir() + c.game);
         // Nothing beside the two pictures: not in the starting directory, nor at a path cut
         // short or rewritten.
         std::map<std::string, std::string> after = listing(dir());
         after.erase("game.log");
         std::string game = std::string(c.game).substr(1);
         before[game + "/mars.bmp"] = after[game + "/mars.bmp"];
         before[game + "/eye.bmp"] = after[game + "/eye.bmp"];
         before[game + "/dunecoil.cfg"] = after[game + "/dunecoil.cfg"];
         EXPECT_EQ(after, before);
      } else {
         start_program(LAUNCHER, env);
         EXPECT_EQ(wait_exit(), 1);
         std::string message = std::string("dunecoil: ") + c.refusal;
         for (size_t at; (at = message.find("DIR")) != std::string::npos;)
            message.replace(at, 3, dir());
         EXPECT_EQ(game_output(), message + "\n");
         EXPECT_EQ(messages(), std::vector<std::string>{ message });
         EXPECT_FALSE(fs::exists(dir() + c.home));
         EXPECT_FALSE(fs::exists(dir() + "/gone"));
      }
      fs::remove_all(dir() + c.home);
      if (c.data_home && c.data_home[0] == '/')
         fs::remove_all(dir() + c.data_home);
   }
}

// Signals that end the game the normal way reach it through the launcher: the first run's
// choice is saved, and the launcher ends with the game's status.
TEST_F(Launcher, HandsTheQuitSignalsToTheGame)
{
   static const int SIGNALS[] = { SIGINT, SIGTERM, SIGHUP };
   for (int signal : SIGNALS) {
      SCOPED_TRACE(strsignal(signal));
      fs::remove_all(home_ + "/.local");
      start_program(LAUNCHER, { "HOME=" + home_ });
      ASSERT_TRUE(wait_first_run_dialog());
      choose_first_run_mode(DEPTH_16);
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
      kill(pid(), signal);
      EXPECT_EQ(wait_exit(), 0);
      EXPECT_EQ(file_bytes(game_dir() + "/dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));
      EXPECT_EQ(x_find_window().id, 0u);
   }
}

// The game's own message speaks of "the program's directory"; the launcher adds where that is,
// through any link on the way.
TEST_F(Launcher, FailureOfTheGameIsFollowedByTheRealPlaceOfItsSettings)
{
   const int32_t DRIVER_DGA2 = 'D' << 24 | 'G' << 16 | 'A' << 8 | '2';
   make_game_dir(game_dir());
   put_file(game_dir() + "/dunecoil.opt",
            settings_bytes({ 3, 0, 55, DRIVER_DGA2, 12345, 777, 16 }));
   fs::create_directory_symlink(home_, dir() + "/home-link");
   start_program(LAUNCHER, { "HOME=" + dir() + "/home-link" });
   EXPECT_EQ(wait_exit(), 1);
   ASSERT_EQ(messages().size(), 1u);
   char real[PATH_MAX];
   ASSERT_NE(realpath(game_dir().c_str(), real), nullptr);
   std::string line = std::string("dunecoil: the program's directory is ") + real +
                      "; its settings file is " + real + "/dunecoil.opt\n";
   std::string out = game_output();
   ASSERT_GE(out.size(), line.size());
   EXPECT_EQ(out.substr(out.size() - line.size()), line);
   EXPECT_EQ(out.find(line), out.size() - line.size());   // once, at the end
}

// A failure that is not the settings file's says nothing of that file.
TEST_F(Launcher, FailureOfAnotherKindDoesNotNameTheSettingsFile)
{
   make_game_dir(game_dir());
   struct FailureCase {
      const char *what;
      std::vector<std::string> env;
      const char *line;   // the launcher's last line, after "dunecoil: "; null: none of its own
   };
   const std::string unreachable = ":" + std::to_string(UNREACHABLE_DISPLAY);
   const FailureCase cases[] = {
      { "no DISPLAY", { "HOME=" + home_, "DISPLAY=" },
        "there is no display to show the game on (DISPLAY is not set)" },
      { "a display nobody serves", { "HOME=" + home_, "DISPLAY=" + unreachable },
        nullptr },
   };
   for (const FailureCase &c : cases) {
      SCOPED_TRACE(c.what);
      start_program(LAUNCHER, c.env);
      EXPECT_EQ(wait_exit(), 1);
      std::string out = game_output();
      EXPECT_NE(out.find("Couldn't initialise Allegro: is there a display?\n"), std::string::npos) << out;
      EXPECT_EQ(out.find("settings file"), std::string::npos) << out;
      std::string line = c.line ? std::string("dunecoil: ") + c.line
                                : "dunecoil: there is no display to show the game on at " + unreachable;
      line += "\n";
      ASSERT_GE(out.size(), line.size()) << out;
      EXPECT_EQ(out.substr(out.size() - line.size()), line);
   }
}

// The launcher's line for a replay file named on its command line: made absolute, then passed
// on. A replay shows its end line at the foot of the screen when it is over.
static bool replay_ended(const Picture &p)
{
   const std::string text = "End of the replay. Any key: back";
   return text_at(p, text, p.width / 2 - text_width(text) / 2, p.height - 12, WHITE_ON_BLACK);
}

// The check's figures for one file, from its one line: the score, or -1.
static long checked_score(const std::string &line)
{
   size_t at = line.find(", score ");
   return at == std::string::npos ? -1 : atol(line.c_str() + at + 8);
}

// The replays to check, in a directory of their own below the scratch one: the corpus, a copy of
// a real game with another seed (a game, but not the one recorded), and a copy whose name starts
// with a dash.
static std::vector<std::string> make_replays(const std::string &where)
{
   fs::create_directories(where);
   std::vector<std::string> names;
   for (const char *name : CORPUS_REPLAYS) {
      fs::copy_file(REPLAY_CORPUS + "/" + name, where + "/" + name + ".dcreplay");
      names.push_back(std::string(name) + ".dcreplay");
   }
   std::string bytes = file_bytes(REPLAY_CORPUS + "/small_game");
   Recording game;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   EXPECT_EQ(replay_file_decode((const unsigned char *)bytes.data(), bytes.size(), &game, made_by),
             REPLAY_FILE_OK);
   game.seed += 1;
   std::vector<unsigned char> other;
   replay_file_encode(&game, made_by, &other);
   put_file(where + "/other_seed.dcreplay", std::string(other.begin(), other.end()));
   names.push_back("other_seed.dcreplay");
   fs::copy_file(REPLAY_CORPUS + "/small_game", where + "/-dash.dcreplay");
   names.push_back("-dash.dcreplay");
   return names;
}

// Each way of asking for a check, with `FILE` for the file's name as given.
static const std::vector<std::string> CHECK_SPELLINGS[] = {
   { "--check", "FILE" },
   { "--check=FILE" },
   { "--check", "--", "FILE" },
};

// Through the installed launcher, from the directory of the files and with no display, a check
// gives the program's own line and status, whichever way it is asked for; the program runs it on
// the absolute path, in a directory that holds the pictures.
TEST_F(Launcher, ChecksAReplayExactlyAsTheProgramDoes)
{
   std::string replays = dir() + "/replays", plain = dir() + "/plain";
   std::vector<std::string> names = make_replays(replays);
   fs::create_directories(plain);
   for (const char *picture : { "mars.bmp", "eye.bmp" })
      fs::copy_file(std::string(DUNECOIL_DATA_DIR) + "/" + picture, plain + "/" + picture);
   std::set<int> statuses;
   for (const std::string &name : names) {
      LauncherRun expected = run_launcher({ "--check", replays + "/" + name }, home_, plain,
                                          DUNECOIL_EXE);
      statuses.insert(expected.status);
      EXPECT_NE(expected.out, "") << name;
      for (const std::vector<std::string> &spelling : CHECK_SPELLINGS) {
         std::vector<std::string> args;
         for (std::string a : spelling) {
            size_t at = a.find("FILE");
            args.push_back(at == std::string::npos ? a : a.replace(at, 4, name));
         }
         // A name that starts with a dash is a file only after "--" or an "=".
         if (name[0] == '-' && args.size() == 2)
            continue;
         std::string shown;
         for (const std::string &a : args)
            shown += "[" + a + "]";
         SCOPED_TRACE(shown);
         LauncherRun run = run_launcher(args, home_, replays);
         EXPECT_EQ(run.status, expected.status);
         EXPECT_EQ(run.out, expected.out);
         EXPECT_EQ(run.err, expected.err);
      }
   }
   // As recorded, not as recorded, refused: each status reaches the caller.
   EXPECT_EQ(statuses, (std::set<int>{ 0, 1, 2 }));
   // The check leaves the game directory as the launcher makes it.
   std::map<std::string, std::string> found = listing(game_dir());
   EXPECT_EQ(found.count("mars.bmp") + found.count("eye.bmp"), 2u);
   EXPECT_EQ(found.size(), 2u);
}

// A replay file named relative to where the launcher starts, or after "--" with a dash in front:
// the game opens it (and plays it to the score its check gives), or names it, absolute, when it
// refuses it.
TEST_F(Launcher, OpensTheReplayItIsGiven)
{
   make_game_dir(game_dir());
   std::string replays = dir() + "/replays";
   make_replays(replays);
   fs::copy_file(REPLAY_CORPUS + "/cut_short", replays + "/-cut.dcreplay");
   long score = checked_score(run_launcher({ "--check", "small_game.dcreplay" }, home_, replays).out);
   ASSERT_GT(score, 0);

   set_arguments({ "small_game.dcreplay" });
   start_program(LAUNCHER, { "HOME=" + home_ }, replays);
   ASSERT_TRUE(wait_window(640, 480)) << game_output();
   long shown = -1;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      shown = frame_score(p);
      return replay_ended(p);
   }, 30000)) << game_output();
   EXPECT_EQ(shown, score);
   tap("space");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);

   set_arguments({ "--", "-cut.dcreplay" });
   start_program(LAUNCHER, { "HOME=" + home_ }, replays);
   ASSERT_TRUE(wait_window(640, 480)) << game_output();
   ASSERT_TRUE(wait_main_menu());
   EXPECT_NE(game_output().find("dunecoil: Cannot open " + replays + "/-cut.dcreplay: it is damaged"),
             std::string::npos) << game_output();
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   set_arguments({});
   expect_game_ran_in(game_dir());
}
