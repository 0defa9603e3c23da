// Settings file: the 28 bytes, short and missing files, out-of-range values, the safe save.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/settings.h"
#include "support.h"

// The documented example: defaults with 640x480 at 16 bits, driver 0.
static const unsigned char EXAMPLE_BYTES[SETTINGS_FILE_SIZE] = {
   0x00, 0x00, 0x00, 0x03,   0x00, 0x00, 0x00, 0x00,
   0x00, 0x00, 0x00, 0x00,   0x00, 0x00, 0x00, 0x00,
   0x00, 0x00, 0x02, 0x80,   0x00, 0x00, 0x01, 0xE0,
   0x00, 0x00, 0x00, 0x10
};

// The settings are one global, so they are reset before and after each test; otherwise a test
// would start from what the one before it left. The tests use bare file names, which are looked up
// in the scratch directory.
class SettingsFile : public ::testing::Test {
protected:
   void SetUp() override { settings = SETTINGS_DEFAULTS; }
   void TearDown() override { settings = SETTINGS_DEFAULTS; }
   ScratchDir dir{false};
};

// Takes the values in the order the record holds them. EXPECT rather than ASSERT lets one run show
// every field that is wrong.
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
   // In the file these become 00 00 02 80 (2 * 256 + 128 = 640), 00 00 01 E0 (256 + 224 = 480) and
   // 00 00 00 10, the last three values of EXAMPLE_BYTES.
   settings.gfx_width = 640;
   settings.gfx_height = 480;
   settings.gfx_depth = 16;
   settings_save();

   bool exists = false;
   std::string bytes = dir.read_file(SETTINGS_FILE, &exists);
   ASSERT_TRUE(exists);
   EXPECT_EQ(bytes, std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
   dir.read_file(SETTINGS_TEMP_FILE, &exists);
   EXPECT_FALSE(exists) << "the temporary copy must be renamed away";
}

TEST_F(SettingsFile, RoundTripKeepsEveryFieldInPlace)
{
   // All seven values differ, so two fields exchanged between save and load would show. The top
   // score is 0x075BCD15, four different bytes, which makes a lost byte show as well.
   settings = { 4, 1, 123456789, GFX_AUTODETECT_WINDOWED, 1920, 1080, 32 };
   settings_save();
   // Without this reset the load could do nothing and the check would still pass.
   settings = SETTINGS_DEFAULTS;
   settings_load();
   expect_settings(settings, 4, 1, 123456789, GFX_AUTODETECT_WINDOWED, 1920, 1080, 32);
}

TEST_F(SettingsFile, ALeftoverTemporaryFileIsOverwrittenNeverRead)
{
   dir.write_file(SETTINGS_TEMP_FILE, "stale bytes of an earlier crash", 31);
   // The 77 can come back only from the record just saved, not from the stale text.
   settings.top_score = 77;
   settings_save();
   settings = SETTINGS_DEFAULTS;
   settings_load();
   EXPECT_EQ(settings.top_score, 77);
   bool exists = true;
   dir.read_file(SETTINGS_TEMP_FILE, &exists);
   EXPECT_FALSE(exists);
}

// Files of the directory whose names start with the settings file's.
static std::vector<std::string> settings_names(const std::string &dir)
{
   std::vector<std::string> names;
   DIR *d = opendir(dir.c_str());
   if (!d)
      return names;
   // rfind with position 0 matches only at the start of the name, so this is a prefix test. It
   // also finds leftover copies whose names add something to the settings file's.
   while (struct dirent *entry = readdir(d))
      if (std::string(entry->d_name).rfind(SETTINGS_FILE, 0) == 0)
         names.push_back(entry->d_name);
   closedir(d);
   return names;
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAsItWasAndNoTemporaryOne)
{
   dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
   // A file size limit of 0 makes every write fail, as a full disk would,
   // even for root.
   struct rlimit old_limit;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
   // Only the soft limit drops to 0. The hard limit stays, so the process may raise the soft one
   // again without privileges.
   struct rlimit none = { 0, old_limit.rlim_max };
   // A write past the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
   // the write fail with an error that the save can handle.
   void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
   settings.top_score = 999;
   settings_save();
   // The limit holds for the whole process, so it is lifted before the checks, whose reports may
   // themselves go to a file.
   setrlimit(RLIMIT_FSIZE, &old_limit);
   signal(SIGXFSZ, old_handler);
   EXPECT_EQ(dir.read_file(SETTINGS_FILE),
             std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
   EXPECT_EQ(settings_names(dir.path()), std::vector<std::string>{ SETTINGS_FILE });
}

// What an earlier run, a crash or a hostile user may have left under the
// temporary file's name; none of it may stop the save or be followed.
enum Planted { PLANTED_LONGER_FILE, PLANTED_SYMLINK, PLANTED_DANGLING_SYMLINK,
               PLANTED_EMPTY_DIR, PLANTED_FULL_DIR, PLANTED_FIFO };

// Takes the scratch directory and the resets from SettingsFile and adds the planted kind as the
// parameter.
class SettingsPlantedTemp : public SettingsFile,
                            public ::testing::WithParamInterface<Planted> {};

TEST_P(SettingsPlantedTemp, SaveWritesExactlyTheBytesAndTouchesNothingElse)
{
   const std::string victim = "victim";
   const std::string victim_bytes = "a file the player cares about";
   // Written in every case, though only PLANTED_SYMLINK points at it; a save that followed the
   // link would change these bytes.
   dir.write_file(victim.c_str(), victim_bytes.data(), victim_bytes.size());
   switch (GetParam()) {
   case PLANTED_LONGER_FILE:
      // 100 bytes are more than the 28 of a record, so reusing this file without cutting it would
      // leave a tail of 72 bytes.
      dir.write_file(SETTINGS_TEMP_FILE, std::string(100, 'x').data(), 100);
      break;
   case PLANTED_SYMLINK:
      ASSERT_EQ(symlink(victim.c_str(), SETTINGS_TEMP_FILE), 0);
      break;
   case PLANTED_DANGLING_SYMLINK:
      // Opening a dangling link to create a file would make its target, so the target's absence is
      // checked at the end.
      ASSERT_EQ(symlink("made-by-the-save", SETTINGS_TEMP_FILE), 0);
      break;
   case PLANTED_EMPTY_DIR:
      ASSERT_EQ(mkdir(SETTINGS_TEMP_FILE, 0755), 0);
      break;
   case PLANTED_FULL_DIR:
      ASSERT_EQ(mkdir(SETTINGS_TEMP_FILE, 0755), 0);
      // With a file inside, rmdir fails and the name stays taken; the save must still get its
      // bytes into the settings file.
      dir.write_file(SETTINGS_TEMP_FILE "/inside", "x", 1);
      break;
   case PLANTED_FIFO:
      // A plain open of a FIFO for writing waits for a reader, and here none ever comes.
      ASSERT_EQ(mkfifo(SETTINGS_TEMP_FILE, 0644), 0);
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
   // Only a directory that cannot be removed stays; no copy is left over.
   std::vector<std::string> left = settings_names(dir.path());
   // The full directory is counted beside the settings file, which gives 2; in the other cases the
   // settings file must stand alone.
   size_t expected = GetParam() == PLANTED_FULL_DIR ? 2 : 1;
   EXPECT_EQ(left.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(Planted, SettingsPlantedTemp, ::testing::Values(
   PLANTED_LONGER_FILE, PLANTED_SYMLINK, PLANTED_DANGLING_SYMLINK,
   PLANTED_EMPTY_DIR, PLANTED_FULL_DIR, PLANTED_FIFO));

TEST_F(SettingsFile, SaveKeepsTheOldFilesPermissionBits)
{
   for (mode_t mode : { 0600, 0640, 0604, 0666 }) {
      dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
      // chmod sets the bits exactly, whereas those of a newly made file pass through the umask:
      // 0666 under 022 would come out as 0644.
      ASSERT_EQ(chmod(SETTINGS_FILE, mode), 0);
      settings_save();
      struct stat st;
      ASSERT_EQ(stat(SETTINGS_FILE, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
   }
}

TEST_F(SettingsFile, ANewFileIsReadableByEveryone)
{
   // A fixed umask makes the result independent of the environment: 0666 without the bits of 022
   // is 0644. The old mask returns right after the save.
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
   // The name must be free before the next kind is made under it. That the removal succeeds also
   // shows that the load left the object in place.
   ASSERT_EQ(unlink(SETTINGS_FILE), 0);

   ASSERT_EQ(mkdir(SETTINGS_FILE, 0755), 0);
   settings_load();
   expect_settings(settings, 3, 0, 0, GFX_AUTODETECT, 0, 0, 0);
   ASSERT_EQ(rmdir(SETTINGS_FILE), 0);

   // The link itself is harmless to read, but it leads to a character device, which is no regular
   // file either.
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
   // These 18 bytes are four whole values and half a width; 0x1388 is 5000. The half width is not
   // used, and the mode ends up as 0, 0, 0.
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
   // A copy, because the parameter is const and settings_sanitize changes its argument in place.
   // Level of detail, style and top score fall back one by one, but the mode stands or falls as a
   // whole: 640x480 at depth 8 becomes 0, 0, 0. A side of 16384 is kept and 16385 is not.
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
