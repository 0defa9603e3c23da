// Safe saves: the bytes in place, planted names replaced and never followed, stale copies, failures.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/safe_file.h"
#include "support.h"

static const char NAME[] = "saved.dat";
static const char CONTENT[] = "new content";

// Every name in the working directory but . and ..
static std::vector<std::string> dir_entries(void)
{
   std::vector<std::string> names;
   DIR *dir = opendir(".");
   while (struct dirent *entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..")
         names.push_back(name);
   }
   closedir(dir);
   std::sort(names.begin(), names.end());
   return names;
}

static mode_t mode_of(const char *name)
{
   struct stat st;
   EXPECT_EQ(lstat(name, &st), 0);
   return st.st_mode;
}

TEST(SafeFile, WritesTheBytesAndLeavesNoTemporaryCopy)
{
   ScratchDir dir(false);
   ASSERT_EQ(safe_file_write(NAME, CONTENT, sizeof CONTENT - 1), 0);
   EXPECT_EQ(dir.read_file(NAME), CONTENT);
   EXPECT_EQ(dir_entries(), std::vector<std::string>{NAME});
   mode_t mask = umask(0);
   umask(mask);
   EXPECT_EQ(mode_of(NAME) & 07777, 0644 & ~mask);
}

TEST(SafeFile, KeepsThePermissionBitsOfTheOldFileButNoSetIdBits)
{
   ScratchDir dir(false);
   dir.write_file(NAME, "old", 3);
   ASSERT_EQ(chmod(NAME, 06750), 0);
   ASSERT_EQ(safe_file_write(NAME, CONTENT, sizeof CONTENT - 1), 0);
   EXPECT_EQ(mode_of(NAME) & 07777, 0750u);
}

// What may sit under the name before a save: each is replaced by a file,
// and what it pointed at stays as it was.
enum Planted { PLANTED_SYMLINK, PLANTED_DANGLING, PLANTED_HARD_LINK, PLANTED_FIFO,
               PLANTED_EMPTY_DIR };

class SafeFilePlanted : public ::testing::TestWithParam<Planted> {};

TEST_P(SafeFilePlanted, IsReplacedNeverWrittenThrough)
{
   ScratchDir dir(false);
   ASSERT_EQ(mkdir("elsewhere", 0755), 0);
   dir.write_file("elsewhere/victim", "victim", 6);
   switch (GetParam()) {
   case PLANTED_SYMLINK:   ASSERT_EQ(symlink("elsewhere/victim", NAME), 0); break;
   case PLANTED_DANGLING:  ASSERT_EQ(symlink("elsewhere/made", NAME), 0); break;
   case PLANTED_HARD_LINK: ASSERT_EQ(link("elsewhere/victim", NAME), 0); break;
   case PLANTED_FIFO:      ASSERT_EQ(mkfifo(NAME, 0644), 0); break;
   case PLANTED_EMPTY_DIR: ASSERT_EQ(mkdir(NAME, 0755), 0); break;
   }
   int error = safe_file_write(NAME, CONTENT, sizeof CONTENT - 1);
   if (GetParam() == PLANTED_EMPTY_DIR) {
      // A directory cannot take a file's place: the save fails and says why.
      EXPECT_EQ(error, EISDIR);
      EXPECT_TRUE(S_ISDIR(mode_of(NAME)));
   } else {
      EXPECT_EQ(error, 0);
      EXPECT_TRUE(S_ISREG(mode_of(NAME)));
      EXPECT_EQ(dir.read_file(NAME), CONTENT);
   }
   EXPECT_EQ(dir.read_file("elsewhere/victim"), "victim");
   EXPECT_EQ(access("elsewhere/made", F_OK), -1);
   EXPECT_EQ(dir_entries(), (std::vector<std::string>{"elsewhere", NAME}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, SafeFilePlanted, ::testing::Values(
   PLANTED_SYMLINK, PLANTED_DANGLING, PLANTED_HARD_LINK, PLANTED_FIFO, PLANTED_EMPTY_DIR));

TEST(SafeFile, AFailedSaveLeavesTheOldFileAndNoCopy)
{
   ScratchDir dir(false);
   ASSERT_EQ(mkdir(NAME, 0755), 0);
   dir.write_file((std::string(NAME) + "/inside").c_str(), "x", 1);
   int error = safe_file_write(NAME, CONTENT, sizeof CONTENT - 1);
   EXPECT_NE(error, 0);
   EXPECT_EQ(dir.read_file((std::string(NAME) + "/inside").c_str()), "x");
   EXPECT_EQ(dir_entries(), std::vector<std::string>{NAME});
}

// Makes `name` look as old as a leftover of an earlier crash.
static void age(const std::string &name, int seconds)
{
   struct timeval then[2] = { { time(NULL) - seconds, 0 }, { time(NULL) - seconds, 0 } };
   ASSERT_EQ(utimes(name.c_str(), then), 0);
}

TEST(SafeFile, AStaleCopyIsRemovedAndALockedOneKept)
{
   ScratchDir dir(false);
   std::string stale = std::string(NAME) + ".tmp.saving-abcdef";
   std::string busy = std::string(NAME) + ".tmp.saving-ghijkl";
   std::string other = std::string(NAME) + ".tmp.saving-too-long-to-be-ours";
   dir.write_file(stale.c_str(), "s", 1);
   dir.write_file(busy.c_str(), "b", 1);
   dir.write_file(other.c_str(), "o", 1);
   for (const std::string &name : { stale, busy, other })
      ASSERT_NO_FATAL_FAILURE(age(name, 3600));
   // Another copy of the game in the middle of its save holds the lock.
   int held = open(busy.c_str(), O_RDONLY);
   ASSERT_GE(held, 0);
   ASSERT_EQ(flock(held, LOCK_EX), 0);
   ASSERT_EQ(safe_file_write(NAME, CONTENT, sizeof CONTENT - 1), 0);
   close(held);
   EXPECT_EQ(dir_entries(), (std::vector<std::string>{NAME, busy, other}));
}

// Only what a save of the game left is ever removed: the player's own
// files that merely look like a copy, a copy young enough to belong to a
// save still going, and one that is another file's link all stay.
TEST(SafeFile, TheCleanerTakesOnlyTheGamesOwnOldCopies)
{
   const struct { const char *suffix; int age_seconds; bool hard_linked; bool removed; } CASES[] = {
      { ".tmp.ABCDEF",         3600, false, false },  // the player's notes, no mark
      { ".tmp.saving-ABCDEF",  3600, false, true  },  // the game's, left by a crash
      { ".tmp.saving-ABCDEF",  1,    false, false },  // a save that may still lock it
      { ".tmp.saving-ABCDEF",  59,   false, false },
      { ".tmp.saving-ABCDEF",  61,   false, true  },
      { ".tmp.saving-ABCDEF",  3600, true,  false },  // another name of a file kept
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(std::string(c.suffix) + " " + std::to_string(c.age_seconds));
      ScratchDir dir(false);
      std::string copy = std::string(NAME) + c.suffix;
      dir.write_file(copy.c_str(), "notes", 5);
      if (c.hard_linked) {
         ASSERT_EQ(link(copy.c_str(), "kept"), 0);
      }
      ASSERT_NO_FATAL_FAILURE(age(copy, c.age_seconds));
      ASSERT_EQ(safe_file_write(NAME, CONTENT, sizeof CONTENT - 1), 0);
      bool there = false;
      EXPECT_EQ(dir.read_file(copy.c_str(), &there), c.removed ? "" : "notes");
      EXPECT_EQ(there, !c.removed);
   }
}

TEST(SafeFile, AnAbortedSaveRemovesItsCopyAndTheOldFileStays)
{
   ScratchDir dir(false);
   dir.write_file(NAME, "old", 3);
   SafeFile file;
   ASSERT_EQ(safe_file_begin(&file, NAME), 0);
   ASSERT_EQ(safe_file_write_all(file.fd, CONTENT, sizeof CONTENT - 1), 0);
   safe_file_abort(&file);
   EXPECT_EQ(dir.read_file(NAME), "old");
   EXPECT_EQ(dir_entries(), std::vector<std::string>{NAME});
}

TEST(SafeFile, TwoSavesUnderwayGetNamesOfTheirOwn)
{
   ScratchDir dir(false);
   SafeFile first, second;
   ASSERT_EQ(safe_file_begin(&first, NAME), 0);
   ASSERT_EQ(safe_file_begin(&second, NAME), 0);
   EXPECT_STRNE(first.temp, second.temp);
   ASSERT_EQ(safe_file_write_all(first.fd, "1", 1), 0);
   ASSERT_EQ(safe_file_write_all(second.fd, "2", 1), 0);
   // The second began after the first and must not have taken its copy.
   EXPECT_EQ(safe_file_commit(&first, true), 0);
   EXPECT_EQ(dir.read_file(NAME), "1");
   EXPECT_EQ(safe_file_commit(&second, true), 0);
   EXPECT_EQ(dir.read_file(NAME), "2");
   EXPECT_EQ(dir_entries(), std::vector<std::string>{NAME});
}

// A save that has gone on for longer than a crash's leftover needs to age
// (a slow disk, a stopped process) still holds its copy: another copy's
// cleaner passes it over, and the save ends with its own bytes in place.
TEST(SafeFile, ALongSaveKeepsItsCopyFromAnotherCopysCleaner)
{
   ScratchDir dir(false);
   SafeFile first;
   ASSERT_EQ(safe_file_begin(&first, NAME), 0);
   ASSERT_EQ(safe_file_write_all(first.fd, "1", 1), 0);
   ASSERT_NO_FATAL_FAILURE(age(first.temp, 3600));
   ASSERT_EQ(safe_file_write(NAME, "2", 1), 0);
   EXPECT_EQ(access(first.temp, F_OK), 0);
   EXPECT_EQ(safe_file_commit(&first, true), 0);
   EXPECT_EQ(dir.read_file(NAME), "1");
   EXPECT_EQ(dir_entries(), std::vector<std::string>{NAME});
}
