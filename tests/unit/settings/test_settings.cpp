// Settings file: the 28 bytes, short and missing files, out-of-range values, the safe save and the merge of two copies' scores.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "support.h"

// The documented example: defaults with 640x480 at 16 bits, driver 0.
static const unsigned char EXAMPLE_BYTES[SETTINGS_FILE_SIZE] = {
   0x00, 0x00, 0x00, 0x03,   0x00, 0x00, 0x00, 0x00,
   0x00, 0x00, 0x00, 0x00,   0x00, 0x00, 0x00, 0x00,
   0x00, 0x00, 0x02, 0x80,   0x00, 0x00, 0x01, 0xE0,
   0x00, 0x00, 0x00, 0x10
};

// Files of the directory whose names start with the settings file's.
static std::vector<std::string> settings_names(const std::string &dir)
{
   std::vector<std::string> names;
   DIR *d = opendir(dir.c_str());
   if (!d)
      return names;
   while (struct dirent *entry = readdir(d))
      if (std::string(entry->d_name).rfind(SETTINGS_FILE, 0) == 0)
         names.push_back(entry->d_name);
   closedir(d);
   return names;
}

class SettingsFile : public ::testing::Test {
protected:
   void SetUp() override { settings = SETTINGS_DEFAULTS; }
   void TearDown() override { settings = SETTINGS_DEFAULTS; }
   ScratchDir dir{false};
};

static void expect_settings(const Settings &s, int lod, int style, int top,
                            int card, int w, int h, int depth)
{
   EXPECT_EQ(s.lod, lod);
   EXPECT_EQ(s.snake_style, style);
   EXPECT_EQ(s.top_score, top);
   EXPECT_EQ(s.gfx_card, card);
   EXPECT_EQ(s.gfx_width, w);
   EXPECT_EQ(s.gfx_height, h);
   EXPECT_EQ(s.gfx_depth, depth);
}

TEST_F(SettingsFile, MissingFileKeepsTheDefaults)
{
   settings_load();
   expect_settings(settings, 3, 0, 0, GFX_AUTODETECT, 0, 0, 0);
}

TEST_F(SettingsFile, SaveWritesTheExactBigEndianBytes)
{
   settings.gfx_width = 640;
   settings.gfx_height = 480;
   settings.gfx_depth = 16;
   settings_save();

   bool exists = false;
   std::string bytes = dir.read_file(SETTINGS_FILE, &exists);
   ASSERT_TRUE(exists);
   EXPECT_EQ(bytes, std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
   EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE })
      << "the temporary copy must be renamed away";
}

TEST_F(SettingsFile, RoundTripKeepsEveryFieldInPlace)
{
   settings = { 4, 1, 123456789, GFX_AUTODETECT_WINDOWED, 1920, 1080, 32 };
   settings_save();
   settings = SETTINGS_DEFAULTS;
   settings_load();
   expect_settings(settings, 4, 1, 123456789, GFX_AUTODETECT_WINDOWED, 1920, 1080, 32);
}

// The name a save's temporary copy may have had when a crash cut it short.
#define STALE_TEMP_FILE SETTINGS_FILE ".tmp.saving-Ab12Cd"

TEST_F(SettingsFile, ALeftoverTemporaryFileIsRemovedNeverRead)
{
   dir.write_file(STALE_TEMP_FILE, "stale bytes of an earlier crash", 31);
   // Left by a crash an hour ago.
   struct timeval hour_ago[2] = { { time(NULL) - 3600, 0 }, { time(NULL) - 3600, 0 } };
   ASSERT_EQ(utimes(STALE_TEMP_FILE, hour_ago), 0);
   settings.top_score = 77;
   settings_save();
   settings = SETTINGS_DEFAULTS;
   settings_load();
   EXPECT_EQ(settings.top_score, 77);
   EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE });
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAsItWasAndNoTemporaryOne)
{
   dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
   // A file size limit of 0 makes every write fail, as a full disk would,
   // even for root.
   struct rlimit old_limit;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
   struct rlimit none = { 0, old_limit.rlim_max };
   void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
   settings.top_score = 999;
   int error = settings_save();
   setrlimit(RLIMIT_FSIZE, &old_limit);
   signal(SIGXFSZ, old_handler);
   EXPECT_EQ(error, EFBIG);
   EXPECT_EQ(dir.read_file(SETTINGS_FILE),
             std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
   EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE });
}

// A settings file there that this player cannot read may hold a better
// top score than any it knows: the save says so and leaves it.
TEST_F(SettingsFile, AFileThatCannotBeReadIsNeverReplaced)
{
   dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
   ASSERT_EQ(chmod(SETTINGS_FILE, 0), 0);
   std::string err;
   int result = test_as_player([] {
      settings.top_score = 999;
      return settings_save() == EACCES ? 0 : 1;
   }, &err);
   EXPECT_EQ(result, 0);
   EXPECT_EQ(err, SETTINGS_SAVE_FAILED "Permission denied\n");
   EXPECT_EQ(dir.read_file(SETTINGS_FILE),
             std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
   EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE });
}

TEST_F(SettingsFile, ASaveOverAFullDirectoryFailsAndSaysWhy)
{
   // Nothing can replace a directory that holds a file, not even root.
   ASSERT_EQ(mkdir(SETTINGS_FILE, 0755), 0);
   dir.write_file(SETTINGS_FILE "/kept", "x", 1);
   ::testing::internal::CaptureStderr();
   int error = settings_save();
   std::string told = ::testing::internal::GetCapturedStderr();
   EXPECT_EQ(error, EISDIR);
   EXPECT_EQ(told, std::string(SETTINGS_SAVE_FAILED) + strerror(EISDIR) + "\n");
   EXPECT_EQ(dir.read_file(SETTINGS_FILE "/kept"), "x");
   EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE });
}

TEST_F(SettingsFile, ASaveThatWorksSaysNothing)
{
   ::testing::internal::CaptureStderr();
   EXPECT_EQ(settings_save(), 0);
   EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The top score on disk when a copy of the game saves, the one it holds,
// and the one that must be kept.
struct MergeCase {
   const char *what;
   int on_disk;        // -1: the file is missing
   int held;
   int kept;
};

static const MergeCase MERGE_CASES[] = {
   /* what                          on_disk  held  kept */
   { "the other copy did better",   146,     90,   146 },
   { "this copy did better",        90,      146,  146 },
   { "the same score",              146,     146,  146 },
   { "no file yet",                 -1,      33,   33  },
   { "nothing scored here",         500,     0,    500 },
   { "a damaged negative score",    -7,      12,   12  },
};

class SettingsMerge : public SettingsFile, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(SettingsMerge, TheHigherTopScoreWinsAndTheRestIsThisCopys)
{
   const MergeCase &c = GetParam();
   if (c.on_disk != -1) {
      Settings other = { 2, 0, c.on_disk, GFX_AUTODETECT_WINDOWED, 800, 600, 32 };
      Settings mine = settings;
      settings = other;
      ASSERT_EQ(settings_save(), 0);
      settings = mine;
      if (c.on_disk < 0) {
         // Written by hand: no save writes a negative score.
         unsigned char bytes[SETTINGS_FILE_SIZE] = { 0 };
         bytes[8] = bytes[9] = bytes[10] = 0xff;
         bytes[11] = (unsigned char)c.on_disk;
         dir.write_file(SETTINGS_FILE, bytes, sizeof bytes);
      }
   }
   settings = { 4, 1, c.held, GFX_AUTODETECT_WINDOWED, 640, 480, 16 };
   ASSERT_EQ(settings_save(), 0);
   EXPECT_EQ(settings.top_score, c.kept) << "the game shows the kept score from now on";
   settings = SETTINGS_DEFAULTS;
   settings_load();
   expect_settings(settings, 4, 1, c.kept, GFX_AUTODETECT_WINDOWED, 640, 480, 16);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsMerge, ::testing::ValuesIn(MERGE_CASES));

TEST_F(SettingsFile, WhatIsNoSettingsFileGivesNoScoreToMerge)
{
   const char *SHORT_FILE = "\0\0\0\4\0\0\0\1\0\0";
   for (int kind = 0; kind < 2; kind++) {
      if (kind == 0)
         ASSERT_EQ(mkfifo(SETTINGS_FILE, 0644), 0);
      else
         dir.write_file(SETTINGS_FILE, SHORT_FILE, 10);
      settings.top_score = 21;
      alarm(20);
      EXPECT_EQ(settings_save(), 0) << kind;
      alarm(0);
      settings = SETTINGS_DEFAULTS;
      settings_load();
      EXPECT_EQ(settings.top_score, 21) << kind;
      ASSERT_EQ(unlink(SETTINGS_FILE), 0);
   }
}

TEST_F(SettingsFile, ASaveWaitsForAnotherCopysSaveToEnd)
{
   // Another copy in the middle of its save holds the directory's lock.
   int held = open(".", O_RDONLY | O_DIRECTORY);
   ASSERT_GE(held, 0);
   ASSERT_EQ(flock(held, LOCK_EX), 0);
   const int HOLD_MS = 300;
   std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(HOLD_MS));
      // What the other copy wrote just before it let go.
      Settings theirs = { 3, 0, 5000, GFX_AUTODETECT_WINDOWED, 640, 480, 16 };
      unsigned char bytes[SETTINGS_FILE_SIZE];
      for (int i = 0; i < 7; i++) {
         uint32_t v = (uint32_t)(&theirs.lod)[i];
         for (int k = 0; k < 4; k++)
            bytes[4 * i + k] = (unsigned char)(v >> (24 - 8 * k));
      }
      dir.write_file(SETTINGS_FILE, bytes, sizeof bytes);
      close(held);
   });
   auto from = std::chrono::steady_clock::now();
   settings.top_score = 40;
   EXPECT_EQ(settings_save(), 0);
   double waited_ms = std::chrono::duration<double, std::milli>(
      std::chrono::steady_clock::now() - from).count();
   other.join();
   EXPECT_GE(waited_ms, HOLD_MS * 0.9);
   settings = SETTINGS_DEFAULTS;
   settings_load();
   EXPECT_EQ(settings.top_score, 5000);
}

TEST_F(SettingsFile, TwoCopiesSavingAtOnceKeepTheHigherScore)
{
   const int ROUNDS = 40;
   for (int round = 0; round < ROUNDS; round++) {
      ASSERT_EQ(unlink(SETTINGS_FILE) == 0 || errno == ENOENT, true);
      int go[2];
      ASSERT_EQ(pipe(go), 0);
      pid_t copies[2];
      // The higher score comes first in one half of the rounds and last
      // in the other.
      const int scores[2] = { round % 2 ? 700 : 300, round % 2 ? 300 : 700 };
      for (int i = 0; i < 2; i++) {
         copies[i] = fork();
         ASSERT_GE(copies[i], 0);
         if (copies[i] == 0) {
            close(go[1]);
            char byte;
            settings.top_score = scores[i];
            // Both wait for the same moment, then save.
            _exit(read(go[0], &byte, 1) == 0 && settings_save() == 0 ? 0 : 1);
         }
      }
      close(go[0]);
      close(go[1]);
      for (pid_t copy : copies) {
         int status;
         ASSERT_EQ(waitpid(copy, &status, 0), copy);
         ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      settings = SETTINGS_DEFAULTS;
      settings_load();
      ASSERT_EQ(settings.top_score, 700) << "round " << round;
      EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE });
   }
}

// What an earlier run, a crash or a hostile user may have left under a
// temporary copy's name; none of it may stop the save or be followed, and
// only a plain stale copy is removed.
enum Planted { PLANTED_LONGER_FILE, PLANTED_SYMLINK, PLANTED_DANGLING_SYMLINK,
               PLANTED_EMPTY_DIR, PLANTED_FULL_DIR, PLANTED_FIFO };

class SettingsPlantedTemp : public SettingsFile,
                            public ::testing::WithParamInterface<Planted> {};

TEST_P(SettingsPlantedTemp, SaveWritesExactlyTheBytesAndTouchesNothingElse)
{
   const std::string victim = "victim";
   const std::string victim_bytes = "a file the player cares about";
   dir.write_file(victim.c_str(), victim_bytes.data(), victim_bytes.size());
   switch (GetParam()) {
   case PLANTED_LONGER_FILE: {
      dir.write_file(STALE_TEMP_FILE, std::string(100, 'x').data(), 100);
      // Left by a crash an hour ago.
      struct timeval hour_ago[2] = { { time(NULL) - 3600, 0 }, { time(NULL) - 3600, 0 } };
      ASSERT_EQ(utimes(STALE_TEMP_FILE, hour_ago), 0);
      break;
   }
   case PLANTED_SYMLINK:
      ASSERT_EQ(symlink(victim.c_str(), STALE_TEMP_FILE), 0);
      break;
   case PLANTED_DANGLING_SYMLINK:
      ASSERT_EQ(symlink("made-by-the-save", STALE_TEMP_FILE), 0);
      break;
   case PLANTED_EMPTY_DIR:
      ASSERT_EQ(mkdir(STALE_TEMP_FILE, 0755), 0);
      break;
   case PLANTED_FULL_DIR:
      ASSERT_EQ(mkdir(STALE_TEMP_FILE, 0755), 0);
      dir.write_file(STALE_TEMP_FILE "/inside", "x", 1);
      break;
   case PLANTED_FIFO:
      ASSERT_EQ(mkfifo(STALE_TEMP_FILE, 0644), 0);
      break;
   }
   settings.gfx_width = 640;
   settings.gfx_height = 480;
   settings.gfx_depth = 16;
   settings_save();

   EXPECT_EQ(dir.read_file(SETTINGS_FILE),
             std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
   EXPECT_EQ(dir.read_file(victim.c_str()), victim_bytes);
   bool made = true;
   dir.read_file("made-by-the-save", &made);
   EXPECT_FALSE(made);
   // What is no plain file stays where it was; no copy is left over.
   std::vector<std::string> left = settings_names(dir.path());
   size_t expected = GetParam() == PLANTED_LONGER_FILE ? 1 : 2;
   EXPECT_EQ(left.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Planted, SettingsPlantedTemp, ::testing::Values(
   PLANTED_LONGER_FILE, PLANTED_SYMLINK, PLANTED_DANGLING_SYMLINK,
   PLANTED_EMPTY_DIR, PLANTED_FULL_DIR, PLANTED_FIFO));

TEST_F(SettingsFile, SaveKeepsTheOldFilesPermissionBits)
{
   for (mode_t mode : { 0600, 0640, 0604, 0666 }) {
      dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
      ASSERT_EQ(chmod(SETTINGS_FILE, mode), 0);
      settings_save();
      struct stat st;
      ASSERT_EQ(stat(SETTINGS_FILE, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
   }
}

TEST_F(SettingsFile, SaveDropsTheSetIdAndStickyBits)
{
   const struct { mode_t old_mode, saved_mode; } MODES[] = {
      { 04755, 0755 }, { 02644, 0644 }, { 06600, 0600 }, { 01666, 0666 },
   };
   for (const auto &m : MODES) {
      dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
      ASSERT_EQ(chmod(SETTINGS_FILE, m.old_mode), 0);
      ASSERT_EQ(settings_save(), 0);
      struct stat st;
      ASSERT_EQ(stat(SETTINGS_FILE, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, m.saved_mode) << std::oct << m.old_mode;
   }
}

TEST_F(SettingsFile, ANewFileIsReadableByEveryone)
{
   mode_t mask = umask(022);
   settings_save();
   umask(mask);
   struct stat st;
   ASSERT_EQ(stat(SETTINGS_FILE, &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(SettingsFile, WhatIsNoRegularFileCountsAsMissingAndDoesNotBlock)
{
   // Should the load wait on the FIFO, the alarm ends the test run.
   ASSERT_EQ(mkfifo(SETTINGS_FILE, 0644), 0);
   alarm(20);
   settings_load();
   alarm(0);
   expect_settings(settings, 3, 0, 0, GFX_AUTODETECT, 0, 0, 0);
   ASSERT_EQ(unlink(SETTINGS_FILE), 0);

   ASSERT_EQ(mkdir(SETTINGS_FILE, 0755), 0);
   settings_load();
   expect_settings(settings, 3, 0, 0, GFX_AUTODETECT, 0, 0, 0);
   ASSERT_EQ(rmdir(SETTINGS_FILE), 0);

   ASSERT_EQ(symlink("/dev/zero", SETTINGS_FILE), 0);
   settings_load();
   expect_settings(settings, 3, 0, 0, GFX_AUTODETECT, 0, 0, 0);
}

TEST_F(SettingsFile, AShortFileKeepsWhatItHoldsAndTheRestIsNotAChosenMode)
{
   // lod 4, style 1, top score 5000, driver 2, then the file ends: width,
   // height and depth read as -1, which names no mode.
   const unsigned char bytes[] = {
      0, 0, 0, 4,   0, 0, 0, 1,   0, 0, 0x13, 0x88,   0, 0, 0, 2,   0, 0
   };
   dir.write_file(SETTINGS_FILE, bytes, sizeof bytes);
   settings_load();
   expect_settings(settings, 4, 1, 5000, GFX_AUTODETECT_WINDOWED, 0, 0, 0);
}

TEST_F(SettingsFile, AnEmptyFileGivesDefaultsAndTheModeDialog)
{
   dir.write_file(SETTINGS_FILE, "", 0);
   settings_load();
   // All seven read as -1: the driver -1 is text mode, turned back into
   // autodetection; every other value falls back.
   expect_settings(settings, 3, 0, 0, GFX_AUTODETECT, 0, 0, 0);
}

struct SanitizeCase {
   Settings in;
   Settings out;
};

class SettingsSanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SettingsSanitize, BringsValuesIntoRange)
{
   Settings s = GetParam().in;
   const Settings &want = GetParam().out;
   settings_sanitize(&s);
   expect_settings(s, want.lod, want.snake_style, want.top_score, want.gfx_card,
                   want.gfx_width, want.gfx_height, want.gfx_depth);
}

// Columns: lod, style, top, card, width, height, depth.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsSanitize, ::testing::Values(
   SanitizeCase{ { 2, 1, 10, 2, 800, 600, 24 },  { 2, 1, 10, 2, 800, 600, 24 } },
   SanitizeCase{ { 4, 0, 0, 0, 640, 480, 15 },   { 4, 0, 0, 0, 640, 480, 15 } },
   SanitizeCase{ { 1, 2, -5, 2, 640, 480, 32 },  { 3, 0, 0, 2, 640, 480, 32 } },
   SanitizeCase{ { 5, -1, 7, 2, 640, 480, 16 },  { 3, 0, 7, 2, 640, 480, 16 } },
   SanitizeCase{ { 3, 0, 7, 2, 0, 480, 16 },     { 3, 0, 7, 2, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, 2, 640, -1, 16 },    { 3, 0, 7, 2, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, 2, 640, 480, 8 },    { 3, 0, 7, 2, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, 2, 640, 480, 0 },    { 3, 0, 7, 2, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, -1, 640, 480, 16 },  { 3, 0, 7, 0, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, 2, 16384, 16384, 32 }, { 3, 0, 7, 2, 16384, 16384, 32 } },
   SanitizeCase{ { 3, 0, 7, 2, 16385, 480, 32 }, { 3, 0, 7, 2, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, 2, 640, 16385, 32 }, { 3, 0, 7, 2, 0, 0, 0 } },
   SanitizeCase{ { 3, 0, 7, 2, 100000, 100000, 16 }, { 3, 0, 7, 2, 0, 0, 0 } }
));
