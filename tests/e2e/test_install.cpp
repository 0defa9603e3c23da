// The installed game: the staged tree, its icons, and a new player starting it through the launcher.
#include "game_test.h"
#include "helpers.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// The tree as the package holds it, staged below the build directory at every build.
static const std::string PREFIX = DUNECOIL_STAGE_DIR "/usr";
static const std::string LAUNCHER = PREFIX + "/games/dunecoil";

enum { BMP_HEADER_SIZE = 54 };
static const int SCREENSHOT_TIMEOUT_MS = 10000;

struct InstalledFile {
   const char *path;   // below the prefix
   unsigned mode;      // permission bits
};

//                                                                       mode
static const InstalledFile INSTALLED_FILES[] = {
   { "games/dunecoil",                                                0755 },
   { "lib/games/dunecoil/dunecoil",                                   0755 },
   { "share/games/dunecoil/mars.bmp",                                 0644 },
   { "share/games/dunecoil/eye.bmp",                                  0644 },
   { "share/applications/dunecoil.desktop",                           0644 },
   { "share/mime/packages/dunecoil.xml",                              0644 },
   { "share/metainfo/org.example.dunecoil.metainfo.xml",              0644 },
   { "share/icons/hicolor/16x16/apps/dunecoil.png",                   0644 },
   { "share/icons/hicolor/32x32/apps/dunecoil.png",                   0644 },
   { "share/icons/hicolor/48x48/apps/dunecoil.png",                   0644 },
   { "share/icons/hicolor/64x64/apps/dunecoil.png",                   0644 },
   { "share/icons/hicolor/128x128/apps/dunecoil.png",                 0644 },
   { "share/icons/hicolor/256x256/apps/dunecoil.png",                 0644 },
   { "share/man/man6/dunecoil.6.gz",                                  0644 },
   { "share/doc/dunecoil/copyright",                                  0644 },
   { "share/doc/dunecoil/changelog.gz",                               0644 },
   { "share/lintian/overrides/dunecoil",                              0644 },
   // The board of proved scores: its program, manual and service.
   { "games/dunecoil-board",                                          0755 },
   { "share/man/man6/dunecoil-board.6.gz",                            0644 },
   { "lib/systemd/system/dunecoil-board.service",                     0644 },
};

static const int ICON_SIDES[] = { 16, 32, 48, 64, 128, 256 };

static unsigned permissions_of(const std::string &path)
{
   struct stat st;
   if (stat(path.c_str(), &st) != 0)
      return 0;
   return st.st_mode & 07777;
}

// Every regular file below a directory with its size, by path relative to it.
static std::map<std::string, uintmax_t> tree_listing(const std::string &root)
{
   std::map<std::string, uintmax_t> files;
   std::error_code missing;
   for (fs::recursive_directory_iterator it(root, missing), end; !missing && it != end; ++it)
      files[fs::relative(it->path(), root).string()] =
         it->is_regular_file() ? it->file_size() : 0;
   return files;
}

static uint32_t big_endian_at(const std::string &bytes, size_t at)
{
   uint32_t v = 0;
   for (size_t i = 0; i < 4; i++)
      v = v << 8 | (unsigned char)bytes[at + i];
   return v;
}

TEST(InstallTree, HoldsEveryFileWithItsMode)
{
   std::set<std::string> expected;
   for (const InstalledFile &f : INSTALLED_FILES) {
      SCOPED_TRACE(f.path);
      std::string path = PREFIX + "/" + f.path;
      EXPECT_TRUE(fs::is_regular_file(path));
      EXPECT_EQ(permissions_of(path), f.mode);
      expected.insert(f.path);
   }
   // Nothing more: the listing also names the directories, which only lead to the files.
   for (const auto &entry : tree_listing(PREFIX)) {
      if (fs::is_directory(PREFIX + "/" + entry.first)) {
         EXPECT_EQ(permissions_of(PREFIX + "/" + entry.first), 0755u) << entry.first;
         continue;
      }
      EXPECT_EQ(expected.count(entry.first), 1u) << "not expected: " << entry.first;
   }
   EXPECT_EQ(file_bytes(LAUNCHER).compare(0, 10, "#!/bin/sh\n"), 0);
   EXPECT_EQ(file_bytes(PREFIX + "/lib/games/dunecoil/dunecoil").compare(0, 4, "\x7f" "ELF"), 0);
   EXPECT_EQ(file_bytes(PREFIX + "/share/games/dunecoil/mars.bmp"),
             file_bytes(DUNECOIL_DATA_DIR "/mars.bmp"));
   EXPECT_EQ(file_bytes(PREFIX + "/share/games/dunecoil/eye.bmp"),
             file_bytes(DUNECOIL_DATA_DIR "/eye.bmp"));
}

// Each icon is a PNG (signature, then the IHDR chunk first) as wide and high as its folder says,
// 8-bit RGBA.
TEST(InstallTree, IconsArePngsOfTheSizeTheyClaim)
{
   static const char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
   for (int side : ICON_SIDES) {
      std::string size = std::to_string(side) + "x" + std::to_string(side);
      SCOPED_TRACE(size);
      std::string png = file_bytes(PREFIX + "/share/icons/hicolor/" + size + "/apps/dunecoil.png");
      ASSERT_GE(png.size(), 33u);
      EXPECT_EQ(png.compare(0, 8, SIGNATURE), 0);
      EXPECT_EQ(png.compare(12, 4, "IHDR"), 0);
      EXPECT_EQ(big_endian_at(png, 16), (uint32_t)side);
      EXPECT_EQ(big_endian_at(png, 20), (uint32_t)side);
      EXPECT_EQ(png[24], 8);   // bits per sample
      EXPECT_EQ(png[25], 6);   // RGBA
   }
}

// A new player: an empty home of their own, and the launcher started as a menu would start it,
// from some other directory (the scratch one) with no terminal.
class Install : public GameTest {
protected:
   void SetUp() override
   {
      GameTest::SetUp();
      // The tests decide the player's variables themselves.
      unsetenv("XDG_DATA_HOME");
      home_ = dir() + "/home";
      fs::create_directory(home_);
      before_ = tree_listing(DUNECOIL_STAGE_DIR);
   }

   void TearDown() override
   {
      // The installed tree is never written to, whatever the launcher does.
      EXPECT_EQ(tree_listing(DUNECOIL_STAGE_DIR), before_);
      GameTest::TearDown();
   }

   void start_launcher(const std::vector<std::string> &extra_env)
   {
      start_program(LAUNCHER, extra_env);
   }

   // Holds F12 until the game has written screen.bmp into the directory, then reads it.
   bool screenshot_into(const std::string &game_dir, Picture *frame)
   {
      std::string shot = game_dir + "/screen.bmp";
      park_pointer();
      x_focus(window);
      x_key_down("F12");
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(SCREENSHOT_TIMEOUT_MS);
      std::error_code missing;
      while (running() && std::chrono::steady_clock::now() < end &&
             !(fs::file_size(shot, missing) > BMP_HEADER_SIZE && !missing))
         std::this_thread::sleep_for(std::chrono::milliseconds(30));
      x_key_up("F12");
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      return running() && picture_load(shot, frame);
   }

   // The first-run dialog, a windowed 640x480x16 mode, and Quit from the main menu.
   void first_run_then_quit(const std::vector<std::string> &extra_env)
   {
      start_launcher(extra_env);
      ASSERT_TRUE(wait_first_run_dialog());
      ASSERT_NO_FATAL_FAILURE(choose_windowed_mode_then_quit());
   }

   std::string home_;
   std::map<std::string, uintmax_t> before_;
};

TEST_F(Install, NewPlayerKeepsTheFilesInTheirHome)
{
   std::string game_dir = home_ + "/.local/share/dunecoil";
   ASSERT_NO_FATAL_FAILURE(first_run_then_quit({ "HOME=" + home_ }));
   EXPECT_EQ(file_bytes(game_dir + "/dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));
   EXPECT_EQ(permissions_of(game_dir), 0700u);
   EXPECT_EQ(file_bytes(game_dir + "/mars.bmp"), file_bytes(DUNECOIL_DATA_DIR "/mars.bmp"));
   EXPECT_FALSE(file_exists("dunecoil.opt"));   // not where it was started from

   // The second start goes straight to the menu, with the pictures fresh from the installed ones.
   std::ofstream(game_dir + "/eye.bmp", std::ios::trunc) << "an old eye";
   start_launcher({ "HOME=" + home_ });
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   EXPECT_EQ(file_bytes(game_dir + "/eye.bmp"), file_bytes(DUNECOIL_DATA_DIR "/eye.bmp"));

   tap("p");
   ASSERT_TRUE(wait_playing());
   Picture frame;
   ASSERT_TRUE(screenshot_into(game_dir, &frame));
   EXPECT_EQ(frame.width, 640);
   EXPECT_EQ(frame.height, 480);
   EXPECT_FALSE(file_exists("screen.bmp"));
   close_window();
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), SettingsWords{});   // still nothing in the starting directory
   EXPECT_EQ(file_bytes(game_dir + "/dunecoil.opt").size(), 28u);
}

TEST_F(Install, DataHomeOfTheirOwnIsUsedInstead)
{
   std::string data_home = dir() + "/data-home";
   ASSERT_NO_FATAL_FAILURE(first_run_then_quit({ "HOME=" + home_, "XDG_DATA_HOME=" + data_home }));
   EXPECT_EQ(file_bytes(data_home + "/dunecoil/dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));
   EXPECT_EQ(permissions_of(data_home + "/dunecoil"), 0700u);
   EXPECT_TRUE(fs::is_empty(home_));
}

// As the desktop's menu starts it: the entry's command looked up on PATH, where the installed
// games directory is. What the player already has there is left as it was.
TEST_F(Install, MenuEntryStartsTheGameAndLeavesThePlayersFiles)
{
   std::string entry = file_bytes(PREFIX + "/share/applications/dunecoil.desktop");
   size_t at = entry.find("\nExec=");
   ASSERT_NE(at, std::string::npos);
   std::string command = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
   write_file("bin/menu-entry", "#!/bin/sh\nexec " + command + "\n");
   fs::permissions(path("bin/menu-entry"), fs::perms::owner_all);

   std::string game_dir = home_ + "/.local/share/dunecoil";
   fs::create_directories(game_dir);
   std::ofstream(game_dir + "/dunecoil.opt") << settings_bytes(WINDOWED_640X480X16);
   std::ofstream(game_dir + "/screen.bmp") << "last week's screenshot";
   const char *old_path = getenv("PATH");
   start_program(path("bin/menu-entry"),
                 { "HOME=" + home_,
                   "PATH=" + path("bin") + ":" + PREFIX + "/games:" + (old_path ? old_path : "/usr/bin:/bin") });
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_EQ(file_bytes(game_dir + "/screen.bmp"), "last week's screenshot");
   EXPECT_EQ(file_bytes(game_dir + "/dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));
}

// A replay shows this line at the foot of the screen when it is over.
static bool replay_ended(const Picture &p)
{
   const std::string text = "End of the replay. Any key: back";
   return text_at(p, text, p.width / 2 - text_width(text) / 2, p.height - 12, WHITE_ON_BLACK);
}

// A real game's replay file, and the score it ends with.
static const std::string SMALL_GAME = DUNECOIL_CORPUS_DIR "/../replay_corpus/small_game";
static const long SMALL_GAME_SCORE = 207;

// A double click on a replay file, as a desktop makes it: xdg-open hands the file to the
// desktop's own opener (GIO's, as under GNOME), which knows its type from the installed MIME
// package and its program from the installed desktop entry, both in the player's own data
// directory, and runs the entry's command, found on PATH, on the file. The game plays it.
TEST_F(Install, ADoubleClickOnAReplayFileOpensItInTheGame)
{
   std::string data_home = dir() + "/data-home";
   fs::create_directories(data_home + "/mime/packages");
   fs::create_directories(data_home + "/applications");
   fs::copy_file(PREFIX + "/share/mime/packages/dunecoil.xml", data_home + "/mime/packages/dunecoil.xml");
   fs::copy_file(PREFIX + "/share/applications/dunecoil.desktop",
                 data_home + "/applications/dunecoil.desktop");
   ASSERT_EQ(system(("update-mime-database '" + data_home + "/mime'").c_str()), 0);
   ASSERT_EQ(system(("update-desktop-database '" + data_home + "/applications'").c_str()), 0);
   std::string game_dir = data_home + "/dunecoil";
   fs::create_directories(game_dir);
   fs::permissions(game_dir, fs::perms::owner_all);
   std::ofstream(game_dir + "/dunecoil.opt") << settings_bytes(WINDOWED_640X480X16);
   fs::create_directories(dir() + "/Downloads");
   std::string replay = dir() + "/Downloads/a friend's game.dcreplay";
   fs::copy_file(SMALL_GAME, replay);

   // The entry's command is the launcher on PATH, through a step that keeps its status; the test
   // follows a double click that waits for it, since the opener hands the file on and ends.
   write_file("bin/dunecoil", "#!/bin/sh\n'" + LAUNCHER + "' \"$@\"\necho $? > '" +
                              path("status.new") + "'\nmv '" + path("status.new") + "' '" +
                              path("status") + "'\n");
   write_file("bin/double-click", "#!/bin/sh\nxdg-open \"$1\" || exit 100\n"
                                  "while [ ! -e '" + path("status") + "' ]; do sleep 0.05; done\n"
                                  "exit $(cat '" + path("status") + "')\n");
   fs::permissions(path("bin/dunecoil"), fs::perms::owner_all);
   fs::permissions(path("bin/double-click"), fs::perms::owner_all);
   const char *old_path = getenv("PATH");
   set_arguments({ replay });
   start_program(path("bin/double-click"),
                 { "HOME=" + home_, "XDG_DATA_HOME=" + data_home, "XDG_DATA_DIRS=/usr/share",
                   "XDG_CURRENT_DESKTOP=GNOME",
                   "PATH=" + path("bin") + ":" + (old_path ? old_path : "/usr/bin:/bin") });
   set_arguments({});
   ASSERT_TRUE(wait_window(640, 480)) << game_output();
   long shown = -1;
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      shown = frame_score(p);
      return replay_ended(p);
   }, 30000)) << game_output();
   EXPECT_EQ(shown, SMALL_GAME_SCORE);
   tap("space");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   // The game ran in the player's directory, and opened the replay without keeping anything of it.
   EXPECT_TRUE(fs::exists(game_dir + "/mars.bmp"));
   EXPECT_FALSE(fs::exists(game_dir + "/dunecoil.scores"));
   EXPECT_EQ(file_bytes(replay), file_bytes(SMALL_GAME));
}

struct Unusable {
   const char *what;
   const char *home;        // below the scratch directory; null: HOME unset
   const char *data_home;   // likewise; null: XDG_DATA_HOME unset
   const char *message;     // after "dunecoil: "; DIR stands for the scratch directory
};

// A regular file named "file" stands in the way: even root cannot make a directory below it.
static const Unusable UNUSABLE[] = {
   { "home below a file",      "/file/home", nullptr,          "cannot make the directory DIR/file/home/.local/share/dunecoil: the home directory DIR/file/home does not exist" },
   { "data home below a file", "/home",      "/file/data",     "cannot make the directory DIR/file/data/dunecoil" },
   { "no home at all",         nullptr,      nullptr,          "HOME is not set, so there is no directory to keep the game's files in" },
};

TEST_F(Install, UnusableHomeIsOneClearLineAndNothingWritten)
{
   write_file("file", "in the way");
   const char *real_home = getenv("HOME");
   std::string saved_home = real_home ? real_home : "";
   for (const Unusable &u : UNUSABLE) {
      SCOPED_TRACE(u.what);
      std::string message = std::string("dunecoil: ") + u.message;
      for (size_t at; (at = message.find("DIR")) != std::string::npos;)
         message.replace(at, 3, dir());
      std::vector<std::string> env;
      if (u.home)
         env.push_back(std::string("HOME=") + dir() + u.home);
      else
         unsetenv("HOME");
      if (u.data_home)
         env.push_back(std::string("XDG_DATA_HOME=") + dir() + u.data_home);
      remove_file("xmessage.log");
      std::map<std::string, uintmax_t> scratch = tree_listing(dir());

      start_launcher(env);
      EXPECT_EQ(wait_exit(), 1);
      EXPECT_EQ(game_output(), message + "\n");
      EXPECT_EQ(messages(), std::vector<std::string>{ message });
      // Only the log of this run and the message box's record are new.
      std::map<std::string, uintmax_t> after = tree_listing(dir());
      after.erase("game.log");
      after.erase("xmessage.log");
      scratch.erase("game.log");
      scratch.erase("xmessage.log");
      EXPECT_EQ(after, scratch);
      if (real_home)
         setenv("HOME", saved_home.c_str(), 1);
   }
}

// The licence: the copyright file in Debian's machine-readable form holds the very text of the
// project's LICENSE, for the sources and the generated pictures alike; the metainfo says MIT.
TEST(InstallTree, CopyrightIsTheProjectsMitLicence)
{
   std::string copyright = file_bytes(PREFIX + "/share/doc/dunecoil/copyright");
   const std::string format = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n";
   EXPECT_EQ(copyright.compare(0, format.size(), format), 0);
   EXPECT_NE(copyright.find("\nFiles: *\nCopyright: 2026 The Dunecoil developers\nLicense: Expat\n"),
             std::string::npos);
   EXPECT_NE(copyright.find("\nFiles: data/*\nCopyright: 2026 The Dunecoil developers\nLicense: Expat\n"),
             std::string::npos);

   // The stand-alone licence paragraph, unfolded: one space off each line, "." for a blank one.
   size_t at = copyright.find("\n\nLicense: Expat\n");
   ASSERT_NE(at, std::string::npos);
   std::istringstream lines(copyright.substr(at + 17));
   std::string line, text;
   while (std::getline(lines, line) && !line.empty() && line[0] == ' ')
      text += (line == " ." ? "" : line.substr(1)) + "\n";
   std::string licence = file_bytes(DUNECOIL_DATA_DIR "/../LICENSE");
   size_t permission = licence.find("Permission is hereby granted");
   ASSERT_NE(permission, std::string::npos);
   EXPECT_EQ(text, licence.substr(permission));

   std::string metainfo = file_bytes(PREFIX + "/share/metainfo/org.example.dunecoil.metainfo.xml");
   EXPECT_NE(metainfo.find("<project_license>MIT</project_license>"), std::string::npos);
   EXPECT_NE(metainfo.find("<metadata_license>CC0-1.0</metadata_license>"), std::string::npos);
   EXPECT_NE(metainfo.find("<developer_name>The Dunecoil developers</developer_name>"), std::string::npos);
}

// The text of a gzipped file, through gzip itself.
static std::string gunzipped(const std::string &path)
{
   return command_output("gzip -dc '" + path + "'");
}

// The manual says what the table keeps (ten games for each pace and level of detail) and that a
// saved mode that cannot be set ends as any fatal error does.
TEST(InstallTree, ManualPageSaysWhatTheTableKeepsAndEveryStatus)
{
   std::string manual = gunzipped(PREFIX + "/share/man/man6/dunecoil.6.gz");
   ASSERT_NE(manual.find(".SH EXIT STATUS"), std::string::npos);
   EXPECT_NE(manual.find("ten best games of each pace and level of detail"), std::string::npos);
   EXPECT_NE(manual.find("the ten best of each pace and level of detail"), std::string::npos);
   EXPECT_EQ(manual.find("of each level of detail"), std::string::npos);
   std::string statuses = manual.substr(manual.find(".SH EXIT STATUS"));
   statuses = statuses.substr(0, statuses.find("\n.SH ", 1));
   EXPECT_EQ(statuses.find("\n.B 3\n"), std::string::npos) << statuses;
   EXPECT_NE(statuses.find("for a saved video mode that cannot be set"), std::string::npos) << statuses;
   for (const char *option : { ".BI \\-\\-check= FILE.dcreplay", ".B \\-\\-\n" })
      EXPECT_NE(manual.find(option), std::string::npos) << option;
}

// What a software centre shows: every key of play, the turning keys and Alt+Enter among them,
// and what the game needs of the machine: a keyboard and a pointer, and a screen of 640x480.
TEST(InstallTree, MetainfoListsTheKeysAndWhatTheGameNeeds)
{
   std::string metainfo = file_bytes(PREFIX + "/share/metainfo/org.example.dunecoil.metainfo.xml");
   static const char *const KEYS[] = {
      "<li>Left click on the moon:", "<li>Left or A, Right or D:", "<li>Escape:", "<li>P or Pause:",
      "<li>M:", "<li>F11:", "<li>F12:", "<li>Alt+Enter:", "<li>F1:",
   };
   for (const char *key : KEYS)
      EXPECT_NE(metainfo.find(key), std::string::npos) << key;
   size_t recommends = metainfo.find("<recommends>");
   size_t requires_at = metainfo.find("<requires>");
   ASSERT_NE(recommends, std::string::npos);
   ASSERT_NE(requires_at, std::string::npos);
   std::string wanted = metainfo.substr(recommends, metainfo.find("</recommends>") - recommends);
   std::string needed = metainfo.substr(requires_at, metainfo.find("</requires>") - requires_at);
   EXPECT_NE(wanted.find("<control>keyboard</control>"), std::string::npos) << wanted;
   EXPECT_NE(wanted.find("<control>pointing</control>"), std::string::npos) << wanted;
   EXPECT_NE(needed.find("<display_length compare=\"ge\">480</display_length>"), std::string::npos)
      << needed;
}
