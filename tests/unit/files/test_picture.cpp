// Pictures: the header check field by field, the crafted corpus, files that are no file, and the reasons given.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files/picture.h"
#include "support.h"

// A plain 24-bit picture of w x h as the library's save_bitmap writes it.
static std::vector<unsigned char> plain_picture(int w, int h)
{
   // Rows are padded up to a multiple of four bytes: w = 5 gives 15 bytes of pixels and a row of
   // 16, w = 4 gives exactly 12.
   const int row = (w * 3 + 3) / 4 * 4;
   // The 0x40 fill is the pixel data itself. Equal bytes in all three channels make each pixel the
   // same grey, which the rewriting and swapping tests below look for.
   std::vector<unsigned char> file(PICTURE_HEADER_SIZE + (size_t)row * h, 0x40);
   auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; i++)
         file[at + i] = (unsigned char)(v >> (8 * i));
   };
   // Clearing the headers also zeroes the compression and colour-count fields, which are not set
   // again below. The case table relies on both being zero until a row changes them.
   memset(file.data(), 0, PICTURE_HEADER_SIZE);
   file[0] = 'B';
   file[1] = 'M';
   put32(2, (uint32_t)file.size());
   put32(10, PICTURE_HEADER_SIZE);
   put32(14, 40);
   put32(18, (uint32_t)w);
   put32(22, (uint32_t)h);
   // Planes and depth are 16-bit fields, but writing the low byte is enough because the high byte
   // was just cleared and both values are below 256.
   file[26] = 1;
   file[28] = 24;
   return file;
}

static bool check(const std::vector<unsigned char> &file, long long length, PictureSize *size)
{
   // The bytes at hand and the length claimed for the file are passed separately, so a test can
   // describe a large file without allocating its pixels.
   return picture_check_header(file.data(), file.size(), length, size);
}

// One field of the header changed, and whether the check must still take it.
struct HeaderCase {
   const char *what;
   int at;           // byte offset of the field
   // A count of 0 leaves the header as plain_picture built it; the first three rows use that to
   // vary the length alone.
   int bytes;        // 1, 2 or 4
   // Signed, so that a row can hold -4. Its low four bytes, FC FF FF FF in file order, are the
   // negative height of a top-down picture.
   int64_t value;
   long long extra;  // added to the file's length
   bool accepted;
};

// The extra length makes each size case fail or pass for the size alone. Width 4096 needs rows of
// 12288 bytes, four of them 49152, which is the 48 already there plus 49104. Width 4097 needs
// padded rows of 12292, 49168 in all, or 48 plus 49120. So 4097 is refused although its rows would
// fit, and the same holds for the heights.
static const HeaderCase HEADER_CASES[] = {
   /* what                            at  bytes value        extra   accepted */
   { "unchanged",                     0,  0,    0,           0,      true  },
   { "one byte more than needed",     0,  0,    0,           1,      true  },
   { "one byte short",                0,  0,    0,          -1,      false },
   { "not BM",                        1,  1,    'N',         0,      false },
   { "OS/2 info header",              14, 4,    12,          0,      false },
   { "a longer info header",          14, 4,    108,         0,      false },
   { "two planes",                    26, 2,    2,           0,      false },
   { "zero planes",                   26, 2,    0,           0,      false },
   { "depth 0",                       28, 2,    0,           0,      false },
   { "depth 16",                      28, 2,    16,          0,      false },
   { "depth 32 (rows fit)",           28, 2,    32,          0,      true  },
   { "depth 64",                      28, 2,    64,          0,      false },
   { "run-length 8",                  30, 4,    1,           0,      false },
   { "run-length 4",                  30, 4,    2,           0,      false },
   { "bit fields",                    30, 4,    3,           0,      false },
   { "width 0",                       18, 4,    0,           0,      false },
   { "width 4096",                    18, 4,    4096,        49104,  true  },
   { "width 4097",                    18, 4,    4097,        49120,  false },
   { "height 0",                      22, 4,    0,           0,      false },
   { "height 4096",                   22, 4,    4096,        49104,  true  },
   { "height 4097",                   22, 4,    4097,        49116,  false },
   { "top-down height",               22, 4,    -4,          0,      false },
   { "data at 53",                    10, 4,    53,          0,      false },
   { "data after a 4-byte palette",   10, 4,    58,          4,      true  },
   { "data after 1024 palette bytes", 10, 4,    54 + 1024,   1024,   true  },
   { "data after 1028 palette bytes", 10, 4,    54 + 1028,   1028,   false },
   { "palette not in whole entries",  10, 4,    56,          2,      false },
   { "data past the end",             10, 4,    1 << 30,     0,      false },
   { "colours beyond the palette",    46, 4,    1,           0,      false },
};

class PictureHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(PictureHeader, TakesOnlyWhatTheReaderReadsRight)
{
   const HeaderCase &c = GetParam();
   // 4 x 4 at 24 bits: 12-byte rows, 48 bytes of pixels.
   std::vector<unsigned char> file = plain_picture(4, 4);
   // Writes the value low byte first, as the format stores it. The cast to unsigned comes before
   // the shift, so a negative value gives its two's complement bytes.
   for (int i = 0; i < c.bytes; i++)
      file[c.at + i] = (unsigned char)((uint64_t)c.value >> (8 * i));
   // The 32-bit case needs rows of 16 bytes: 64 bytes in all.
   long long length = (long long)file.size() + c.extra + (c.value == 32 && c.at == 28 ? 16 : 0);
   // Starts at -1 so that a check which accepts the header but never fills in the size fails the
   // comparisons below.
   PictureSize size = { -1, -1, -1 };
   EXPECT_EQ(check(file, length, &size), c.accepted) << c.what;
   // Only the rows that leave the header alone are held to 4 x 4; accepted rows such as width 4096
   // change the size on purpose.
   if (c.accepted && c.at == 0) {
      EXPECT_EQ(size.width, 4);
      EXPECT_EQ(size.height, 4);
   }
}

// Makes one test of each table row, so a new case needs only a new row.
INSTANTIATE_TEST_SUITE_P(Fields, PictureHeader, ::testing::ValuesIn(HEADER_CASES));

TEST(PictureHeaderBytes, FewerThanTheTwoHeadersAreRefused)
{
   std::vector<unsigned char> file = plain_picture(1, 1);
   PictureSize size;
   // The claimed length stays that of the whole file while the count of bytes at hand runs from
   // zero to one short of the headers. A refusal can therefore come only from the missing header
   // bytes.
   for (size_t cut = 0; cut < PICTURE_HEADER_SIZE; cut++)
      EXPECT_FALSE(picture_check_header(file.data(), cut, (long long)file.size(), &size))
         << cut;
}

TEST(PictureHeaderBytes, IndexedPicturesCarryTheWholePalette)
{
   // At each depth the full 256 entries pass and a shorter palette is refused, even where it
   // covers the depth: two entries are enough for 1-bit pixels, yet that row must fail.
   struct Case { int bits; int entries; bool accepted; };
   const Case cases[] = {
      /* bits entries accepted */
      { 1,   256,    true  },
      { 1,   2,      false },
      { 4,   256,    true  },
      { 4,   16,     false },
      { 8,   256,    true  },
      { 8,   255,    false },
      { 8,   0,      false },
   };
   for (const Case &c : cases) {
      std::vector<unsigned char> file = plain_picture(1, 1);
      file[28] = (unsigned char)c.bits;
      // Four bytes an entry: after a 54-byte header 256 entries put the pixels at 1078, or 0x436,
      // stored as 0x36 and 0x04. The upper two bytes of the offset stay zero in all the cases.
      uint32_t data_at = PICTURE_HEADER_SIZE + 4 * c.entries;
      file[10] = (unsigned char)data_at;
      file[11] = (unsigned char)(data_at >> 8);
      PictureSize size;
      // A 1 x 1 row takes four bytes at 1, 4 and 8 bits alike, so data_at + 4 is the exact length.
      // The palette is only claimed through that length; the vector does not hold it.
      EXPECT_EQ(check(file, data_at + 4, &size), c.accepted) << c.bits << " " << c.entries;
   }
}

// The committed corpus of the fuzz target: every "good_" file loads with the
// size its header gives, every other one is refused before the library.
static std::vector<std::string> corpus_files(void)
{
   std::vector<std::string> names;
   DIR *dir = opendir(DUNECOIL_CORPUS_DIR);
   // A directory that cannot be opened gives an empty list, not an error, so each caller has to
   // check that it saw enough files.
   if (!dir)
      return names;
   while (struct dirent *entry = readdir(dir))
      if (strstr(entry->d_name, ".bmp"))
         names.push_back(entry->d_name);
   closedir(dir);
   return names;
}

TEST(PictureCorpus, AcceptedFilesLoadAtTheirSizeAndTheRestAreRefused)
{
   std::vector<std::string> names = corpus_files();
   // Without this floor an empty or misplaced corpus would make the loop run zero times and the
   // test pass.
   ASSERT_GT(names.size(), 20u);
   int accepted = 0;
   for (const std::string &name : names) {
      std::string path = std::string(DUNECOIL_CORPUS_DIR) + "/" + name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test:
      // "not_good_x.bmp" does not count as good.
      bool good = name.rfind("good_", 0) == 0;
      PictureSize size = { 0, 0, 0 };
      // Plants a stale error number, so a refusal that merely leaves errno alone is caught by the
      // comparison with 0 below.
      errno = ENOMEM;
      bool ok = picture_check(path.c_str(), &size);
      ASSERT_EQ(ok, good) << name;
      if (!ok) {
         EXPECT_EQ(errno, 0) << name << ": a refusal is the game's own, not the system's";
         continue;
      }
      accepted++;
      // The library now loads the same path, which ties the size reported by the check to the size
      // really decoded.
      BITMAP *picture = load_bitmap(path.c_str(), NULL);
      ASSERT_NE(picture, nullptr) << name;
      EXPECT_EQ(picture->w, size.width) << name;
      EXPECT_EQ(picture->h, size.height) << name;
      destroy_bitmap(picture);
   }
   EXPECT_GE(accepted, 5);
}

TEST(PictureCheck, TheGamesOwnPicturesPass)
{
   const struct { const char *name; int w, h; } pictures[] = {
      { "mars.bmp", 320, 240 },
      { "eye.bmp",  10,  10  },
   };
   for (const auto &p : pictures) {
      std::string path = std::string(DUNECOIL_DATA_DIR) + "/" + p.name;
      PictureSize size = { 0, 0, 0 };
      ASSERT_TRUE(picture_check(path.c_str(), &size)) << p.name;
      EXPECT_EQ(size.width, p.w);
      EXPECT_EQ(size.height, p.h);
   }
}

TEST(PictureCheck, PicturesTheLibrarySavesPassAtEveryDepth)
{
   ScratchDir dir(false);
   for (int depth : { 8, 15, 16, 24, 32 }) {
      test_set_depth(depth);
      // Width 13 forces row padding at both 8 and 24 bits: 13 bytes become 16, and 39 become 40.
      BITMAP *made = create_bitmap(13, 3);
      // At 8 bits a pixel is a palette index, so a plain 7 is used; at the other depths makecol
      // packs the three channels for the depth just set.
      clear_to_color(made, depth == 8 ? 7 : makecol(10, 200, 30));
      PALETTE pal;
      get_palette(pal);
      ASSERT_EQ(save_bitmap("made.bmp", made, pal), 0);
      destroy_bitmap(made);
      PictureSize size = { 0, 0, 0 };
      EXPECT_TRUE(picture_check("made.bmp", &size)) << depth;
      EXPECT_TRUE(size.width == 13 && size.height == 3) << depth;
   }
   // The depth is shared by the whole process, so it is put back to 16 for the tests that follow.
   test_set_depth(16);
}

TEST(PictureCheck, NoRegularFileIsRefusedWithoutWaiting)
{
   ScratchDir dir(false);
   // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test
   // here.
   ASSERT_EQ(mkfifo("fifo.bmp", 0644), 0);
   ASSERT_EQ(mkdir("dir.bmp", 0755), 0);
   for (const char *name : { "fifo.bmp", "dir.bmp", "/dev/null" }) {
      PictureSize size;
      errno = ENOMEM;
      EXPECT_FALSE(picture_check(name, &size)) << name;
      EXPECT_EQ(errno, 0) << name;
   }
}

TEST(PictureCheck, AMissingFileKeepsTheSystemsReason)
{
   // Nothing is put in the directory, so the look-up itself fails and ENOENT has to survive up to
   // the caller, unlike a refusal of the contents, which leaves 0.
   ScratchDir dir(false);
   PictureSize size;
   EXPECT_FALSE(picture_check("mars.bmp", &size));
   EXPECT_EQ(errno, ENOENT);
}
TEST(PictureLoad, MissingFileNamesTheSystemError)
{
   ScratchDir dir(false);
   // The load ends the process, so it runs in a child. The parent checks exit code 1 and the
   // child's whole error output: the anchors in the pattern allow nothing before or after the
   // message.
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      picture_load("eye.bmp", "%s: %s");
   }, ::testing::ExitedWithCode(1), "^eye.bmp: No such file or directory$");
}

TEST(PictureLoad, UnreadableFilesGiveTheGamesOwnReasonNeverSuccess)
{
   // All three are shorter than the two headers: 0, 2 and 36 bytes.
   const char *contents[] = { "", "BM", "not a bitmap at all, just some words" };
   for (const char *text : contents) {
      ScratchDir dir(false);
      dir.write_file("mars.bmp", text, strlen(text));
      // With errno at 0 the system's own text would be "Success", which would be a nonsensical
      // reason for a load that failed.
      EXPECT_EXIT({
         test_route_messages_to_stderr();
         errno = 0;
         picture_load("mars.bmp", "%s: %s\n");
      }, ::testing::ExitedWithCode(1),
         "^mars.bmp: not a picture the game can read\n$") << "contents: " << text;
   }
}

TEST(PictureLoad, StaleErrorNumberIsNotTakenAsTheReason)
{
   ScratchDir dir(false);
   // Reading four bytes is no system failure, so the ENOMEM planted below has to be gone by the
   // time the reason is chosen.
   dir.write_file("eye.bmp", "junk", 4);
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      errno = ENOMEM;
      picture_load("eye.bmp", "%s: %s");
   }, ::testing::ExitedWithCode(1), "^eye.bmp: not a picture the game can read$");
}

TEST(PictureLoad, AGoodPictureIsReturned)
{
   ScratchDir dir(false);
   test_set_depth(16);
   BITMAP *made = create_bitmap(7, 5);
   clear_to_color(made, makecol(10, 200, 30));
   ASSERT_EQ(save_bitmap("eye.bmp", made, NULL), 0);
   destroy_bitmap(made);
   BITMAP *loaded = picture_load("eye.bmp", "%s: %s");
   ASSERT_NE(loaded, nullptr);
   EXPECT_EQ(loaded->w, 7);
   EXPECT_EQ(loaded->h, 5);
   destroy_bitmap(loaded);
}

TEST(PictureLoad, ReasonForAnErrorNumber)
{
   // Zero means that no system call failed, so the game's own wording stands in; other numbers
   // give the system's text.
   EXPECT_STREQ(picture_failure_reason(0), PICTURE_UNREADABLE);
   EXPECT_STREQ(picture_failure_reason(ENOENT), "No such file or directory");
}

TEST(PictureLoad, AnEmptyFileAfterAnEarlierFailureGivesTheGamesOwnWords)
{
   ScratchDir dir(false);
   // Opening and reading an empty file succeeds without touching errno, so the ENOENT set below
   // would be reported unless the load clears it.
   dir.write_file("mars.bmp", "", 0);
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      // What a failed look-up before the load leaves behind.
      errno = ENOENT;
      picture_load("mars.bmp", "%s: %s");
   }, ::testing::ExitedWithCode(1), "^mars.bmp: not a picture the game can read$");
}

TEST(PictureLoad, ACraftedFileEndsTheGameBeforeTheLibraryReadsIt)
{
   ScratchDir dir(false);
   std::string crafted = std::string(DUNECOIL_CORPUS_DIR) + "/rle8_run_past_row.bmp";
   // A link's target is resolved from the directory that holds the link, so the corpus path must
   // be absolute. If it were not, the message would be the one for a missing file and the pattern
   // would not match.
   ASSERT_EQ(symlink(crafted.c_str(), "eye.bmp"), 0);
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      picture_load("eye.bmp", "%s: %s");
   }, ::testing::ExitedWithCode(1), "^eye.bmp: not a picture the game can read$");
}

TEST(PictureRead, TheBlockIsWhatTheCheckCountedAndLoadsAsTheFileDoes)
{
   test_set_depth(16);
   int read_count = 0;
   for (const std::string &name : corpus_files()) {
      std::string path = std::string(DUNECOIL_CORPUS_DIR) + "/" + name;
      PictureSize size = { 0, 0, 0 };
      // A pointer that is not null to begin with, so the null expected after a refusal must have
      // been stored by picture_read. It is never freed on that path.
      unsigned char *bytes = (unsigned char *)&size;
      errno = ENOMEM;
      bool ok = picture_read(path.c_str(), &size, &bytes);
      ASSERT_EQ(ok, name.rfind("good_", 0) == 0) << name;
      if (!ok) {
         EXPECT_EQ(bytes, nullptr) << name;
         EXPECT_EQ(errno, 0) << name;
         continue;
      }
      read_count++;
      // Exactly the headers, palette and rows, taken from the file's start.
      std::vector<unsigned char> file = file_bytes(path);
      // Rounds the row's bits up to whole 32-bit words: 13 pixels at 24 bits are 312 bits, 10
      // words, 40 bytes. The formula also serves depths below 8, where a pixel is less than a
      // byte.
      long long row = ((long long)size.width * file[28] + 31) / 32 * 4;
      long long data_at = file[10] | file[11] << 8 | file[12] << 16 | file[13] << 24;
      ASSERT_EQ(size.bytes, data_at + row * size.height) << name;
      // Must hold before the memcmp below, which would otherwise read past the end of the vector.
      ASSERT_LE(size.bytes, (long long)file.size()) << name;
      EXPECT_EQ(memcmp(bytes, file.data(), (size_t)size.bytes), 0) << name;
      BITMAP *decoded = picture_decode(bytes, size.bytes);
      // The block belongs to the caller and is released with free. Freeing it before the pixels
      // are compared also requires the decoded bitmap to hold its own copy of them.
      free(bytes);
      BITMAP *loaded = load_bmp(path.c_str(), NULL);
      ASSERT_NE(decoded, nullptr) << name;
      ASSERT_NE(loaded, nullptr) << name;
      EXPECT_TRUE(same_pixels(decoded, loaded)) << name;
      destroy_bitmap(decoded);
      destroy_bitmap(loaded);
   }
   EXPECT_GE(read_count, 5);
}

TEST(PictureRead, NoRegularFileAndAMissingOneAreRefusedWithTheirReasons)
{
   ScratchDir dir(false);
   ASSERT_EQ(mkfifo("fifo.bmp", 0644), 0);
   // /dev/zero would supply bytes without end, so it has to be refused by its kind, not by reading
   // it. Only the missing name keeps a system error.
   const struct { const char *name; int error; } CASES[] = {
      { "fifo.bmp",    0      },
      { "/dev/zero",   0      },
      { "missing.bmp", ENOENT },
   };
   for (const auto &c : CASES) {
      PictureSize size;
      unsigned char *bytes = (unsigned char *)&size;
      errno = ENOMEM;
      EXPECT_FALSE(picture_read(c.name, &size, &bytes)) << c.name;
      EXPECT_EQ(errno, c.error) << c.name;
      EXPECT_EQ(bytes, nullptr) << c.name;
   }
}

// Writes the file in place, as a hostile rewriter would: cut to nothing,
// then written again, so that a reader may find it at any length.
static void rewrite_in_place(const char *name, const std::vector<unsigned char> &bytes)
{
   int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
   if (fd < 0)
      return;
   for (size_t at = 0; at < bytes.size();) {
      // Small pieces widen the time in which a reader finds the file incomplete: the 200 x 150
      // picture is 90054 bytes and takes at least 176 writes.
      ssize_t n = write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 512));
      if (n <= 0)
         break;
      at += (size_t)n;
   }
   close(fd);
}

TEST(PictureRead, APictureRewrittenDuringItsLoadLoadsOrIsRefusedAtOnce)
{
   ScratchDir dir(false);
   test_set_depth(16);
   const std::vector<unsigned char> big = plain_picture(200, 150);
   const std::vector<unsigned char> small = plain_picture(3, 2);
   // The file exists before the thread starts, and the rewriter truncates it but never unlinks it.
   // A refusal below can thus not be a missing name, and errno must stay 0.
   rewrite_in_place("mars.bmp", big);
   std::atomic<bool> done{false};
   std::thread rewriter([&] {
      for (int i = 0; !done; i++) {
         rewrite_in_place("mars.bmp", i % 2 ? small : big);
         // Whole for a moment now and then, so that some loads succeed.
         std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
   });
   // Should a load loop on a file it cannot finish, the alarm ends the run.
   alarm(60);
   // Until enough loads have come through, however the two threads fall.
   const int TRIES = 4000, LOADED_ENOUGH = 20, TRIES_AT_MOST = 100000;
   int loaded = 0, refused = 0;
   // Runs at least 4000 tries, goes on until 20 have loaded, and gives up at 100000 so that a
   // starved rewriter cannot keep it going for ever.
   for (int i = 0; i < TRIES_AT_MOST && (i < TRIES || loaded < LOADED_ENOUGH); i++) {
      // The block the read is likely to get next, filled with what no
      // picture here holds: rows left unread would show it.
      void *bait = malloc(big.size());
      memset(bait, 0xee, big.size());
      free(bait);
      PictureSize size;
      unsigned char *bytes;
      errno = 0;
      if (!picture_read("mars.bmp", &size, &bytes)) {
         EXPECT_EQ(errno, 0);
         refused++;
         continue;
      }
      BITMAP *picture = picture_decode(bytes, size.bytes);
      free(bytes);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->w, size.width);
      EXPECT_EQ(picture->h, size.height);
      EXPECT_TRUE((size.width == 200 && size.height == 150) ||
                  (size.width == 3 && size.height == 2));
      // Both pictures are one grey: a row read short would show otherwise.
      int grey = makecol(0x40, 0x40, 0x40), wrong = 0;
      for (int y = 0; y < picture->h; y++)
         for (int x = 0; x < picture->w; x++)
            wrong += getpixel(picture, x, y) != grey;
      EXPECT_EQ(wrong, 0);
      destroy_bitmap(picture);
      loaded++;
   }
   alarm(0);
   // The rewriter looks at the flag once a round, so the join waits for at most one rewrite and
   // its pause. It has to end before the scratch directory goes away.
   done = true;
   rewriter.join();
   std::cout << "rewritten during the load: " << loaded << " loaded, " << refused
             << " refused\n";
   EXPECT_GE(loaded, LOADED_ENOUGH);
}

TEST(PictureLoad, APictureSwappedDuringTheGamesLoadGivesWhatWasCheckedOrNothing)
{
   ScratchDir dir(false);
   test_set_depth(16);
   // The swapper points the name at a good picture and at one the check
   // refuses (16 bits a pixel) but the library would load, in turn, each
   // time in one rename: every open finds one whole file or the other. A
   // load that opened the name anew after the check would get the
   // refused one now and then.
   const std::vector<unsigned char> good = plain_picture(200, 150);
   std::vector<unsigned char> refused = plain_picture(5, 5);
   // Only the depth is wrong. At 16 bits a row of 5 pixels takes 12 bytes, 60 for five rows, and
   // the file holds 80, so the length gives no ground for a refusal.
   refused[28] = 16;
   rewrite_in_place("good.bmp", good);
   rewrite_in_place("refused.bmp", refused);
   ASSERT_EQ(symlink("good.bmp", "mars.bmp"), 0);
   // Each copy loads under a rewriter of its own until a load is refused,
   // which ends it through the fatal error; a copy that loops in the
   // library is killed at the bound and counted.
   const int COPIES = 80, LOADS = 100;
   // The bound is for one whole copy with up to 100 loads, not for a single load.
   const auto BOUND = std::chrono::seconds(10);
   int hung = 0, ended = 0;
   for (int copy = 0; copy < COPIES; copy++) {
      // Empties the output buffers before the fork; otherwise the child would inherit unwritten
      // text and print it a second time when it exits.
      fflush(NULL);
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
         std::thread rewriter([&] {
            for (int i = 0;; i++) {
               // Clears a link left by an earlier copy that ended between symlink and rename.
               // Without it symlink would fail on the existing name and the swapping would stop.
               unlink("swap.link");
               if (symlink(i % 2 ? "refused.bmp" : "good.bmp", "swap.link") == 0)
                  rename("swap.link", "mars.bmp");
            }
         });
         // The loop has no end, so the thread cannot be joined; it dies with the child process.
         rewriter.detach();
         for (int i = 0; i < LOADS; i++) {
            // Does not return on a refusal: the fatal error ends the child with code 1, which the
            // parent counts as a proper outcome.
            BITMAP *picture = picture_load("mars.bmp", "%s: %s");
            bool right = picture->w == 200 && picture->h == 150;
            for (int y = 0; right && y < picture->h; y++)
               for (int x = 0; x < picture->w; x++)
                  right = right && getpixel(picture, x, y) == makecol(0x40, 0x40, 0x40);
            // Code 2 is kept for a wrong picture, apart from 1 for a refusal and 0 for a full run.
            // _exit skips the exit handlers and static destructors, which must not run while the
            // swapper is still going.
            if (!right)
               _exit(2);
            destroy_bitmap(picture);
         }
         _exit(0);
      }
      int status = 0;
      auto until = std::chrono::steady_clock::now() + BOUND;
      // With WNOHANG the call returns 0 as long as the child runs, so the parent can watch the
      // clock between looks.
      while (waitpid(child, &status, WNOHANG) == 0) {
         if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            // Waits for the killed child so that no zombie stays behind. The status then tells of
            // a signal, so neither exit-code test below counts this copy.
            waitpid(child, &status, 0);
            hung++;
            break;
         }
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (WIFEXITED(status)) {
         EXPECT_NE(WEXITSTATUS(status), 2) << "a load gave a picture the check refuses";
      }
      ended += WIFEXITED(status) && WEXITSTATUS(status) == 1;
   }
   std::cout << COPIES << " copies: " << hung << " hung, " << ended << " ended on a refused load\n";
   // Refusals are only reported, since how many occur depends on timing. A hang or a wrong picture
   // is what fails the test.
   EXPECT_EQ(hung, 0);
}
