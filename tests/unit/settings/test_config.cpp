// The second settings file: keys kept across a save, damaged and planted files, the library's own config left alone.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include <string>

#include <gtest/gtest.h>

#include "settings/config.h"
#include "support.h"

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
      config_set_int(CONFIG_FRAMES, frames);
      config_set_int(CONFIG_MUTE, mute);
      ASSERT_EQ(config_save(), 0);
      struct stat st;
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
   // Every line as the player wrote it, comments and spacing too.
   EXPECT_EQ(dir.read_file(CONFIG_FILE),
             "top = level\n"
             "# a comment\n"
             "[sound]\n"
             "digi_card = 0\n"
             "\n"
             "[dunecoil]\n"
             "future_key = some text # not a comment here\n"
             "mute = 0\n"
             "frames = 1\n"
             "[graphics]\n"
             "vsync=yes\n");
   // And what was written reads back the same, so it lasts any number
   // of runs.
   std::string first = dir.read_file(CONFIG_FILE);
   config_load();
   ASSERT_EQ(config_save(), 0);
   EXPECT_EQ(dir.read_file(CONFIG_FILE), first);
}

TEST_F(ConfigFile, SectionsAndKeysMatchWithoutRegardToCase)
{
   write("[DuneCoil]\nFRAMES = 1\n[dunecoil]\nframes = 0\nMute = 1\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   config_set_int(CONFIG_FRAMES, 0);
   ASSERT_EQ(config_save(), 0);
   // One key per name, changed where it stood; the line it hides stays.
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[DuneCoil]\nFRAMES = 0\n[dunecoil]\nframes = 0\nMute = 1\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 1), 0);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}

TEST_F(ConfigFile, TheLibrarysOwnConfigIsLeftAsItWas)
{
   static const char LIBRARY[] = "[system]\nkept = yes\n";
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
      config_load();
      EXPECT_EQ(config_get_int(CONFIG_FRAMES, 99), c.expected);
   }
}

TEST_F(ConfigFile, TextInUtf8IsPlainText)
{
   write("# r\xc3\xa9glages \xe2\x80\x94 \xf0\x9f\x90\x8d\n[dunecoil]\nmute = 1\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}

enum Damage { BYTES, AS_FIFO, AS_DIRECTORY, LINK_TO_DEVICE, LINK_TO_DIRECTORY, DANGLING_LINK,
              LINK_TO_CRAFTED };

// A file the load refuses in part or in whole: the keys that still read
// (-1 for none), what the save of frames 1 and mute 0 writes, and whether
// the old file is kept aside first.
struct DamagedCase {
   const char *name;
   Damage damage;
   std::string bytes;
   int frames_read;
   int mute_read;
   const char *saved;
   bool kept_aside;
};

// Named in the test's output by its case alone.
static void PrintTo(const DamagedCase &c, std::ostream *out)
{
   *out << c.name;
}

static const std::string GOOD = "[dunecoil]\nframes = 1\nmute = 1\n";
static const char CLEAN[] = "[dunecoil]\nframes = 1\nmute = 0\n";
// With the frames line refused, frames comes back as a new key.
static const char FRAMES_ADDED[] = "[dunecoil]\nmute = 0\nframes = 1\n";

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

TEST_P(DamagedConfig, KeepsWhatIsSafeAndTheOldFileAside)
{
   const DamagedCase &c = GetParam();
   ASSERT_NO_FATAL_FAILURE(plant(c));
   // Should the load wait on the FIFO, the alarm ends the test run.
   alarm(20);
   config_load();
   alarm(0);
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, -1), c.frames_read);
   EXPECT_EQ(config_get_int(CONFIG_MUTE, -1), c.mute_read);
   if (c.damage == AS_DIRECTORY) {
      // A directory cannot be replaced by a file: the save fails and says so.
      testing::internal::CaptureStderr();
      EXPECT_NE(config_save(), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                CONFIG_SAVE_FAILED "Is a directory\n");
      return;
   }
   testing::internal::CaptureStderr();
   ASSERT_NO_FATAL_FAILURE(save_and_reload(1, 0));
   std::string err = testing::internal::GetCapturedStderr();
   EXPECT_EQ(dir.read_file(CONFIG_FILE), c.saved);
   bool aside = false;
   std::string kept = dir.read_file(CONFIG_BAD_FILE, &aside);
   EXPECT_EQ(aside, c.kept_aside);
   if (c.kept_aside) {
      EXPECT_EQ(kept, c.bytes);
      EXPECT_EQ(err, "dunecoil: " CONFIG_FILE " held lines the game cannot read; kept aside as "
                     CONFIG_BAD_FILE "\n");
   } else {
      EXPECT_EQ(err, "");
   }
   if (c.damage == LINK_TO_CRAFTED) {
      EXPECT_EQ(dir.read_file("crafted"), c.bytes);
   }
   // The clean file is read whole: no second copy aside at the next save.
   unlink(CONFIG_BAD_FILE);
   ASSERT_EQ(config_save(), 0);
   EXPECT_EQ(access(CONFIG_BAD_FILE, F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedConfig, ::testing::Values(
   DamagedCase{ "NulByte",           BYTES, std::string("[dunecoil]\nframes = 1\0\nmute = 1\n", 32), -1, 1, FRAMES_ADDED, true },
   DamagedCase{ "ControlByte",       BYTES, "[dunecoil]\nframes = 1\x1b\nmute = 1\n",  -1, 1,  FRAMES_ADDED, true },
   DamagedCase{ "LoneCarriageReturn", BYTES, "[dunecoil]\nframes = 1\rmute = 1\n",      -1, -1, "[dunecoil]\nframes = 1\nmute = 0\n", true },
   DamagedCase{ "LoneHighByte",      BYTES, "[dunecoil]\nframes = 1\nmute = 1\xff\n",  1, -1,  CLEAN, true },
   DamagedCase{ "CutSequenceAtEnd",  BYTES, GOOD + "#\xe2\x80",                        1, 1,   CLEAN, true },
   DamagedCase{ "BadContinuation",   BYTES, GOOD + "#\xe2\x41\x41\n",                 1, 1,   CLEAN, true },
   DamagedCase{ "OverlongLead",      BYTES, GOOD + "#\xc0\xaf\n",                      1, 1,   CLEAN, true },
   DamagedCase{ "OneByteTooLarge",   BYTES, padded_to(CONFIG_MAX_BYTES + 1),            -1, -1, CLEAN, true },
   DamagedCase{ "Fifo",              AS_FIFO, "",                                        -1, -1, CLEAN, false },
   DamagedCase{ "Directory",         AS_DIRECTORY, "",                                   -1, -1, CLEAN, false },
   DamagedCase{ "LinkToDevice",      LINK_TO_DEVICE, "",                                 -1, -1, CLEAN, false },
   DamagedCase{ "LinkToDirectory",   LINK_TO_DIRECTORY, "",                              -1, -1, CLEAN, false },
   DamagedCase{ "DanglingLink",      DANGLING_LINK, "",                                  -1, -1, CLEAN, false },
   DamagedCase{ "LinkToCraftedFile", LINK_TO_CRAFTED, GOOD + "\x01\n",                  1, 1,   CLEAN, true }),
   [](const ::testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

// Lines of other sections that the game cannot read are left out alone:
// the sections and every other line stay as they were.
TEST_F(ConfigFile, ARefusedLineCostsOnlyItself)
{
   write("[player]\nname = Jos\xe9\ncolour = red\n[keys]\nleft=A\n[dunecoil]\nmute = 1\n");
   config_load();
   EXPECT_STREQ(config_get_string("player", "name", "none"), "none");
   EXPECT_STREQ(config_get_string("player", "colour", "none"), "red");
   EXPECT_STREQ(config_get_string("keys", "left", "none"), "A");
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   config_set_int(CONFIG_MUTE, 0);
   testing::internal::CaptureStderr();
   ASSERT_EQ(config_save(), 0);
   EXPECT_NE(testing::internal::GetCapturedStderr().find(CONFIG_BAD_FILE), std::string::npos);
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[player]\ncolour = red\n[keys]\nleft=A\n[dunecoil]\nmute = 0\n");
   EXPECT_EQ(dir.read_file(CONFIG_BAD_FILE),
             "[player]\nname = Jos\xe9\ncolour = red\n[keys]\nleft=A\n[dunecoil]\nmute = 1\n");
}

// Each refused file is kept under a name of its own: one kept aside
// before is never replaced by the next.
TEST_F(ConfigFile, ASecondRefusedFileNeverReplacesTheFirst)
{
   const char *const ASIDE[] = { CONFIG_BAD_FILE, CONFIG_BAD_FILE ".1", CONFIG_BAD_FILE ".2" };
   for (int round = 0; round < 3; round++) {
      SCOPED_TRACE(round);
      std::string refused = "[dunecoil]\nmute = 1\n#" + std::to_string(round) + "\x01\n";
      write(refused);
      config_load();
      testing::internal::CaptureStderr();
      ASSERT_EQ(config_save(), 0);
      EXPECT_EQ(testing::internal::GetCapturedStderr(),
                std::string("dunecoil: " CONFIG_FILE " held lines the game cannot read; "
                            "kept aside as ") + ASIDE[round] + "\n");
      for (int earlier = 0; earlier <= round; earlier++)
         EXPECT_EQ(dir.read_file(ASIDE[earlier]),
                   "[dunecoil]\nmute = 1\n#" + std::to_string(earlier) + "\x01\n");
   }
}

// A file at the bound stays within it through any number of saves that
// change a value in place; a save that would pass it writes nothing.
TEST_F(ConfigFile, ASaveNeverWritesWhatTheNextReadRefuses)
{
   std::string text = "[dunecoil]\nmute=1\n";
   while (text.size() + 4 <= CONFIG_MAX_BYTES)
      text += "k=1\n";
   text += std::string(CONFIG_MAX_BYTES - text.size() - 1, '#') + "\n";
   ASSERT_EQ(text.size(), (size_t)CONFIG_MAX_BYTES);
   write(text);
   for (int round = 0; round < 2; round++) {
      config_load();
      EXPECT_EQ(config_get_int(CONFIG_MUTE, -1), 1 - round);
      config_set_int(CONFIG_MUTE, round);
      ASSERT_EQ(config_save(), 0);
      std::string saved = dir.read_file(CONFIG_FILE);
      EXPECT_EQ(saved.size(), (size_t)CONFIG_MAX_BYTES);
      EXPECT_EQ(saved.substr(0, 22), std::string("[dunecoil]\nmute=") + (round ? "1" : "0") + "\nk=1\n");
   }
   config_load();
   config_set_int(CONFIG_FRAMES, 1);
   testing::internal::CaptureStderr();
   EXPECT_EQ(config_save(), EFBIG);
   EXPECT_EQ(testing::internal::GetCapturedStderr(),
             CONFIG_SAVE_FAILED "it would be larger than the game reads\n");
   EXPECT_EQ(dir.read_file(CONFIG_FILE).size(), (size_t)CONFIG_MAX_BYTES);
}

// A file there that this player cannot read is never replaced.
TEST_F(ConfigFile, AFileThatCannotBeReadIsNeverReplaced)
{
   write(GOOD);
   ASSERT_EQ(chmod(CONFIG_FILE, 0), 0);
   std::string err;
   int result = test_as_player([] {
      config_load();
      if (config_get_int(CONFIG_MUTE, 7) != 7)
         return 1;
      config_set_int(CONFIG_MUTE, 0);
      return config_save() == EACCES ? 0 : 2;
   }, &err);
   EXPECT_EQ(result, 0);
   EXPECT_EQ(err, CONFIG_SAVE_FAILED "Permission denied\n");
   EXPECT_EQ(dir.read_file(CONFIG_FILE), GOOD);
   EXPECT_EQ(access(CONFIG_BAD_FILE, F_OK), -1);
}

// Values and names that would not read back as set are not taken.
TEST_F(ConfigFile, OnlyWhatReadsBackTheSameIsSet)
{
   const struct { const char *key; const char *value; bool taken; } CASES[] = {
      { "name",      "Ada Lovelace", true  },
      { "name",      "",             true  },
      { "name",      " lead",        false },
      { "name",      "trail ",       false },
      { "name",      "=x",           false },
      { "name",      "two\nlines",   false },
      { "name",      "bell\a",       false },
      { "two words", "x",            false },
      { "a=b",       "x",            false },
      { "#hidden",   "x",            false },
      { "[bracket]", "x",            false },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(std::string(c.key) + "|" + c.value);
      unlink(CONFIG_FILE);
      config_load();
      config_set_string("player", c.key, c.value);
      EXPECT_STREQ(config_get_string("player", c.key, "unset"), c.taken ? c.value : "unset");
      ASSERT_EQ(config_save(), 0);
      config_load();
      EXPECT_STREQ(config_get_string("player", c.key, "unset"), c.taken ? c.value : "unset");
   }
}

static double load_seconds(void)
{
   struct timespec start, stop;
   clock_gettime(CLOCK_MONOTONIC, &start);
   config_load();
   clock_gettime(CLOCK_MONOTONIC, &stop);
   return (double)(stop.tv_sec - start.tv_sec) + (double)(stop.tv_nsec - start.tv_nsec) / 1e9;
}

// The load's work grows with the file's size alone: a file at the bound
// made of nothing but sections, or of nothing but keys, reads within the
// start-up's budget, and its last section and key still count.
TEST_F(ConfigFile, AnyFileWithinTheBoundLoadsQuickly)
{
   const double BUDGET_SECONDS = 0.050;
   const struct { const char *name; const char *format; } CASES[] = {
      { "sections", "[s%d]\n" },
      { "keys",     "k%d=1\n" },
      { "both",     "[s%d]\nk=1\n" },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.name);
      std::string text = "[dunecoil]\n";
      int last = 0;
      char line[32];
      for (int i = 0;; i++) {
         int size = snprintf(line, sizeof line, c.format, i);
         if (text.size() + (size_t)size + sizeof "[dunecoil]\nmute = 1\n" > CONFIG_MAX_BYTES)
            break;
         text += line;
         last = i;
      }
      text += "[dunecoil]\nmute = 1\n";
      write(text);
      // The best of a few, so that a busy machine's pause is not counted.
      double best = 1e9;
      for (int run = 0; run < 3; run++)
         best = std::min(best, load_seconds());
      EXPECT_LT(best, BUDGET_SECONDS);
      EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
      std::string last_name = std::to_string(last);
      if (c.format[0] == '[') {
         EXPECT_STREQ(config_get_string(("s" + last_name).c_str(), "k", "none"),
                      c.format[6] == 'k' ? "1" : "none");
      } else {
         EXPECT_EQ(config_get_int(("k" + last_name).c_str(), 0), 1);
      }
   }
}

TEST_F(ConfigFile, AFileAtTheBoundIsStillRead)
{
   write(padded_to(CONFIG_MAX_BYTES));
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
}

// The lines the game adds end as the file's own lines do, and a last line
// left without a line end stays so while nothing follows it.
TEST_F(ConfigFile, AddedLinesFollowTheFilesOwnLineEnds)
{
   const struct {
      const char *what;
      std::string before;
      bool add;           // frames and a section of its own added, else mute changed in place
      std::string after;
   } CASES[] = {
      { "CRLF, added", "[dunecoil]\r\nmute = 1\r\n[keys]\r\nleft=A\r\n", true,
        "[dunecoil]\r\nmute = 1\r\nframes = 1\r\n[keys]\r\nleft=A\r\n\r\n[player]\r\nname = Bob\r\n" },
      { "CRLF, in place", "[dunecoil]\r\nmute = 1\r\n", false, "[dunecoil]\r\nmute = 0\r\n" },
      { "LF, added", "[dunecoil]\nmute = 1\n", true,
        "[dunecoil]\nmute = 1\nframes = 1\n\n[player]\nname = Bob\n" },
      { "no end, in place", "[dunecoil]\r\nmute = 1", false, "[dunecoil]\r\nmute = 0" },
      { "no end, added", "[dunecoil]\r\nmute = 1", true,
        "[dunecoil]\r\nmute = 1\r\nframes = 1\r\n\r\n[player]\r\nname = Bob\r\n" },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.what);
      write(c.before);
      config_load();
      if (c.add) {
         config_set_int(CONFIG_FRAMES, 1);
         config_set_string("player", "name", "Bob");
      } else {
         config_set_int(CONFIG_MUTE, 0);
      }
      ASSERT_EQ(config_save(), 0);
      EXPECT_EQ(dir.read_file(CONFIG_FILE), c.after);
      config_load();
      EXPECT_EQ(config_get_int(CONFIG_MUTE, -1), c.add ? 1 : 0);
   }
}

// A file of exactly the bound whose last line has no line end is saved
// as long as the game's own changes do not grow it.
TEST_F(ConfigFile, AFileAtTheBoundWithoutALastLineEndCanBeSaved)
{
   std::string text = "[dunecoil]\r\nmute = 1\r\n";
   text += std::string(CONFIG_MAX_BYTES - text.size(), '#');
   write(text);
   config_load();
   config_set_int(CONFIG_MUTE, 0);
   ASSERT_EQ(config_save(), 0);
   std::string saved = dir.read_file(CONFIG_FILE);
   EXPECT_EQ(saved.size(), (size_t)CONFIG_MAX_BYTES);
   EXPECT_EQ(saved.substr(0, 22), "[dunecoil]\r\nmute = 0\r\n");
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_MUTE, -1), 0);
}

TEST_F(ConfigFile, ALinkToAGoodFileIsReadAndReplacedNotWrittenThrough)
{
   dir.write_file("elsewhere.cfg", GOOD.data(), GOOD.size());
   ASSERT_EQ(symlink("elsewhere.cfg", CONFIG_FILE), 0);
   config_load();
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   ASSERT_NO_FATAL_FAILURE(save_and_reload(0, 0));
   EXPECT_EQ(dir.read_file("elsewhere.cfg"), GOOD);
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
   EXPECT_EQ(dir.read_file(CONFIG_FILE),
             "[keys]\nturn_left = A\n[dunecoil]\nmute = 1\n\n[player]\nname = Ada Lovelace\n");
   config_load();
   EXPECT_STREQ(config_get_string("player", "name", ""), "Ada Lovelace");
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
}
