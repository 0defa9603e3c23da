// Settings file: the 28 bytes, short and missing files, out-of-range values, the safe save.
#include <sys/stat.h>

#include <string>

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
   dir.read_file(SETTINGS_TEMP_FILE, &exists);
   EXPECT_FALSE(exists) << "the temporary copy must be renamed away";
}

TEST_F(SettingsFile, RoundTripKeepsEveryFieldInPlace)
{
   settings = { 4, 1, 123456789, GFX_AUTODETECT_WINDOWED, 1920, 1080, 32 };
   settings_save();
   settings = SETTINGS_DEFAULTS;
   settings_load();
   expect_settings(settings, 4, 1, 123456789, GFX_AUTODETECT_WINDOWED, 1920, 1080, 32);
}

TEST_F(SettingsFile, ALeftoverTemporaryFileIsOverwrittenNeverRead)
{
   dir.write_file(SETTINGS_TEMP_FILE, "stale bytes of an earlier crash", 31);
   settings.top_score = 77;
   settings_save();
   settings = SETTINGS_DEFAULTS;
   settings_load();
   EXPECT_EQ(settings.top_score, 77);
   bool exists = true;
   dir.read_file(SETTINGS_TEMP_FILE, &exists);
   EXPECT_FALSE(exists);
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileAsItWas)
{
   dir.write_file(SETTINGS_FILE, EXAMPLE_BYTES, sizeof EXAMPLE_BYTES);
   // A directory in the way of the temporary file makes the save fail
   // before anything of the real file is touched.
   ASSERT_EQ(mkdir(SETTINGS_TEMP_FILE, 0755), 0);
   settings.top_score = 999;
   settings_save();
   rmdir(SETTINGS_TEMP_FILE);
   EXPECT_EQ(dir.read_file(SETTINGS_FILE),
             std::string((const char *)EXAMPLE_BYTES, sizeof EXAMPLE_BYTES));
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
   SanitizeCase{ { 3, 0, 7, -1, 640, 480, 16 },  { 3, 0, 7, 0, 0, 0, 0 } }
));
