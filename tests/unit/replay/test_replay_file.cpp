// Tests of replay files: the round trip, damaged and lying files, what is no file, the names, and the headless check.
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "history/pace.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "history/table_format.h"

#include "support.h"

// A file made under a name at the very moment the export puts its copy there: the stand-ins
// for the calls that can end a save make `planted_name` first, once, then do their work.
static const char *planted_name = nullptr;

// Acts when the target matches the planted name as an exact string, so a caller that passes a path
// in front of the name would not set it off.
static void plant_if_due(const char *target)
{
   if (!planted_name || strcmp(target, planted_name) != 0)
      return;
   // Cleared before the file is made, so the planting happens once and a later try under another
   // name goes through untouched. A test can also read the null as proof that one of the calls
   // below was reached with that name.
   planted_name = nullptr;
   // O_EXCL makes the open fail when the name is taken, so a file already there keeps its contents
   // and nothing is planted.
   int fd = open(target, O_WRONLY | O_CREAT | O_EXCL, 0644);
   if (fd >= 0) {
      EXPECT_EQ(write(fd, "theirs", 6), 6);
      close(fd);
   }
}

// A definition in the test program is found before the C library's, so calls to rename from the
// code under test land here. RTLD_NEXT then looks up the library's own function, once, and the
// call goes on with its arguments unchanged.
extern "C" int rename(const char *from, const char *to)
{
   typedef int (*Rename)(const char *, const char *);
   static Rename next = (Rename)dlsym(RTLD_NEXT, "rename");
   plant_if_due(to);
   return next(from, to);
}

// Only the target name is compared, not the directory it is relative to. The flags are passed on
// as given, so a call that asks not to replace meets the planted file and fails with EEXIST.
extern "C" int renameat2(int from_dir, const char *from, int to_dir, const char *to,
                         unsigned flags)
{
   typedef int (*Renameat2)(int, const char *, int, const char *, unsigned);
   static Renameat2 next = (Renameat2)dlsym(RTLD_NEXT, "renameat2");
   plant_if_due(to);
   return next(from_dir, from, to_dir, to, flags);
}

// The real link fails with EEXIST when the target exists, so a planted file turns this last step
// into a refusal that the export has to handle.
extern "C" int link(const char *from, const char *to)
{
   typedef int (*Link)(const char *, const char *);
   static Link next = (Link)dlsym(RTLD_NEXT, "link");
   plant_if_due(to);
   return next(from, to);
}

namespace {

// Real games, as an earlier build saved them (see test_old_table.cpp).
std::vector<Recording> saved_games()
{
   std::string bytes;
   FILE *f = fopen(DUNECOIL_TEST_DATA_DIR "/table_v1.scores", "rb");
   char buffer[4096];
   size_t n;
   // A fixture that can't be opened leaves f null, which skips the loop and hands an empty buffer
   // to the decode below.
   while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
   if (f)
      fclose(f);
   Table table;
   // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a function
   // that returns one.
   EXPECT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   return table.entries;
}

// The best game of the fixture at Quick pace, named.
Recording quick_game()
{
   std::vector<Recording> games = saved_games();
   EXPECT_FALSE(games.empty());
   // The index relies on the fixture holding at least four games in a fixed order; the tests below
   // check against this game's score, length and step count.
   Recording game = games.empty() ? Recording() : games[3];   // the lod-4 game of 1469 points
   game.pace = PACE_QUICK;
   recording_set_name(&game, "Ann O'Neil");
   return game;
}

// The last four bytes of a file hold the hash of all the bytes before them, highest byte first: a
// hash of 0x11223344 is stored as 11 22 33 44. The buffer must have at least four bytes, or the
// subtraction wraps round.
void rehash(std::vector<unsigned char> *bytes)
{
   size_t body = bytes->size() - 4;
   uint32_t h = table_format_hash(bytes->data(), body);
   for (int i = 0; i < 4; i++)
      (*bytes)[body + (size_t)i] = (unsigned char)(h >> (24 - 8 * i));
}

// Where the entry starts in a file made by "1.0.0": after the magic, the
// version, and the made-by text with its length.
enum { MADE_BY = 8, ENTRY = 9 + 5, PICKS = ENTRY + TABLE_FORMAT_ENTRY_BYTES + 10 };

// The tests name their files without a directory, so they depend on scratch_ making its directory
// the current one. Each test gets a fixture object, and so a scratch directory, of its own.
class ReplayFileTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      // The settings are global and outlive a test, so they are put back to known values before
      // each one.
      test_set_depth(16);
      settings.snake_style = 0;
   }
   ScratchDir scratch_;
};

TEST_F(ReplayFileTest, AGameComesBackAsItWent)
{
   Recording game = quick_game();
   ASSERT_EQ(game.score, 1469);
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "1.0.0", &bytes);
   // Fourteen bytes: four of magic, four of version with the highest byte first, one for the
   // text's length, and five of text. The literal is split after \5 because "\51" would be read as
   // a single octal escape and swallow the 1.
   EXPECT_EQ(memcmp(bytes.data(), "DCRP\0\0\0\2\5" "1.0.0", 14), 0);
   EXPECT_LE(bytes.size(), (size_t)REPLAY_FILE_MAX_BYTES);
   Recording back;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   ASSERT_EQ(replay_file_decode(bytes.data(), bytes.size(), &back, made_by), REPLAY_FILE_OK);
   EXPECT_TRUE(recording_same(&back, &game));
   EXPECT_STREQ(made_by, "1.0.0");
   EXPECT_STREQ(back.name, "Ann O'Neil");
   EXPECT_EQ(back.pace, PACE_QUICK);
   // A long or unprintable version text is cut and masked, never a fault.
   replay_file_encode(&game, "9.9.9-a very long build name, longer than any\n", &bytes);
   ASSERT_EQ(replay_file_decode(bytes.data(), bytes.size(), &back, made_by), REPLAY_FILE_OK);
   // The text comes back at exactly the longest length allowed, which is why the buffers have one
   // byte more for the terminator.
   EXPECT_EQ(strlen(made_by), (size_t)REPLAY_FILE_MAX_MADE_BY);
}

// A name of any letters the font draws goes into today's file and comes
// back; the first version's form holds ASCII only, so the same game in
// that form is refused.
TEST_F(ReplayFileTest, ANameOfAnyLettersComesBackInTodaysVersionOnly)
{
   Recording game = quick_game();
   recording_set_name(&game, "Zo\u00eb \u0141ukasiewicz");
   // Makes sure the name was taken over whole, so the comparison after decoding really covers the
   // letters outside ASCII.
   ASSERT_STREQ(game.name, "Zo\u00eb \u0141ukasiewicz");
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "1.0.0", &bytes);
   Recording back;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   ASSERT_EQ(replay_file_decode(bytes.data(), bytes.size(), &back, made_by), REPLAY_FILE_OK);
   EXPECT_STREQ(back.name, game.name);
   // Byte 7 is the lowest byte of the version number. The hash covers it, so without a new hash
   // the file would be refused as damaged before its name was judged.
   bytes[7] = REPLAY_FILE_ASCII_VERSION;
   rehash(&bytes);
   EXPECT_EQ(replay_file_decode(bytes.data(), bytes.size(), &back, made_by), REPLAY_FILE_IMPOSSIBLE);
   // The same game named in ASCII reads in either version: the game's
   // bytes are the same in both.
   recording_set_name(&game, "Zoe");
   replay_file_encode(&game, "1.0.0", &bytes);
   bytes[7] = REPLAY_FILE_ASCII_VERSION;
   rehash(&bytes);
   ASSERT_EQ(replay_file_decode(bytes.data(), bytes.size(), &back, made_by), REPLAY_FILE_OK);
   EXPECT_TRUE(recording_same(&back, &game));
}

TEST_F(ReplayFileTest, DamagedAndLyingFilesAreRefused)
{
   // One way to spoil a good file and the error it must give. With fix_hash the checksum is made
   // right again, so the refusal has to come from a check of the contents; without it the checksum
   // may be what gives the file away.
   struct Damage {
      const char *what;
      void (*apply)(std::vector<unsigned char> *);
      bool fix_hash;
      ReplayFileError error;
   };
   typedef std::vector<unsigned char> Bytes;
   // The offsets hold only for the version text "1.0.0" and a name of ten bytes, as in quick_game;
   // another length of either moves them. A pick takes ten bytes: four of step, two of face, four
   // of speed. In "picks out of order" the second step becomes 0 and the first at least 0x1000, or
   // 4096, which is still inside a game of 6542 steps, so it is the order that is wrong and not
   // the end.
   const Damage DAMAGES[] = {
      { "empty",          [](Bytes *b) { b->clear(); }, false, REPLAY_FILE_NOT_REPLAY },
      { "a table file",   [](Bytes *b) { memcpy(b->data(), "DCHS", 4); }, true, REPLAY_FILE_NOT_REPLAY },
      { "cut short",      [](Bytes *b) { b->resize(b->size() - 7); }, false, REPLAY_FILE_DAMAGED },
      { "cut, rehashed",  [](Bytes *b) { b->resize(b->size() - 7); }, true, REPLAY_FILE_IMPOSSIBLE },
      { "a flipped bit",  [](Bytes *b) { (*b)[PICKS + 2] ^= 8; }, false, REPLAY_FILE_DAMAGED },
      { "newer format",   [](Bytes *b) { (*b)[7] = 3; }, true, REPLAY_FILE_NEWER },
      { "version 0",      [](Bytes *b) { (*b)[7] = 0; }, true, REPLAY_FILE_NEWER },
      { "version text cut", [](Bytes *b) { (*b)[MADE_BY] = 200; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "version text control", [](Bytes *b) { (*b)[MADE_BY + 2] = 7; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "unknown pace",   [](Bytes *b) { (*b)[ENTRY + 3] = 51; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "pace 0",         [](Bytes *b) { (*b)[ENTRY + 3] = 0; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "lod 5",          [](Bytes *b) { (*b)[ENTRY] = 5; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "score 0",        [](Bytes *b) { memset(&(*b)[ENTRY + 4], 0, 4); }, true, REPLAY_FILE_IMPOSSIBLE },
      { "view 7",         [](Bytes *b) { (*b)[ENTRY + 36] = 7; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "name control",   [](Bytes *b) { (*b)[ENTRY + 38] = 0x1b; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "name too long",  [](Bytes *b) { (*b)[ENTRY + 37] = 17; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "name cut UTF-8", [](Bytes *b) { (*b)[ENTRY + 38] = 0xc3; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "name C1 control",[](Bytes *b) { (*b)[ENTRY + 38] = 0xc2; (*b)[ENTRY + 39] = 0x9b; }, true,
        REPLAY_FILE_IMPOSSIBLE },
      { "huge pick count",[](Bytes *b) { (*b)[ENTRY + 28] = 0x7f; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "face beyond mesh", [](Bytes *b) { (*b)[PICKS + 4] = 0xff; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "pick after end", [](Bytes *b) { (*b)[PICKS] = 0x7f; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "picks out of order", [](Bytes *b) { (*b)[PICKS + 10] = 0; (*b)[PICKS + 11] = 0;
                                              (*b)[PICKS + 12] = 0; (*b)[PICKS + 13] = 0;
                                              (*b)[PICKS + 2] = 0x10; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "speed NaN",      [](Bytes *b) { memset(&(*b)[PICKS + 6], 0xff, 4); }, true, REPLAY_FILE_IMPOSSIBLE },
      { "speed negative", [](Bytes *b) { (*b)[PICKS + 6] |= 0x80; }, true, REPLAY_FILE_IMPOSSIBLE },
      { "extra byte",     [](Bytes *b) { b->insert(b->end() - 4, 0); }, true, REPLAY_FILE_IMPOSSIBLE },
   };
   Recording game = quick_game();
   Bytes good;
   replay_file_encode(&game, "1.0.0", &good);
   Recording back;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   // The untouched file must read well, or the refusals below would prove nothing about the
   // damage.
   ASSERT_EQ(replay_file_decode(good.data(), good.size(), &back, made_by), REPLAY_FILE_OK);
   // These are the low bytes of the second pick's step. Were they zero already, clearing them
   // would be no change for the out of order case.
   ASSERT_GT(good[PICKS + 13] | good[PICKS + 12], 0);   // the second pick comes after a step
   for (const Damage &d : DAMAGES) {
      SCOPED_TRACE(d.what);
      // Each case starts from a fresh copy, so damage doesn't add up from one to the next.
      Bytes bytes = good;
      d.apply(&bytes);
      // The emptied file has no room for a hash, and rehash needs four bytes.
      if (d.fix_hash && bytes.size() >= 4)
         rehash(&bytes);
      EXPECT_EQ(replay_file_decode(bytes.data(), bytes.size(), &back, made_by), d.error);
   }
   // One byte over the limit and without the magic, yet the answer is too large: the size is
   // judged before the contents.
   Bytes huge((size_t)REPLAY_FILE_MAX_BYTES + 1, 0);
   EXPECT_EQ(replay_file_decode(huge.data(), huge.size(), &back, made_by), REPLAY_FILE_TOO_LARGE);
}

TEST_F(ReplayFileTest, WhatIsNoReplayFileIsRefusedWithoutWaiting)
{
   Recording game = quick_game();
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "1.0.0", &bytes);
   scratch_.write_file("good.dcreplay", bytes.data(), bytes.size());
   // Opening a pipe for reading normally waits until someone opens it for writing. Nobody does
   // here, so a reader that waited would hang the test.
   ASSERT_EQ(mkfifo("fifo.dcreplay", 0600), 0);
   ASSERT_EQ(mkdir("dir.dcreplay", 0700), 0);
   ASSERT_EQ(symlink("good.dcreplay", "link.dcreplay"), 0);
   // A link to a device that never ends: links are followed, but what they lead to must be a
   // regular file.
   ASSERT_EQ(symlink("/dev/zero", "zero.dcreplay"), 0);
   std::vector<unsigned char> big((size_t)REPLAY_FILE_MAX_BYTES + 10, 'x');
   scratch_.write_file("big.dcreplay", big.data(), big.size());
   scratch_.write_file("text.dcreplay", "hello\n", 6);
   ASSERT_EQ(symlink("nowhere", "dangling.dcreplay"), 0);
   struct Case { const char *path; ReplayFileError error; };
   const Case CASES[] = {
      { "good.dcreplay", REPLAY_FILE_OK },
      { "link.dcreplay", REPLAY_FILE_OK },
      { "fifo.dcreplay", REPLAY_FILE_NOT_REGULAR },
      { "dir.dcreplay", REPLAY_FILE_NOT_REGULAR },
      { "zero.dcreplay", REPLAY_FILE_NOT_REGULAR },
      { "big.dcreplay", REPLAY_FILE_TOO_LARGE },
      { "text.dcreplay", REPLAY_FILE_NOT_REPLAY },
      { "dangling.dcreplay", REPLAY_FILE_UNREADABLE },
      { "missing.dcreplay", REPLAY_FILE_UNREADABLE },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.path);
      Recording back;
      char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
      // Starts at a value that is no error number, so ENOENT below can only have been set by the
      // read.
      int error_number = -1;
      EXPECT_EQ(replay_file_read(c.path, &back, made_by, &error_number), c.error);
      // Both unreadable cases end in ENOENT: one name doesn't exist, and the other is a link whose
      // target doesn't.
      if (c.error == REPLAY_FILE_UNREADABLE) {
         EXPECT_EQ(error_number, ENOENT);
      }
      if (c.error == REPLAY_FILE_OK) {
         EXPECT_TRUE(recording_same(&back, &game));
      }
   }
}

TEST_F(ReplayFileTest, ExportsGoToNewFilesNamedFromTheGame)
{
   // The time in the file name is local time, so the zone is pinned for the expected names to hold
   // on any machine. tzset makes the C library take up the change.
   setenv("TZ", "UTC", 1);
   tzset();
   Recording game = quick_game();
   game.ended = 1798385520;   // 2026-12-27 15:32 UTC
   char name[REPLAY_FILE_NAME_BYTES];
   // The first name carries no number; from the second on it is added at the end, as in "-3"
   // below.
   replay_file_name(&game, 1, name);
   EXPECT_STREQ(name, "dunecoil-2026-12-27-1532-1469-quick.dcreplay");
   game.pace = PACE_FRANTIC;
   replay_file_name(&game, 3, name);
   EXPECT_STREQ(name, "dunecoil-2026-12-27-1532-1469-frantic-3.dcreplay");
   game.pace = PACE_QUICK;
   // A file already there is never replaced: the next name is taken.
   scratch_.write_file("dunecoil-2026-12-27-1532-1469-quick.dcreplay", "mine", 4);
   // Starts as true, so the false expected below must have been written by the export.
   bool before = true;
   ASSERT_EQ(replay_file_export(&game, "1.0.0", name, &before), 0);
   EXPECT_FALSE(before);
   EXPECT_STREQ(name, "dunecoil-2026-12-27-1532-1469-quick-2.dcreplay");
   EXPECT_EQ(scratch_.read_file("dunecoil-2026-12-27-1532-1469-quick.dcreplay"), "mine");
   Recording back;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   int error_number;
   ASSERT_EQ(replay_file_read(name, &back, made_by, &error_number), REPLAY_FILE_OK);
   EXPECT_TRUE(recording_same(&back, &game));
   // The environment belongs to the whole process, so the zone is taken out again for the tests
   // that follow.
   unsetenv("TZ");
   tzset();
}

// A file that appears under the free name after every look and before the last step is kept
// as it is: the game goes to the next name, and says which.
TEST_F(ReplayFileTest, AFileMadeJustBeforeTheLastStepIsNeverReplaced)
{
   Recording game = quick_game();
   game.ended = 1798385520;
   char first[REPLAY_FILE_NAME_BYTES], second[REPLAY_FILE_NAME_BYTES];
   // The expected names are asked for and not spelled out, so this test works in any time zone.
   replay_file_name(&game, 1, first);
   replay_file_name(&game, 2, second);
   // From here on, the first call to rename, renameat2 or link with this target finds the name
   // taken, though it was free when the export looked.
   planted_name = first;
   char name[REPLAY_FILE_NAME_BYTES];
   bool before = true;
   ASSERT_EQ(replay_file_export(&game, "1.0.0", name, &before), 0);
   EXPECT_EQ(planted_name, nullptr) << "the export never reached its last step";
   // The pointer leads into a local array, so it must not stay set once the test returns.
   planted_name = nullptr;
   EXPECT_FALSE(before);
   EXPECT_STREQ(name, second);
   EXPECT_EQ(scratch_.read_file(first), "theirs");
   Recording back;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   int error_number;
   ASSERT_EQ(replay_file_read(second, &back, made_by, &error_number), REPLAY_FILE_OK);
   EXPECT_TRUE(recording_same(&back, &game));
   // No temporary copy is left beside them.
   int entries = 0;
   DIR *dir = opendir(".");
   ASSERT_NE(dir, nullptr);
   // Counts names that contain the ending anywhere, so a copy with something added after it counts
   // too; names that begin with a dot are left out.
   while (struct dirent *entry = readdir(dir))
      entries += entry->d_name[0] != '.' && strstr(entry->d_name, ".dcreplay") ? 1 : 0;
   closedir(dir);
   // The two are the planted file and the exported game.
   EXPECT_EQ(entries, 2) << "a temporary copy was left behind";
}

// The same game exported again names the file it went to and writes no copy; another game
// ended in the same minute with the same score still gets a file of its own.
TEST_F(ReplayFileTest, AGameExportedBeforeIsNotWrittenAgain)
{
   Recording game = quick_game();
   game.ended = 1798385520;
   char name[REPLAY_FILE_NAME_BYTES], again[REPLAY_FILE_NAME_BYTES];
   bool before = true;
   ASSERT_EQ(replay_file_export(&game, "1.0.0", name, &before), 0);
   EXPECT_FALSE(before);
   // The other version text would give other bytes, so the earlier file has to be recognised by
   // the game in it and not by comparing whole files.
   ASSERT_EQ(replay_file_export(&game, "1.0.1", again, &before), 0);
   EXPECT_TRUE(before);
   EXPECT_STREQ(again, name);
   char second[REPLAY_FILE_NAME_BYTES];
   replay_file_name(&game, 2, second);
   EXPECT_NE(access(second, F_OK), 0) << "a copy was written";

   // Only the player's name differs, and that is no part of the file name. Both games therefore
   // want the same first name, and the second has to move on to number 2.
   Recording other = game;
   recording_set_name(&other, "Someone Else");
   ASSERT_EQ(replay_file_export(&other, "1.0.0", again, &before), 0);
   EXPECT_FALSE(before);
   EXPECT_STREQ(again, second);
}

// The check's one line and its status, for a game as recorded, a copy
// with one pick altered, and a damaged file.
TEST_F(ReplayFileTest, TheCheckSaysWhetherTheGameEndsAsRecorded)
{
   Recording game = quick_game();
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "0.9.1", &bytes);
   scratch_.write_file("good.dcreplay", bytes.data(), bytes.size());
   // The pick that stands longest before the next one, aimed elsewhere.
   Recording altered = game;
   size_t longest = 0;
   // Finds the pick with the widest gap to the next, the first one if several are equal. With
   // picks at steps 0, 10, 50 and 60 the gaps are 10, 40 and 10, so longest becomes 1. A long gap
   // gives the changed aim the most time to alter the game.
   for (size_t i = 0; i + 1 < game.picks.size(); i++)
      if (game.picks[i + 1].step - game.picks[i].step >
          game.picks[longest + 1].step - game.picks[longest].step)
         longest = i;
   RecordedPick *pick = &altered.picks[longest];
   // Half of the 5120 faces further on, wrapped round: 100 becomes 2660 and 3000 becomes 440. The
   // result is always another face and always one that exists.
   pick->result.face = (pick->result.face + 2560) % 5120;
   // Encoding writes a fitting checksum, so the altered file reads without error and only playing
   // the game through can show the difference.
   replay_file_encode(&altered, "0.9.1", &bytes);
   scratch_.write_file("altered.dcreplay", bytes.data(), bytes.size());
   // Flips one bit of the stored hash itself, so the contents are whole but no longer match it.
   bytes[bytes.size() - 1] ^= 1;
   scratch_.write_file("damaged.dcreplay", bytes.data(), bytes.size());
   struct Case { const char *path; int status; const char *line; };
   // Each line is compared as a beginning only, since the step at which the altered game parts
   // from its record is not fixed here.
   const Case CASES[] = {
      { "good.dcreplay", REPLAY_CHECK_AS_RECORDED,
        "\"Ann O'Neil\", High detail, score 1469, length 140, 6542 steps, ended by a bite: "
        "as recorded\n" },
      { "altered.dcreplay", REPLAY_CHECK_DIFFERS, "\"Ann O'Neil\": not as recorded: at step " },
      { "damaged.dcreplay", REPLAY_CHECK_REFUSED,
        "\"damaged.dcreplay\": it is damaged (its checksum does not match)\n" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.path);
      char *text = nullptr;
      size_t size = 0;
      FILE *out = open_memstream(&text, &size);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(replay_check_file(c.path, out), c.status);
      // Closing the stream brings text and size up to date, so they are read only after it; the
      // buffer then belongs to the test, which frees it.
      fclose(out);
      std::string line(text, size);
      free(text);
      EXPECT_EQ(line.compare(0, strlen(c.line), c.line), 0) << line;
      // Exactly one line break, so nothing may follow the line whose beginning was matched.
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
      if (c.status == REPLAY_CHECK_DIFFERS) {
         EXPECT_NE(line.find("made by version 0.9.1"), std::string::npos) << line;
      }
   }
}

}  // namespace
