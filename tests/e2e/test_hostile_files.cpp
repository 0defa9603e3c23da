// Damaged and crafted files in the game's directory: refused pictures end the game at once, and the settings survive what is planted.
#include "game_test.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <ostream>
#include <sstream>

// What the game may use of memory while it refuses a picture, in KiB.
const long PEAK_RSS_LIMIT_KB = 100 * 1024;

// The message box's stand-in of the fixture, which also notes the game's
// peak resident size (VmHWM) while the game waits for the box: by then
// the picture has been read, and the game only leaves afterwards. Read
// from the game's own /proc entry, it counts nothing of the test process
// the game was forked from.
static const char PEAK_NOTING_XMESSAGE[] =
   "#!/bin/sh\n"
   "for last in \"$@\"; do :; done\n"
   "dir=\"$(dirname \"$0\")/..\"\n"
   "sed -n 's/^VmHWM:[^0-9]*\\([0-9]*\\) kB$/\\1/p' /proc/$PPID/status > \"$dir/peak-kb\"\n"
   "printf '%s\\036' \"$last\" >> \"$dir/xmessage.log\"\n";

// From the moment the picture is read to the exit.
const double REFUSAL_SECONDS = 5.0;

// How a bad picture is made: a file of the fuzz corpus copied in, or
// something that is no regular file at all.
enum Making { FROM_CORPUS, AS_FIFO, AS_DIRECTORY };

struct BadPicture {
   const char *kind;     // the corpus file's name, or what is made
   Making making;
};

// Every kind of crafted or damaged picture: run-length runs past the
// row, sizes that crash the reader or ask for gigabytes, damaged files.
static const BadPicture BAD_PICTURES[] = {
   /* kind                           making */
   { "rle8_run_past_row.bmp",        FROM_CORPUS  },
   { "rle4_run_past_row.bmp",        FROM_CORPUS  },
   { "rle8_absolute_past_end.bmp",   FROM_CORPUS  },
   { "huge_negative_height.bmp",     FROM_CORPUS  },
   { "wide_2000000000x1.bmp",        FROM_CORPUS  },
   { "tall_1x2000000000.bmp",        FROM_CORPUS  },
   { "claims_20000x20000.bmp",       FROM_CORPUS  },
   { "cut_after_header.bmp",         FROM_CORPUS  },
   { "cut_in_half.bmp",              FROM_CORPUS  },
   { "one_byte_short.bmp",           FROM_CORPUS  },
   { "depth_0.bmp",                  FROM_CORPUS  },
   { "depth_7.bmp",                  FROM_CORPUS  },
   { "depth_16.bmp",                 FROM_CORPUS  },
   { "depth_64.bmp",                 FROM_CORPUS  },
   { "zero_by_zero.bmp",             FROM_CORPUS  },
   { "data_past_end.bmp",            FROM_CORPUS  },
   { "huge_palette.bmp",             FROM_CORPUS  },
   { "colours_over_palette.bmp",     FROM_CORPUS  },
   { "a FIFO",                       AS_FIFO      },
   { "a directory",                  AS_DIRECTORY },
};

// A few kinds for each test, so that the table runs in parallel.
enum { KINDS_PER_GROUP = 5 };
const int GROUPS = (sizeof BAD_PICTURES / sizeof BAD_PICTURES[0] + KINDS_PER_GROUP - 1) /
                   KINDS_PER_GROUP;

static std::string corpus_bytes(const char *name)
{
   std::ifstream in(std::string(DUNECOIL_CORPUS_DIR) + "/" + name, std::ios::binary);
   std::ostringstream all;
   all << in.rdbuf();
   return all.str();
}

struct Refusal {
   const char *file;   // "mars.bmp" or "eye.bmp"
   bool at_play;       // planted once the menu shows, read when a game starts
   int group;
};

// For the test's name in failure reports.
void PrintTo(const Refusal &r, std::ostream *os)
{
   *os << r.file << (r.at_play ? " at play" : " at start-up") << " group " << r.group;
}

class HostilePicture : public GameTest, public ::testing::WithParamInterface<Refusal> {
protected:
   void SetUp() override
   {
      GameTest::SetUp();
      write_file("bin/xmessage", PEAK_NOTING_XMESSAGE);
   }

   // What the last message box noted; -1 when it noted nothing.
   long peak_kb() const
   {
      std::string text = read_file("peak-kb");
      return text.empty() ? -1 : atol(text.c_str());
   }

   void plant(const BadPicture &bad)
   {
      const std::string file = GetParam().file;
      remove_file(file);
      rmdir(path(file).c_str());
      if (bad.making == AS_FIFO)
         ASSERT_EQ(mkfifo(path(file).c_str(), 0644), 0);
      else if (bad.making == AS_DIRECTORY)
         ASSERT_EQ(mkdir(path(file).c_str(), 0755), 0);
      else
         write_file(file, corpus_bytes(bad.kind));
   }
};

// Each of the three reads of a picture: Mars for the start-up menu and
// for the sky of a game, the eye when a game starts.
TEST_P(HostilePicture, EndsWithTheMessageQuicklyAndSmall)
{
   const Refusal &r = GetParam();
   const bool at_play = r.at_play;
   const SettingsWords saved = { 4, 1, 321, DRIVER_WINDOWED, 640, 480, 16 };
   const std::string message = std::string(r.file) + ": not a picture the game can read";
   for (int i = r.group * KINDS_PER_GROUP;
        i < (r.group + 1) * KINDS_PER_GROUP && i < (int)(sizeof BAD_PICTURES / sizeof BAD_PICTURES[0]);
        i++) {
      const BadPicture &bad = BAD_PICTURES[i];
      SCOPED_TRACE(std::string(r.file) + " as " + bad.kind);
      size_t shown_before = messages().size();
      remove_file("peak-kb");
      write_settings(saved);
      if (at_play) {
         start();
         ASSERT_TRUE(wait_window(640, 480));
         ASSERT_TRUE(wait_main_menu());
         plant(bad);
      } else {
         plant(bad);
         start();
      }
      auto from = std::chrono::steady_clock::now();
      if (at_play)
         tap("p");
      ASSERT_EQ(wait_exit(), 1);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
      EXPECT_LT(seconds, REFUSAL_SECONDS);
      EXPECT_GT(peak_kb(), 0);
      EXPECT_LT(peak_kb(), PEAK_RSS_LIMIT_KB);
      std::vector<std::string> shown = messages();
      ASSERT_EQ(shown.size(), shown_before + 1);
      EXPECT_EQ(shown.back(), message);
      EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(saved));
      // The next kind starts from the game's own pictures.
      remove_file(r.file);
      rmdir(path(r.file).c_str());
      std::ifstream good(std::string(DUNECOIL_DATA_DIR) + "/" + r.file, std::ios::binary);
      std::ostringstream bytes;
      bytes << good.rdbuf();
      write_file(r.file, bytes.str());
   }
}

static std::vector<Refusal> refusals(void)
{
   const Refusal reads[] = {
      { "mars.bmp", false, 0 },
      { "mars.bmp", true,  0 },
      { "eye.bmp",  true,  0 },
   };
   std::vector<Refusal> all;
   for (const Refusal &read : reads)
      for (int group = 0; group < GROUPS; group++)
         all.push_back({ read.file, read.at_play, group });
   return all;
}

INSTANTIATE_TEST_SUITE_P(Kinds, HostilePicture, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal> &info) {
                            std::string name = info.param.file;
                            name = name.substr(0, name.find('.'));
                            return name + (info.param.at_play ? "AtPlay" : "AtStartUp") +
                                   "Group" + std::to_string(info.param.group);
                         });

using HostileSettings = GameTest;

// A name a temporary copy of the settings may get.
#define PLANTED_TEMP "dunecoil.opt.tmp.Xy34Zw"

TEST_F(HostileSettings, APlantedLinkAsTheTemporaryFileLeavesItsTargetAlone)
{
   const std::string victim = "victim file the player keeps";
   write_file("victim", victim);
   ASSERT_EQ(symlink("victim", path(PLANTED_TEMP).c_str()), 0);
   start_in_main_menu(WINDOWED_640X480X16);
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file("victim"), victim);
   EXPECT_EQ(saved_settings(), WINDOWED_640X480X16);
}

TEST_F(HostileSettings, ADirectoryAsTheTemporaryFileDoesNotStopTheSave)
{
   ASSERT_EQ(mkdir(path(PLANTED_TEMP).c_str(), 0755), 0);
   write_file(PLANTED_TEMP "/kept", "x");
   const SettingsWords chosen = { 2, 1, 4444, DRIVER_WINDOWED, 640, 480, 16 };
   start_in_main_menu(chosen);
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_EQ(saved_settings(), chosen);
   EXPECT_EQ(read_file(PLANTED_TEMP "/kept"), "x");
}

TEST_F(HostileSettings, AFifoAsTheSettingsFileCountsAsMissing)
{
   ASSERT_EQ(mkfifo(path("dunecoil.opt").c_str(), 0644), 0);
   start();
   // A start that blocked on the FIFO would never show the dialog.
   ASSERT_TRUE(wait_first_run_dialog());
   ASSERT_NO_FATAL_FAILURE(choose_windowed_mode_then_quit());
   EXPECT_EQ(saved_settings(), WINDOWED_640X480X16);
}
