// The second settings file: keys kept across a save, damaged and planted files, the library's own config left alone.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "files/config.h"
#include "support.h"

// Checks what the config functions do with a settings file across load, change and save, including
// files that are damaged, oversized or not regular files. A typical test puts a file in a scratch
// directory, calls config_load(), reads keys with a fallback that would give away a missing value,
// then saves and compares the file byte for byte. The loaded keys are held behind the config
// calls, not in the fixture, so a test loads before it reads. DamagedConfig runs the same fixture
// and helpers over a table of bad inputs.
class ConfigFile : public ::testing::Test {
protected:
   ScratchDir dir{false};

   void write(const std::string &text) const
   {
      dir.write_file(CONFIG_FILE, text.data(), text.size());
   }

   // Sets both keys, saves, and reads the file back as the next run will.
   void save_and_reload(int frames, int mute) const
   {
      // Both values are set before the save, so the file holds them whatever was loaded. An ASSERT
      // here returns from this helper only, which is why callers wrap it in
      // ASSERT_NO_FATAL_FAILURE.
      config_set_int(CONFIG_FRAMES, frames);
      config_set_int(CONFIG_MUTE, mute);
      ASSERT_EQ(config_save(), 0);
      struct stat st;
      // lstat() does not follow links, so a save that left a symlink in place fails the regular
      // file check.
      ASSERT_EQ(lstat(CONFIG_FILE, &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      config_load();
   }
};

TEST_F(ConfigFile, MissingFileGivesTheFallbacksAndASaveMakesIt)
{
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 7), 7);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, -3), -3);
   ASSERT_NO_FATAL_FAILURE(save_and_reload(1, 1));
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[dunecoil]\nframes = 1\nmute = 1\n");
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}

TEST_F(ConfigFile, EveryOtherKeyIsWrittenBackWithItsValue)
{
   write("top = level\n"
         "# a comment\n"
         "[sound]\n"
         "digi_card = 0\n"
         "\n"
         "[dunecoil]\n"
         "future_key = some text # not a comment here\n"
         "mute = 1\n"
         "[graphics]\n"
         "vsync=yes\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   config_set_int(CONFIG_MUTE, 0);
   config_set_int(CONFIG_FRAMES, 1);
   ASSERT_EQ(config_save(), 0);
   // The comment line is dropped, "vsync=yes" gains spaces and sections are parted by a blank
   // line. A # inside a value stays part of it. mute changes where it stood, while frames, new to
   // the section, goes after its last key.
   EXPECT_EQ(dir.read_file(CONFIG_FILE),
             "top = level\n"
             "\n"
             "[sound]\n"
             "digi_card = 0\n"
             "\n"
             "[dunecoil]\n"
             "future_key = some text # not a comment here\n"
             "mute = 0\n"
             "frames = 1\n"
             "\n"
             "[graphics]\n"
             "vsync = yes\n");
   // And what was written reads back the same, so it lasts any number
   // of runs.
   std::string first = dir.read_file(CONFIG_FILE);
   config_load();
   // Nothing is set between this load and save, so the same bytes must come out.
   ASSERT_EQ(config_save(), 0);
   EXPECT_EQ(dir.read_file(CONFIG_FILE), first);
}

TEST_F(ConfigFile, SectionsAndKeysMatchWithoutRegardToCase)
{
   // The two section headings count as one section and frames appears twice in it. The first
   // value, 1, wins over the later 0, and the save folds both parts under the first heading's
   // spelling.
   write("[DuneCoil]\nFRAMES = 1\n[dunecoil]\nframes = 0\nMute = 1\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   config_set_int(CONFIG_FRAMES, 0);
   ASSERT_EQ(config_save(), 0);
   // One key per name, changed where it stood.
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[DuneCoil]\nFRAMES = 0\nMute = 1\n");
}

TEST_F(ConfigFile, TheLibrarysOwnConfigIsLeftAsItWas)
{
   static const char LIBRARY[] = "[system]\nkept = yes\n";
   // The size leaves out the terminating NUL. The library's config gets a [system] section that
   // the settings file also has, so a load that leaked into it would turn kept into "no".
   set_config_data(LIBRARY, sizeof LIBRARY - 1);
   write("[system]\nkept = no\nother = 1\n[dunecoil]\nmute = 1\n");
   config_load();
   EXPECT_STREQ(get_config_string("system", "kept", "gone"), "yes");
   EXPECT_STREQ(get_config_string("system", "other", "absent"), "absent");
   EXPECT_STREQ(get_config_string(CONFIG_SECTION, CONFIG_MUTE, "absent"), "absent");
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}

// Values the game never writes: each reads as not set.
TEST_F(ConfigFile, OnlyAPlainDecimalNumberIsAValue)
{
   // 99 is the fallback, so it marks a refused value. A sign is accepted, but hex, trailing
   // characters and an empty value are not. 2147483648 and -2147483649 lie one step outside a
   // 32-bit int and must be refused, not clamped or wrapped.
   const struct { const char *text; int expected; } CASES[] = {
      { "1",             1   },
      { "-12",           -12 },
      { "+4",            4   },
      { "0x1",           99  },
      { "010x",          99  },
      { "1 2",           99  },
      { "one",           99  },
      { "",              99  },
      { "2147483648",    99  },
      { "-2147483649",   99  },
      { "99999999999999999999", 99 },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.text);
      write(std::string("[dunecoil]\nframes = ") + c.text + "\n");
      // Each load has to forget the one before: a 4 left over from "+4" would fail the "0x1" case
      // that follows.
      config_load();
      EXPECT_EQ(config_get_int(CONFIG_FRAMES, 99), c.expected);
   }
}

TEST_F(ConfigFile, TextInUtf8IsPlainText)
{
   // Holds valid sequences of two, three and four bytes, so bytes above 0x7f alone don't condemn a
   // file.
   write("# r\xc3\xa9glages \xe2\x80\x94 \xf0\x9f\x90\x8d\n[dunecoil]\nmute = 1\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}

enum Damage { BYTES, AS_FIFO, AS_DIRECTORY, LINK_TO_DEVICE, LINK_TO_DIRECTORY, DANGLING_LINK,
              LINK_TO_CRAFTED };

struct DamagedCase {
   const char *name;
   Damage damage;
   // Used only by BYTES and LINK_TO_CRAFTED; the other kinds leave it empty.
   std::string bytes;
};

// Named in the test's output by its case alone.
static void PrintTo(const DamagedCase &c, std::ostream *out)
{
   *out << c.name;
}

static const std::string GOOD = "[dunecoil]\nframes = 1\nmute = 1\n";

// GOOD is 31 bytes, so size must be at least 32 or the unsigned subtraction wraps. For 40 it adds
// eight # and a newline, a comment line that leaves the keys valid, so only the length can matter.
static std::string padded_to(size_t size)
{
   std::string text = GOOD;
   text += std::string(size - text.size() - 1, '#') + "\n";
   return text;
}

class DamagedConfig : public ConfigFile, public ::testing::WithParamInterface<DamagedCase> {
protected:
   void plant(const DamagedCase &c) const
   {
      switch (c.damage) {
      case BYTES:             write(c.bytes); break;
      case AS_FIFO:           ASSERT_EQ(mkfifo(CONFIG_FILE, 0644), 0); break;
      case AS_DIRECTORY:      ASSERT_EQ(mkdir(CONFIG_FILE, 0755), 0); break;
      // Reading /dev/zero never reaches an end, so a load that read until end of file would not
      // return.
      case LINK_TO_DEVICE:    ASSERT_EQ(symlink("/dev/zero", CONFIG_FILE), 0); break;
      case LINK_TO_DIRECTORY: ASSERT_EQ(symlink(".", CONFIG_FILE), 0); break;
      case DANGLING_LINK:     ASSERT_EQ(symlink("elsewhere", CONFIG_FILE), 0); break;
      case LINK_TO_CRAFTED:
         dir.write_file("crafted", c.bytes.data(), c.bytes.size());
         ASSERT_EQ(symlink("crafted", CONFIG_FILE), 0);
         break;
      }
   }
};

TEST_P(DamagedConfig, GivesTheDefaultsAndACleanSave)
{
   const DamagedCase &c = GetParam();
   ASSERT_NO_FATAL_FAILURE(plant(c));
   // Should the load wait on the FIFO, the alarm ends the test run.
   alarm(20);
   config_load();
   alarm(0);
   // 5 and 6 match no value in the planted files. Several cases hold good keys ahead of the bad
   // byte, so one fault must discard the whole file, not just the rest of it.
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 5), 5);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 6), 6);
   if (c.damage == AS_DIRECTORY) {
      // A directory cannot be replaced by a file: the save fails and says so.
      EXPECT_NE(config_save(), 0);
      return;
   }
   ASSERT_NO_FATAL_FAILURE(save_and_reload(1, 0));
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[dunecoil]\nframes = 1\nmute = 0\n");
   if (c.damage == LINK_TO_CRAFTED) {
      // The save must replace the link itself and leave its target's bytes alone.
      EXPECT_EQ(dir.read_file("crafted"), c.bytes);
   }
}

// The UTF-8 cases each break one rule: e2 opens a three-byte sequence that ends after two, 0x41 is
// no continuation byte, and c0 af is an overlong form of "/". The names become part of the test
// names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedConfig, ::testing::Values(
   DamagedCase{ "NulByte",           BYTES, std::string("[dunecoil]\nframes = 1\0\nmute = 1\n", 30) },
   DamagedCase{ "ControlByte",       BYTES, "[dunecoil]\nframes = 1\x1b\nmute = 1\n" },
   DamagedCase{ "LoneHighByte",      BYTES, "[dunecoil]\nframes = 1\nmute = 1\xff\n" },
   DamagedCase{ "CutSequenceAtEnd",  BYTES, GOOD + "#\xe2\x80" },
   DamagedCase{ "BadContinuation",   BYTES, GOOD + "#\xe2\x41\x41\n" },
   DamagedCase{ "OverlongLead",      BYTES, GOOD + "#\xc0\xaf\n" },
   DamagedCase{ "OneByteTooLarge",   BYTES, padded_to(CONFIG_MAX_BYTES + 1) },
   DamagedCase{ "Fifo",              AS_FIFO, "" },
   DamagedCase{ "Directory",         AS_DIRECTORY, "" },
   DamagedCase{ "LinkToDevice",      LINK_TO_DEVICE, "" },
   DamagedCase{ "LinkToDirectory",   LINK_TO_DIRECTORY, "" },
   DamagedCase{ "DanglingLink",      DANGLING_LINK, "" },
   DamagedCase{ "LinkToCraftedFile", LINK_TO_CRAFTED, GOOD + "\x01\n" }),
   [](const ::testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

TEST_F(ConfigFile, AFileAtTheBoundIsStillRead)
{
   // With the OneByteTooLarge case this pins the limit from both sides: exactly CONFIG_MAX_BYTES
   // loads, one more does not.
   write(padded_to(CONFIG_MAX_BYTES));
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
}

TEST_F(ConfigFile, ALinkToAGoodFileIsReadAndReplacedNotWrittenThrough)
{
   dir.write_file("elsewhere.cfg", GOOD.data(), GOOD.size());
   ASSERT_EQ(symlink("elsewhere.cfg", CONFIG_FILE), 0);
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   ASSERT_NO_FATAL_FAILURE(save_and_reload(0, 0));
   EXPECT_EQ(dir.read_file("elsewhere.cfg"), GOOD);
   // The fallback is 1 here, so a 0 can only come from the reloaded file.
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 1), 0);
}

TEST_F(ConfigFile, TextKeysOfAnySectionMakeTheRoundTrip)
{
   write("[keys]\nturn_left = LEFT\n[dunecoil]\nmute = 1\n");
   config_load();
   EXPECT_STREQ(config_get_string("keys", "TURN_LEFT", "none"), "LEFT");
   EXPECT_STREQ(config_get_string("keys", "pause", "none"), "none");
   EXPECT_STREQ(config_get_string("nowhere", "turn_left", "none"), "none");
   config_set_string("keys", "turn_left", "A");
   config_set_string("player", "name", "Ada Lovelace");
   ASSERT_EQ(config_save(), 0);
   // turn_left keeps its place, and the new player section goes last.
   EXPECT_EQ(dir.read_file(CONFIG_FILE),
             "[keys]\nturn_left = A\n\n[dunecoil]\nmute = 1\n\n[player]\nname = Ada Lovelace\n");
   config_load();
   EXPECT_STREQ(config_get_string("player", "name", ""), "Ada Lovelace");
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}
