// Screenshots: the picture written, and nothing planted under its name ever opened or written through.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/screenshot.h"
#include "support.h"

// Names in the directory that start with the screenshot's.
static std::vector<std::string> screenshot_names(void)
{
   std::vector<std::string> names;
   DIR *d = opendir(".");
   while (struct dirent *entry = readdir(d))
      if (std::string(entry->d_name).rfind(SCREENSHOT_FILE, 0) == 0)
         names.push_back(entry->d_name);
   closedir(d);
   return names;
}

// A frame with a few distinct pixels, at the depth in use.
static BITMAP *make_frame(int w, int h)
{
   BITMAP *frame = create_bitmap(w, h);
   clear_to_color(frame, makecol(20, 40, 60));
   // Red in the first corner and blue in the last show up swapped channels, rows in the wrong
   // order and a lost final row. The caller must destroy the bitmap.
   putpixel(frame, 0, 0, makecol(255, 0, 0));
   putpixel(frame, w - 1, h - 1, makecol(0, 0, 255));
   return frame;
}

TEST(Screenshot, WritesTheFrameAsTheLibrarysOwnWriterDoes)
{
   ScratchDir dir(false);
   for (int depth : GAME_DEPTHS) {
      test_set_depth(depth);
      BITMAP *frame = make_frame(37, 11);
      ASSERT_EQ(screenshot_save(frame), 0) << depth;
      ASSERT_EQ(save_bitmap("library.bmp", frame, NULL), 0);
      // Compares whole files byte for byte, headers and padding included. From the second depth
      // on, the save also has to replace the screenshot of the round before.
      EXPECT_EQ(dir.read_file(SCREENSHOT_FILE), dir.read_file("library.bmp")) << depth;
      BITMAP *back = load_bitmap(SCREENSHOT_FILE, NULL);
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(same_pixels(frame, back)) << depth;
      destroy_bitmap(back);
      destroy_bitmap(frame);
      EXPECT_EQ(screenshot_names(), std::vector<std::string>{ SCREENSHOT_FILE });
   }
   test_set_depth(16);
}

TEST(Screenshot, AFrameLargerThanTheBufferIsWrittenWhole)
{
   ScratchDir dir(false);
   test_set_depth(32);
   // Over two million pixels, with the blue one at the very end, so a block dropped or repeated
   // along the way breaks the comparison with the library's file.
   BITMAP *frame = make_frame(1920, 1080);
   ASSERT_EQ(screenshot_save(frame), 0);
   ASSERT_EQ(save_bitmap("library.bmp", frame, NULL), 0);
   EXPECT_EQ(dir.read_file(SCREENSHOT_FILE), dir.read_file("library.bmp"));
   destroy_bitmap(frame);
   test_set_depth(16);
}

// What may sit under the screenshot's name before F12.
enum Planted { PLANTED_FIFO, PLANTED_SYMLINK, PLANTED_DANGLING_SYMLINK, PLANTED_HARD_LINK,
               PLANTED_DIRECTORY, PLANTED_LINK_TO_SETTINGS, PLANTED_DEVICE_LINK };

struct PlantedCase {
   const char *what;
   Planted planted;
   bool written;    // the screenshot then stands under its name
};

// Only the directory is expected to stay: rename replaces a link or a FIFO as a name, without
// touching what it leads to, but cannot put a file over a directory.
static const PlantedCase PLANTED_CASES[] = {
   /* what                          planted                    written */
   { "a FIFO",                      PLANTED_FIFO,              true  },
   { "a link to a file",            PLANTED_SYMLINK,           true  },
   { "a dangling link",             PLANTED_DANGLING_SYMLINK,  true  },
   { "a hard link",                 PLANTED_HARD_LINK,         true  },
   { "a directory",                 PLANTED_DIRECTORY,         false },
   { "a link to the settings",      PLANTED_LINK_TO_SETTINGS,  true  },
   { "a link to a device",          PLANTED_DEVICE_LINK,       true  },
};

class ScreenshotPlanted : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(ScreenshotPlanted, IsReplacedOrSkippedNeverWrittenThrough)
{
   const PlantedCase &c = GetParam();
   ScratchDir dir(false);
   const std::string victim = "a file of the player's";
   dir.write_file("victim", victim.data(), victim.size());
   // The text has 27 characters, so a length of 28 takes in the closing zero byte. The comparison
   // after the save uses the same 28.
   dir.write_file("dunecoil.opt", "28 bytes of settings, kept.", 28);
   switch (c.planted) {
   case PLANTED_FIFO:             ASSERT_EQ(mkfifo(SCREENSHOT_FILE, 0644), 0); break;
   case PLANTED_SYMLINK:          ASSERT_EQ(symlink("victim", SCREENSHOT_FILE), 0); break;
   // The target does not exist. An open that followed the link and created files would make it,
   // which the look for "made-by-f12" below would show.
   case PLANTED_DANGLING_SYMLINK: ASSERT_EQ(symlink("made-by-f12", SCREENSHOT_FILE), 0); break;
   // The name shares its inode with the victim, so truncating the file in place would destroy the
   // player's data even though no link is followed.
   case PLANTED_HARD_LINK:        ASSERT_EQ(link("victim", SCREENSHOT_FILE), 0); break;
   case PLANTED_DIRECTORY:
      ASSERT_EQ(mkdir(SCREENSHOT_FILE, 0755), 0);
      dir.write_file(SCREENSHOT_FILE "/kept", "x", 1);
      break;
   case PLANTED_LINK_TO_SETTINGS: ASSERT_EQ(symlink("dunecoil.opt", SCREENSHOT_FILE), 0); break;
   // Writes to /dev/full fail for lack of space, so a save that went through the link would return
   // an error where 0 is expected.
   case PLANTED_DEVICE_LINK:      ASSERT_EQ(symlink("/dev/full", SCREENSHOT_FILE), 0); break;
   }
   test_set_depth(16);
   BITMAP *frame = make_frame(64, 48);
   // Should the save open a FIFO, it would wait for a reader: the alarm
   // ends the run instead.
   alarm(20);
   int error = screenshot_save(frame);
   alarm(0);

   EXPECT_EQ(dir.read_file("victim"), victim);
   EXPECT_EQ(dir.read_file("dunecoil.opt"), std::string("28 bytes of settings, kept.", 28));
   // Starts as true, so the read has to report the file as absent for the test to pass.
   bool made = true;
   dir.read_file("made-by-f12", &made);
   EXPECT_FALSE(made);
   struct stat st;
   // lstat looks at the name itself. With stat a link left in place would pass for the regular
   // file it points to.
   ASSERT_EQ(lstat(SCREENSHOT_FILE, &st), 0);
   if (c.written) {
      EXPECT_EQ(error, 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      // A count of 1 proves that the screenshot is a new file and no longer shares the victim's
      // inode.
      EXPECT_EQ(st.st_nlink, 1u);
      BITMAP *back = load_bitmap(SCREENSHOT_FILE, NULL);
      ASSERT_NE(back, nullptr);
      EXPECT_TRUE(same_pixels(frame, back));
      destroy_bitmap(back);
   } else {
      EXPECT_NE(error, 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(dir.read_file(SCREENSHOT_FILE "/kept"), "x");
   }
   // No temporary copy is left behind, whatever happened.
   EXPECT_EQ(screenshot_names(), std::vector<std::string>{ SCREENSHOT_FILE });
   destroy_bitmap(frame);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenshotPlanted, ::testing::ValuesIn(PLANTED_CASES),
                         [](const ::testing::TestParamInfo<PlantedCase> &info) {
                            // Test names may hold only letters, digits and underscores, so the
                            // rest is dropped: "a link to a file" becomes "alinktoafile". Two
                            // labels must not shrink to the same name.
                            std::string name;
                            for (const char *p = info.param.what; *p; p++)
                               if (isalnum((unsigned char)*p))
                                  name += *p;
                            return name;
                         });

TEST(Screenshot, ADiskThatTakesNothingSkipsTheScreenshotAndLeavesNothing)
{
   ScratchDir dir(false);
   test_set_depth(16);
   // The earlier screenshot has to be written before the limit drops to zero, as this write would
   // fail under it too.
   dir.write_file(SCREENSHOT_FILE, "the last one", 12);
   BITMAP *frame = make_frame(64, 48);
   struct rlimit old_limit;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
   // Lowers only the soft limit. An ordinary process may not raise a hard limit again, so lowering
   // that as well would make the restore below fail.
   struct rlimit none = { 0, old_limit.rlim_max };
   // Going over the size limit raises SIGXFSZ, which kills the process by default. When it is
   // ignored, the write fails with EFBIG instead, the error expected below.
   void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
   int error = screenshot_save(frame);
   // The limit and the handler go back before the checks, whose own output may be going to a file.
   setrlimit(RLIMIT_FSIZE, &old_limit);
   signal(SIGXFSZ, old_handler);
   EXPECT_EQ(error, EFBIG);
   EXPECT_EQ(dir.read_file(SCREENSHOT_FILE), "the last one");
   EXPECT_EQ(screenshot_names(), std::vector<std::string>{ SCREENSHOT_FILE });
   destroy_bitmap(frame);
}

// Milliseconds per call of `save`, over a few calls.
template <typename Save>
static double ms_per_save(Save save)
{
   // The mean of ten calls evens out single slow ones; the first call, which may have to create
   // the file, is counted with the rest.
   const int CALLS = 10;
   auto from = std::chrono::steady_clock::now();
   for (int i = 0; i < CALLS; i++)
      save();
   return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
             .count() / CALLS;
}

// What F12 held costs a frame, beside what the library's own save_bitmap
// straight into the file cost before: the safe save adds a temporary
// name, a rename and a look for stale copies, no fsync.
TEST(Screenshot, CostPerFrameWhileF12IsHeld)
{
   ScratchDir dir(false);
   const struct { int w, h, depth; } SIZES[] = {
      { 640,  480,  16 },
      { 1920, 1080, 32 },
   };
   for (const auto &s : SIZES) {
      test_set_depth(s.depth);
      BITMAP *frame = make_frame(s.w, s.h);
      double library = ms_per_save([&] { save_bitmap("library.bmp", frame, NULL); });
      // Timed on the same frame as the library's writer, so the two differ only in how they save.
      // If the library takes 3 ms, the bound below is 8 ms; its fixed 2 ms keep very short times
      // from failing on noise.
      double safe = ms_per_save([&] { screenshot_save(frame); });
      std::cout << "screenshot " << s.w << "x" << s.h << "x" << s.depth << ": " << safe
                << " ms per frame (the library's save_bitmap: " << library << " ms)\n";
      // Wide for a loaded machine: the rename must not double the cost.
      EXPECT_LT(safe, 2.0 * library + 2.0);
      destroy_bitmap(frame);
   }
   test_set_depth(16);
}
