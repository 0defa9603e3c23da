// Tests of the table of best games: ranking and ties, joining two tables, the file's bytes and damaged files.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "history/pace.h"
#include "history/table.h"
#include "history/table_file.h"
#include "history/table_format.h"
#include "files/safe_file.h"

#include "support.h"

namespace {

// A finished game as the table sees it, with a few picks and runs.
Recording game(int lod, int score, int64_t ended, uint32_t seed = 1)
{
   Recording r;
   r.lod = lod;
   r.snake_style = (int)(seed & 1);
   r.score = score;
   r.length = 5 + score % 50;
   r.steps = 1000 + (uint32_t)score;
   r.end = RECORDING_END_BITE;
   r.ended = ended;
   r.seed = seed;
   r.overflowed = false;
   for (uint32_t i = 0; i < 3 + seed % 4; i++)
      r.picks.push_back(RecordedPick{ 10 * i, PickResult{ (int32_t)(i * 7), 0.01f * (float)(i + 1) } });
   r.runs.push_back(SteerRun{ 5, 1 });
   r.runs.push_back(SteerRun{ 9, 0 });
   return r;
}

// The scores of one level of detail, best first.
std::vector<int> scores(const Table &table, int lod)
{
   int indices[TABLE_PER_LOD];
   int count = table_lod_entries(&table, lod, indices);
   std::vector<int> out;
   for (int i = 0; i < count; i++)
      out.push_back(table.entries[(size_t)indices[i]].score);
   return out;
}

TEST(TableTest, GamesAreRankedByScoreAndTiesKeepTheOlderAbove)
{
   Table table;
   EXPECT_EQ(table_insert(&table, &(const Recording &)game(3, 50, 100)), 0);
   EXPECT_EQ(table_insert(&table, &(const Recording &)game(3, 80, 200)), 0);
   EXPECT_EQ(table_insert(&table, &(const Recording &)game(3, 50, 300)), 2);   // the tie goes below
   EXPECT_EQ(table_insert(&table, &(const Recording &)game(3, 50, 50)), 1);    // an older one above
   EXPECT_EQ(table_insert(&table, &(const Recording &)game(2, 10, 10)), 0);    // another level
   EXPECT_EQ(scores(table, 3), (std::vector<int>{ 80, 50, 50, 50 }));
   int indices[TABLE_PER_LOD];
   table_lod_entries(&table, 3, indices);
   EXPECT_EQ(table.entries[(size_t)indices[1]].ended, 50);
   EXPECT_EQ(table.entries[(size_t)indices[2]].ended, 100);
   EXPECT_EQ(table.entries[(size_t)indices[3]].ended, 300);
   EXPECT_EQ(scores(table, 2), (std::vector<int>{ 10 }));
   EXPECT_TRUE(scores(table, 4).empty());
}

TEST(TableTest, OnlyTheTenBestOfALevelAreKept)
{
   struct Case {
      const char *what;
      Recording game;
      int place;
   };
   Table table;
   for (int i = 1; i <= TABLE_PER_LOD; i++)
      ASSERT_GE(table_insert(&table, &(const Recording &)game(4, 10 * i, i)), 0);
   Recording overflowed = game(4, 1000, 1);
   overflowed.overflowed = true;
   const Case CASES[] = {
      { "zero",         game(4, 0, 99),    -1 },
      { "below tenth",  game(4, 5, 99),    -1 },
      { "tie of tenth", game(4, 10, 99),   -1 },   // the older one stays
      { "past caps",    overflowed,        -1 },
      { "no such lod",  game(5, 500, 99),  -1 },
      { "already in",   game(4, 100, 10),  0 },
      { "new best",     game(4, 500, 99),  0 },
      { "fifth",        game(4, 75, 99),   4 },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(table_insert(&table, &c.game), c.place);
      EXPECT_EQ(scores(table, 4).size(), (size_t)TABLE_PER_LOD);
   }
   EXPECT_EQ(scores(table, 4), (std::vector<int>{ 500, 100, 90, 80, 75, 70, 60, 50, 40, 30 }));
}

TEST(TableTest, TwoTablesJoinTheSameWayInEitherOrder)
{
   Table a, b;
   for (int i = 0; i < 8; i++) {
      Recording g = game(2 + i % 3, 10 + 7 * i, 1000 + i, (uint32_t)i);
      table_insert(i % 2 ? &a : &b, &g);
      table_insert(&a, &(const Recording &)game(3, 40 + i, 2000 + i, 50 + (uint32_t)i));
      table_insert(&b, &(const Recording &)game(3, 45 + i, 2000 + i, 90 + (uint32_t)i));
   }
   // A game both have: kept once.
   Recording shared = game(4, 300, 7, 3);
   table_insert(&a, &shared);
   table_insert(&b, &shared);
   // Same score and time, games of their own: the seed decides.
   table_insert(&a, &(const Recording &)game(2, 77, 5, 8));
   table_insert(&b, &(const Recording &)game(2, 77, 5, 4));

   Table ab = a, ba = b;
   table_merge(&ab, &b);
   table_merge(&ba, &a);
   ASSERT_EQ(ab.entries.size(), ba.entries.size());
   for (size_t i = 0; i < ab.entries.size(); i++)
      EXPECT_TRUE(recording_same(&ab.entries[i], &ba.entries[i])) << i;
   EXPECT_EQ(scores(ab, 3), (std::vector<int>{ 59, 52, 51, 50, 49, 48, 47, 47, 46, 46 }));
   EXPECT_EQ(scores(ab, 4).front(), 300);
   EXPECT_EQ(std::count_if(ab.entries.begin(), ab.entries.end(),
                           [&](const Recording &r) { return recording_same(&r, &shared); }), 1);
}

// Games alike in everything but the keys held on the way are two games:
// each is kept, in one order whichever came first, in an insert and in a
// join alike.
TEST(TableTest, GamesAlikeInAllButTheKeysHeldAreBothKept)
{
   const struct { const char *what; int run; int step_change; int keys_change; bool extra_run; } CASES[] = {
      { "other keys in the first run",  0, 0, 1, false },
      { "other keys in the last run",   1, 0, 3, false },
      { "a run that starts later",      1, 2, 0, false },
      { "one more run",                 0, 0, 0, true  },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.what);
      Recording a = game(3, 10, 1, 1), b = a;
      b.runs[(size_t)c.run].step += (uint32_t)c.step_change;
      b.runs[(size_t)c.run].keys = (uint8_t)((b.runs[(size_t)c.run].keys + c.keys_change) & 3);
      if (c.extra_run)
         b.runs.push_back(SteerRun{ 20, 2 });
      EXPECT_FALSE(recording_same(&a, &b));
      Table one, two, joined, other;
      table_insert(&one, &a);
      EXPECT_GE(table_insert(&one, &b), 0);
      table_insert(&two, &b);
      table_insert(&two, &a);
      table_insert(&joined, &a);
      table_insert(&other, &b);
      table_merge(&joined, &other);
      ASSERT_EQ(one.entries.size(), 2u);
      ASSERT_EQ(two.entries.size(), 2u);
      ASSERT_EQ(joined.entries.size(), 2u);
      for (size_t i = 0; i < 2; i++) {
         EXPECT_TRUE(recording_same(&one.entries[i], &two.entries[i])) << i;
         EXPECT_TRUE(recording_same(&one.entries[i], &joined.entries[i])) << i;
      }
   }
}

// Two copies started in the same second share their seed and may end at
// the same second with the same score: both games are kept, in one order
// whichever came first, and the file reads back.
TEST(TableTest, GamesAlikeInAllButTheirStepsAreBothKept)
{
   Recording a = game(3, 10, 1, 1), b = game(3, 10, 1, 1);
   b.steps += 1;
   Recording c = b;
   c.picks[0].result.turn_speed = 0.5f;
   Table one, two;
   for (const Recording *g : { &a, &b, &c })
      table_insert(&one, g);
   for (const Recording *g : { &c, &b, &a })
      table_insert(&two, g);
   ASSERT_EQ(one.entries.size(), 3u);
   ASSERT_EQ(two.entries.size(), 3u);
   for (size_t i = 0; i < 3; i++)
      EXPECT_TRUE(recording_same(&one.entries[i], &two.entries[i])) << i;
   std::vector<unsigned char> bytes;
   table_format_encode(&one, &bytes);
   Table back;
   EXPECT_TRUE(table_format_decode(bytes.data(), bytes.size(), &back));
   EXPECT_EQ(back.entries.size(), 3u);
}

// A full table: every pace and level ten games, every game at its caps
// and its name as long as a name can be.
std::unique_ptr<Table> full_table()
{
   std::unique_ptr<Table> table(new Table);
   for (int pace = 0; pace < PACE_COUNT; pace++)
   for (int lod = TABLE_LOD_FIRST; lod <= TABLE_LOD_LAST; lod++)
      for (int i = 0; i < TABLE_PER_LOD; i++) {
         Recording g = game(lod, 100 + i, 1700000000 + i, (uint32_t)(lod * 100 + i));
         g.pace = pace;
         g.view = i % 2;
         // Sixteen euro signs, the longest name in bytes.
         recording_set_name(&g, "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"
                                "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac");
         g.sent = i % 3 == 0;
         g.picks.clear();
         g.runs.clear();
         for (uint32_t k = 0; k < RECORDING_MAX_PICKS; k++)
            g.picks.push_back(RecordedPick{ k, PickResult{ (int32_t)(k % 320), 1.0f / (float)(k + 1) } });
         for (uint32_t k = 0; k < RECORDING_MAX_RUNS; k++)
            g.runs.push_back(SteerRun{ k, (uint8_t)(1 + k % 3) });
         g.steps = 100000;
         EXPECT_GE(table_insert(table.get(), &g), 0);
      }
   return table;
}

TEST(TableTest, FormatRoundTripsEveryField)
{
   Table table;
   Recording quit = game(3, 12, -5, 7);
   quit.end = RECORDING_END_QUIT;
   quit.picks[1].result.turn_speed = HUGE_VALF;   // a click at the very middle
   table_insert(&table, &quit);
   table_insert(&table, &(const Recording &)game(2, 9, (int64_t)1 << 40, 0xFFFFFFFFu));
   table_insert(&table, &(const Recording &)game(4, 2000000000, 3, 2));
   std::unique_ptr<Table> full = full_table();
   for (const Table *t : { (const Table *)&table, (const Table *)full.get() }) {
      std::vector<unsigned char> bytes;
      table_format_encode(t, &bytes);
      Table back;
      ASSERT_TRUE(table_format_decode(bytes.data(), bytes.size(), &back));
      ASSERT_EQ(back.entries.size(), t->entries.size());
      for (size_t i = 0; i < back.entries.size(); i++) {
         EXPECT_TRUE(recording_same(&back.entries[i], &t->entries[i])) << i;
         EXPECT_EQ(back.entries[i].sent, t->entries[i].sent) << i;
      }
      EXPECT_LE(bytes.size(), (size_t)TABLE_FORMAT_MAX_BYTES);
   }
   // The cap is what the fullest table takes, not a byte more.
   std::vector<unsigned char> fullest;
   table_format_encode(full.get(), &fullest);
   EXPECT_EQ(full->entries.size(), (size_t)TABLE_MAX_ENTRIES);
   EXPECT_EQ(fullest.size(), (size_t)TABLE_FORMAT_MAX_BYTES);
   Table empty;
   std::vector<unsigned char> bytes;
   table_format_encode(&empty, &bytes);
   EXPECT_EQ(bytes.size(), (size_t)(TABLE_FORMAT_HEAD_BYTES + TABLE_FORMAT_HASH_BYTES));
   EXPECT_EQ(memcmp(bytes.data(), "DCHS\0\0\0\3\0\0\0\0", 12), 0);
}

// The bytes of a small table, and the same with the hash made right again
// after a change, so that the checks behind the hash are reached too.
std::vector<unsigned char> small_file()
{
   Table table;
   table_insert(&table, &(const Recording &)game(3, 40, 10, 2));
   table_insert(&table, &(const Recording &)game(3, 30, 10, 3));
   std::vector<unsigned char> bytes;
   table_format_encode(&table, &bytes);
   return bytes;
}

void rehash(std::vector<unsigned char> *bytes)
{
   size_t body = bytes->size() - 4;
   uint32_t h = table_format_hash(bytes->data(), body);
   for (int i = 0; i < 4; i++)
      (*bytes)[body + (size_t)i] = (unsigned char)(h >> (24 - 8 * i));
}

// Offsets in the first game, which starts after the 12-byte head and its
// marks.
enum { E = TABLE_FORMAT_HEAD_BYTES + TABLE_FORMAT_MARKS_BYTES, PICKS = E + TABLE_FORMAT_ENTRY_BYTES };

TEST(TableTest, DamagedBytesAreRefused)
{
   struct Damage {
      const char *what;
      void (*apply)(std::vector<unsigned char> *);
      bool fix_hash;
   };
   const Damage DAMAGES[] = {
      { "empty",          [](std::vector<unsigned char> *b) { b->clear(); }, false },
      { "cut short",      [](std::vector<unsigned char> *b) { b->resize(b->size() - 9); }, false },
      { "cut, rehashed",  [](std::vector<unsigned char> *b) { b->resize(b->size() - 9); }, true },
      { "a flipped bit",  [](std::vector<unsigned char> *b) { (*b)[PICKS + 3] ^= 4; }, false },
      { "magic",          [](std::vector<unsigned char> *b) { (*b)[0] = 'X'; }, true },
      { "future version", [](std::vector<unsigned char> *b) { (*b)[7] = 4; }, true },
      { "version 0",      [](std::vector<unsigned char> *b) { (*b)[7] = 0; }, true },
      // The first version's entries are two bytes shorter.
      { "called first",   [](std::vector<unsigned char> *b) { (*b)[7] = 1; }, true },
      // The second version's entries have no marks.
      { "called second",  [](std::vector<unsigned char> *b) { (*b)[7] = 2; }, true },
      { "unknown mark",   [](std::vector<unsigned char> *b) { (*b)[E - 1] = 2; }, true },
      { "every mark",     [](std::vector<unsigned char> *b) { (*b)[E - 1] = 0xFF; }, true },
      { "count 31",       [](std::vector<unsigned char> *b) { (*b)[11] = 31; }, true },
      { "count 3",        [](std::vector<unsigned char> *b) { (*b)[11] = 3; }, true },
      { "count 1",        [](std::vector<unsigned char> *b) { (*b)[11] = 1; }, true },
      { "lod 5",          [](std::vector<unsigned char> *b) { (*b)[E] = 5; }, true },
      { "style 2",        [](std::vector<unsigned char> *b) { (*b)[E + 1] = 2; }, true },
      { "end 0",          [](std::vector<unsigned char> *b) { (*b)[E + 2] = 0; }, true },
      { "pace 1 a second",[](std::vector<unsigned char> *b) { (*b)[E + 3] = 1; }, true },
      { "pace 0",         [](std::vector<unsigned char> *b) { (*b)[E + 3] = 0; }, true },
      { "pace 51",        [](std::vector<unsigned char> *b) { (*b)[E + 3] = 51; }, true },
      { "view 2",         [](std::vector<unsigned char> *b) { (*b)[E + 36] = 2; }, true },
      { "name past end",  [](std::vector<unsigned char> *b) { (*b)[E + 37] = 200; }, true },
      { "name of 17",     [](std::vector<unsigned char> *b) { (*b)[E + 37] = 17; }, true },
      { "name of one",    [](std::vector<unsigned char> *b) { (*b)[E + 37] = 1; }, true },
      { "score 0",        [](std::vector<unsigned char> *b) { memset(&(*b)[E + 4], 0, 4); }, true },
      { "score negative", [](std::vector<unsigned char> *b) { (*b)[E + 4] = 0x80; }, true },
      { "steps 0",        [](std::vector<unsigned char> *b) { memset(&(*b)[E + 12], 0, 4); }, true },
      { "huge pick count",[](std::vector<unsigned char> *b) { (*b)[E + 28] = 0x7F; }, true },
      { "one pick more",  [](std::vector<unsigned char> *b) { (*b)[E + 31]++; }, true },
      { "huge run count", [](std::vector<unsigned char> *b) { (*b)[E + 32] = 0x10; }, true },
      { "pick after end", [](std::vector<unsigned char> *b) { (*b)[PICKS + 10] = 0x7F; }, true },
      { "no such face",   [](std::vector<unsigned char> *b) { (*b)[PICKS + 4] = 0xFF; }, true },
      { "speed NaN",      [](std::vector<unsigned char> *b) { memset(&(*b)[PICKS + 6], 0xFF, 4); }, true },
      { "speed 0",        [](std::vector<unsigned char> *b) { memset(&(*b)[PICKS + 6], 0, 4); }, true },
      // The first game then scores below the second.
      { "out of order",   [](std::vector<unsigned char> *b) { (*b)[E + 7] = 20; }, true },
      { "extra byte",     [](std::vector<unsigned char> *b) { b->insert(b->end() - 4, 0); }, true },
   };
   std::vector<unsigned char> good = small_file();
   Table table;
   ASSERT_TRUE(table_format_decode(good.data(), good.size(), &table));
   ASSERT_EQ(table.entries.size(), 2u);
   for (const Damage &d : DAMAGES) {
      SCOPED_TRACE(d.what);
      std::vector<unsigned char> bytes = good;
      d.apply(&bytes);
      if (d.fix_hash && bytes.size() >= 4)
         rehash(&bytes);
      table.entries.push_back(game(3, 1, 1));
      EXPECT_FALSE(table_format_decode(bytes.data(), bytes.size(), &table));
      EXPECT_TRUE(table.entries.empty());
   }
}

TEST(TableTest, EachPaceAndDetailKeepsItsOwnTen)
{
   Table table;
   struct Group { int pace, lod; };
   const Group GROUPS[] = { { PACE_QUICK, 4 }, { PACE_NORMAL, 4 }, { PACE_CALM, 2 },
                            { PACE_FRANTIC, 4 } };
   for (int i = 0; i <= TABLE_PER_LOD; i++)
      for (const Group &g : GROUPS) {
         Recording r = game(g.lod, 10 + i + 100 * g.pace, 50 + i, (uint32_t)i);
         r.pace = g.pace;
         int would = table_place_for(&table, &r);
         EXPECT_EQ(table_insert(&table, &r), would);
         EXPECT_EQ(would, 0);                         // each a new best
         EXPECT_EQ(table_place_for(&table, &r), 0);   // and in now, at the top
      }
   for (const Group &g : GROUPS) {
      int indices[TABLE_PER_LOD];
      ASSERT_EQ(table_group_entries(&table, g.pace, g.lod, indices), TABLE_PER_LOD);
      for (int i = 0; i < TABLE_PER_LOD; i++) {
         const Recording &r = table.entries[(size_t)indices[i]];
         EXPECT_EQ(r.pace, g.pace);
         EXPECT_EQ(r.score, 10 + TABLE_PER_LOD - i + 100 * g.pace);
      }
   }
   int indices[TABLE_PER_LOD];
   EXPECT_EQ(table_group_entries(&table, PACE_QUICK, 3, indices), 0);
   EXPECT_EQ(table_lod_entries(&table, 4, indices), TABLE_PER_LOD);
   EXPECT_EQ(table.entries[(size_t)indices[0]].pace, PACE_NORMAL);
   // Below the tenth of its own group, though above every game of others.
   Recording low = game(4, 10 + 1 + 100 * PACE_QUICK, 1000);
   low.pace = PACE_QUICK;
   EXPECT_EQ(table_place_for(&table, &low), -1);
   low.score++;
   EXPECT_EQ(table_place_for(&table, &low), TABLE_PER_LOD - 1);
   Recording lost = game(3, 99, 1);
   lost.pace = PACE_COUNT;
   EXPECT_EQ(table_place_for(&table, &lost), -1);
   EXPECT_EQ(table_insert(&table, &lost), -1);
   // The table's order holds in the file: it reads back.
   std::vector<unsigned char> bytes;
   table_format_encode(&table, &bytes);
   Table back;
   EXPECT_TRUE(table_format_decode(bytes.data(), bytes.size(), &back));
   EXPECT_EQ(back.entries.size(), table.entries.size());
}

// The letters of a name, as UTF-8: what the font draws and nothing else.
const char *const ZOE = "Zo\u00eb \u0141ukasiewicz";            // 15 characters, 17 bytes
const char *const EUROS = "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"
                          "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac";   // 16, 48 bytes

TEST(TableTest, NamesHoldTheFontsLettersOnly)
{
   struct Case { const char *name; bool valid; };
   const Case CASES[] = {
      { "", true }, { "Ann", true }, { " ~!\"#$%&'()*+,-.", true },
      { "Sixteen letters.", true }, { "Seventeen letters", false },
      { "caf\u00e9", true }, { ZOE, true }, { EUROS, true },
      { "\u00a1\u00bf\u00ff\u0100\u017f\u00d7", true },
      { "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", true },
      { "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", false },
      { "tab\there", false }, { "new\nline", false }, { "del\x7f", false },
      { "\x1b[2J", false },
      { "c1 \xc2\x80", false },          // a control of Latin-1
      { "nbsp\u00a0", false },           // the font has no no-break space
      { "\u0180", false },               // past Latin Extended-A
      { "\u0416", false },               // Cyrillic: no glyph
      { "caf\xe9", false },              // Latin-1's byte, not UTF-8
      { "caf\xc3", false },              // cut short
      { "\xc3\xa9\xa9", false },         // a stray continuation
      { "\xc1\xa9", false },              // overlong
      { "\xe0\x81\xa9", false },         // overlong in three
      { "\xed\xa0\x80", false },         // a surrogate
      { "\xf4\x90\x80\x80", false },     // past U+10FFFF
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(recording_name_valid(c.name), c.valid);
      Recording r = game(3, 5, 5);
      recording_set_name(&r, "before");
      recording_set_name(&r, c.name);
      EXPECT_STREQ(r.name, c.valid ? c.name : "");
      // Every valid name comes back from the file as it went in.
      Table table;
      table_insert(&table, &r);
      std::vector<unsigned char> bytes;
      table_format_encode(&table, &bytes);
      Table back;
      ASSERT_TRUE(table_format_decode(bytes.data(), bytes.size(), &back));
      EXPECT_STREQ(back.entries[0].name, r.name);
   }
}

// The bytes of a table of one game under the name.
std::vector<unsigned char> one_named_game(const char *name)
{
   Recording named = game(3, 5, 5);
   recording_set_name(&named, name);
   Table table;
   table_insert(&table, &named);
   std::vector<unsigned char> bytes;
   table_format_encode(&table, &bytes);
   return bytes;
}

// A name the file holds that no save could write is refused, its hash
// made right: broken UTF-8, a control, a letter the font lacks, too many
// characters or bytes.
TEST(TableTest, ACraftedNameIsRefused)
{
   const size_t LENGTH = E + TABLE_FORMAT_ENTRY_BYTES - 1, NAME = LENGTH + 1;
   std::vector<unsigned char> bytes = one_named_game("Bob");
   ASSERT_EQ(bytes[LENGTH], 3);
   ASSERT_EQ(memcmp(&bytes[NAME], "Bob", 3), 0);
   for (unsigned char bad : { 0x00, 0x07, 0x1f, 0x7f, 0x80, 0xbf, 0xc3, 0xe2, 0xff }) {
      std::vector<unsigned char> b = bytes;
      b[NAME + 1] = bad;
      rehash(&b);
      Table back;
      EXPECT_FALSE(table_format_decode(b.data(), b.size(), &back)) << (int)bad;
   }
   // Spelled in other bytes: two bytes that make no letter, a C1
   // control, a character past the font.
   struct Spelling { const char *what; unsigned char second, third; };
   const Spelling SPELLINGS[] = {
      { "overlong o", 0xc1, 0xaf }, { "C1 control", 0xc2, 0x85 }, { "nbsp", 0xc2, 0xa0 },
      { "U+0180", 0xc6, 0x80 }, { "Cyrillic", 0xd0, 0x96 },
   };
   for (const Spelling &sp : SPELLINGS) {
      std::vector<unsigned char> b = bytes;
      b[NAME + 1] = sp.second;
      b[NAME + 2] = sp.third;
      rehash(&b);
      Table back;
      EXPECT_FALSE(table_format_decode(b.data(), b.size(), &back)) << sp.what;
   }
   // Seventeen characters, or more bytes than the longest name takes,
   // each with bytes of letters enough behind it.
   for (const char *longest : { "Sixteen letters.", EUROS }) {
      std::vector<unsigned char> b = one_named_game(longest);
      size_t n = strlen(longest);
      ASSERT_EQ(b[LENGTH], n);
      Table back;
      ASSERT_TRUE(table_format_decode(b.data(), b.size(), &back));
      b[LENGTH] = (unsigned char)(n + 1);
      b.insert(b.begin() + (long)(NAME + n), 'x');
      rehash(&b);
      EXPECT_FALSE(table_format_decode(b.data(), b.size(), &back)) << longest;
   }
}

// A file of the second version holds ASCII names only: the same game
// under a name with other letters is refused in that version's form.
TEST(TableTest, TheSecondVersionHoldsAsciiNamesOnly)
{
   for (const char *name : { "cafe", "caf\u00e9" }) {
      SCOPED_TRACE(name);
      std::vector<unsigned char> b = one_named_game(name);
      b.erase(b.begin() + TABLE_FORMAT_HEAD_BYTES);   // the marks
      b[7] = TABLE_FORMAT_ASCII_VERSION;
      rehash(&b);
      Table back;
      EXPECT_EQ(table_format_decode(b.data(), b.size(), &back), strcmp(name, "cafe") == 0);
   }
}

class TableFileTest : public ::testing::Test {
protected:
   TableFileTest() : scratch_(false) {}
   // Stderr is caught while the file is read.
   std::string load(Table *table)
   {
      testing::internal::CaptureStderr();
      table_file_load(table);
      return testing::internal::GetCapturedStderr();
   }
   ScratchDir scratch_;
};

TEST_F(TableFileTest, DamagedFilesAreSetAsideWithOneLine)
{
   std::vector<unsigned char> good = small_file();
   std::vector<unsigned char> flipped = good;
   flipped[PICKS] ^= 1;
   std::vector<unsigned char> cut(good.begin(), good.begin() + 30);
   std::vector<unsigned char> huge(8 * 1024 * 1024, 'D');
   const std::vector<unsigned char> *BAD[] = { &flipped, &cut, &huge };
   for (const std::vector<unsigned char> *bytes : BAD) {
      scratch_.write_file(TABLE_FILE, bytes->data(), bytes->size());
      unlink(TABLE_BAD_FILE);
      Table table;
      table.entries.push_back(game(3, 1, 1));
      std::string said = load(&table);
      EXPECT_TRUE(table.entries.empty());
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
      EXPECT_NE(said.find(TABLE_BAD_FILE), std::string::npos) << said;
      bool exists = true;
      scratch_.read_file(TABLE_FILE, &exists);
      EXPECT_FALSE(exists);
      EXPECT_EQ(scratch_.read_file(TABLE_BAD_FILE).size(), bytes->size());
   }
   // A good file is read and stays.
   scratch_.write_file(TABLE_FILE, good.data(), good.size());
   Table table;
   EXPECT_EQ(load(&table), "");
   EXPECT_EQ(table.entries.size(), 2u);
}

// Each damaged table gets a name of its own: the games of one set aside
// before are never replaced by the next one's.
TEST_F(TableFileTest, ASecondDamagedTableNeverReplacesTheFirst)
{
   const char *const ASIDE[] = { TABLE_BAD_FILE, TABLE_BAD_FILE ".1", TABLE_BAD_FILE ".2" };
   for (int round = 0; round < 3; round++) {
      SCOPED_TRACE(round);
      std::string junk = "damaged table number " + std::to_string(round);
      scratch_.write_file(TABLE_FILE, junk.data(), junk.size());
      Table table;
      std::string said = load(&table);
      EXPECT_NE(said.find(std::string("moved aside as ") + ASIDE[round] + ","),
                std::string::npos) << said;
      for (int earlier = 0; earlier <= round; earlier++)
         EXPECT_EQ(scratch_.read_file(ASIDE[earlier]),
                   "damaged table number " + std::to_string(earlier));
   }
   // A name taken by anything at all is passed over too.
   ASSERT_EQ(mkdir(TABLE_BAD_FILE ".3", 0755), 0);
   scratch_.write_file(TABLE_FILE, "junk", 4);
   Table table;
   EXPECT_NE(load(&table).find(TABLE_BAD_FILE ".4,"), std::string::npos);
   EXPECT_EQ(scratch_.read_file(TABLE_BAD_FILE ".4"), "junk");
}

TEST_F(TableFileTest, WhatIsNoRegularFileReadsAsNoTable)
{
   std::vector<unsigned char> good = small_file();
   scratch_.write_file("elsewhere", good.data(), good.size());
   struct Planted {
      const char *what;
      int (*plant)(void);
      size_t entries;
   };
   const Planted PLANTED[] = {
      { "missing",   []() { return 0; },                                 0 },
      { "FIFO",      []() { return mkfifo(TABLE_FILE, 0644); },         0 },
      { "directory", []() { return mkdir(TABLE_FILE, 0755); },          0 },
      // Followed for reading, as the settings file is; replaced at a save.
      { "symlink",   []() { return symlink("elsewhere", TABLE_FILE); }, 2 },
   };
   for (const Planted &p : PLANTED) {
      SCOPED_TRACE(p.what);
      ASSERT_EQ(p.plant(), 0);
      Table table;
      EXPECT_EQ(load(&table), "");
      EXPECT_EQ(table.entries.size(), p.entries);
      struct stat st;
      EXPECT_EQ(lstat(TABLE_BAD_FILE, &st), -1);
      unlink(TABLE_FILE);
      rmdir(TABLE_FILE);
   }
}

// Two copies that read the same old file each save a game of their own:
// the second save joins the first one's game from the disk.
// The mark of a game sent to a board: saved, read, and kept by the copy
// that did not send it when it saves after the one that did, or before.
TEST_F(TableFileTest, ASentMarkIsKeptThroughEverySave)
{
   for (bool sender_saves_first : { true, false }) {
      SCOPED_TRACE(sender_saves_first);
      unlink(TABLE_FILE);
      const Recording shared = game(3, 146, 10, 1);
      Table sender, other;
      table_insert(&sender, &shared);
      table_insert(&other, &shared);
      table_insert(&other, &(const Recording &)game(3, 20, 11, 2));
      sender.entries[0].sent = true;
      Table *order[] = { &sender, &other };
      if (!sender_saves_first)
         std::swap(order[0], order[1]);
      ASSERT_EQ(table_file_save(order[0]), 0);
      ASSERT_EQ(table_file_save(order[1]), 0);
      Table back;
      ASSERT_EQ(table_file_load(&back), 0);
      ASSERT_EQ(back.entries.size(), 2u);
      EXPECT_TRUE(back.entries[0].sent);
      EXPECT_FALSE(back.entries[1].sent);
      EXPECT_TRUE(recording_same(&back.entries[0], &shared));
      // The mark is in the file's bytes: the entry's first.
      std::string bytes = scratch_.read_file(TABLE_FILE);
      EXPECT_EQ(bytes[TABLE_FORMAT_HEAD_BYTES], TABLE_MARK_SENT);
   }
}

TEST_F(TableFileTest, SavesJoinWithWhatAnotherCopySaved)
{
   Table first, second;
   table_file_load(&first);
   table_file_load(&second);
   table_insert(&first, &(const Recording &)game(3, 146, 10, 1));
   ASSERT_EQ(table_file_save(&first), 0);
   table_insert(&second, &(const Recording &)game(3, 20, 11, 2));
   ASSERT_EQ(table_file_save(&second), 0);
   EXPECT_EQ(scores(second, 3), (std::vector<int>{ 146, 20 }));
   // The first, saving again, learns the second's game too.
   ASSERT_EQ(table_file_save(&first), 0);
   EXPECT_EQ(scores(first, 3), (std::vector<int>{ 146, 20 }));
   Table on_disk;
   table_file_load(&on_disk);
   EXPECT_EQ(scores(on_disk, 3), (std::vector<int>{ 146, 20 }));
   // A damaged file at the time of a save is set aside, and the save
   // still keeps what this copy knows.
   scratch_.write_file(TABLE_FILE, "junk", 4);
   testing::internal::CaptureStderr();
   ASSERT_EQ(table_file_save(&first), 0);
   EXPECT_NE(testing::internal::GetCapturedStderr().find(TABLE_BAD_FILE), std::string::npos);
   table_file_load(&on_disk);
   EXPECT_EQ(scores(on_disk, 3), (std::vector<int>{ 146, 20 }));
}

// A file there that this player cannot open holds games all the same:
// the load and the save say so, and the file stays as it was, mode and all.
TEST_F(TableFileTest, AFileThatCannotBeReadIsNeverReplaced)
{
   std::vector<unsigned char> good = small_file();
   scratch_.write_file(TABLE_FILE, good.data(), good.size());
   ASSERT_EQ(chmod(TABLE_FILE, 0), 0);
   std::string err;
   int result = test_as_player([] {
      Table table;
      if (table_file_load(&table) != EACCES || !table.entries.empty())
         return 1;
      table_insert(&table, &(const Recording &)game(3, 99, 20, 5));
      if (table_file_save(&table) != EACCES)
         return 2;
      // The game stays in this copy's table for a later save.
      return scores(table, 3) == std::vector<int>{ 99 } ? 0 : 3;
   }, &err);
   EXPECT_EQ(result, 0);
   EXPECT_EQ(err, TABLE_SAVE_FAILED "Permission denied\n");
   EXPECT_EQ(scratch_.read_file(TABLE_FILE), std::string(good.begin(), good.end()));
   struct stat st;
   ASSERT_EQ(lstat(TABLE_FILE, &st), 0);
   EXPECT_EQ(st.st_mode & 07777, 0u);
   EXPECT_EQ(lstat(TABLE_BAD_FILE, &st), -1);
}

static double seconds_since(const struct timespec &start)
{
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return (double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9;
}

// A holder of the directory's lock that never lets go (a stopped copy,
// another program) costs a bounded wait, said in one line, and the game
// waits beside the table; a quit in progress shortens the wait but never
// writes without the lock; once the lock is free the game is kept and
// nothing waits any more.
TEST_F(TableFileTest, ASaveGivesUpOnALockHeldElsewhere)
{
   int holder = open(".", O_RDONLY | O_DIRECTORY);
   ASSERT_GE(holder, 0);
   ASSERT_EQ(flock(holder, LOCK_EX), 0);
   Table table;
   table_insert(&table, &(const Recording &)game(3, 60, 20, 5));
   const struct { bool hurry; double least, most; } CASES[] = {
      { false, SAFE_FILE_LOCK_WAIT_MS / 1000.0 - 0.1, SAFE_FILE_LOCK_WAIT_MS / 1000.0 + 2.0 },
      { true,  SAFE_FILE_HURRY_WAIT_MS / 1000.0 - 0.1, SAFE_FILE_HURRY_WAIT_MS / 1000.0 + 1.0 },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.hurry ? "hurried" : "waiting");
      safe_file_hurry = c.hurry;
      struct timespec start;
      clock_gettime(CLOCK_MONOTONIC, &start);
      testing::internal::CaptureStderr();
      int error = table_file_save(&table);
      std::string err = testing::internal::GetCapturedStderr();
      double took = seconds_since(start);
      EXPECT_EQ(error, SAFE_FILE_LOCK_TIMEOUT);
      EXPECT_GE(took, c.least);
      EXPECT_LE(took, c.most);
      EXPECT_EQ(err, TABLE_SAVE_FAILED "another program holds the directory's lock\n"
                     TABLE_SAVE_PENDING);
      struct stat st;
      EXPECT_EQ(lstat(TABLE_FILE, &st), -1);
      EXPECT_TRUE(table_file_pending());
      Table waiting;
      table_file_load_pending(&waiting);
      EXPECT_EQ(scores(waiting, 3), std::vector<int>{ 60 });
   }
   safe_file_hurry = 0;
   close(holder);
   // Another copy's save, with a table of its own, takes the game in.
   Table other;
   table_insert(&other, &(const Recording &)game(3, 50, 21, 6));
   ASSERT_EQ(table_file_save(&other), 0);
   Table on_disk, waiting;
   table_file_load(&on_disk);
   EXPECT_EQ(scores(on_disk, 3), (std::vector<int>{ 60, 50 }));
   table_file_load_pending(&waiting);
   EXPECT_TRUE(waiting.entries.empty());
}

// A game saved under the name offered and then renamed is kept once,
// under the name typed, though another copy held it under the first name
// meanwhile, or the rename could only wait beside the table.
TEST_F(TableFileTest, ARenamedGameIsKeptOnceUnderItsNewName)
{
   for (bool held : { false, true }) {
      SCOPED_TRACE(held ? "rename waits beside the table" : "rename saved");
      unlink(TABLE_FILE);
      Recording offered = game(3, 70, 30, 7);
      recording_set_name(&offered, "root");
      Recording typed = offered;
      recording_set_name(&typed, "Ann");
      Table ours, theirs;
      table_insert(&ours, &offered);
      ASSERT_EQ(table_file_save(&ours), 0);
      // The other copy's save takes the game in under the name offered.
      table_insert(&theirs, &(const Recording &)game(3, 40, 31, 8));
      ASSERT_EQ(table_file_save(&theirs), 0);
      ours.entries.clear();
      table_insert(&ours, &typed);
      int holder = open(".", O_RDONLY | O_DIRECTORY);
      ASSERT_GE(holder, 0);
      if (held) {
         ASSERT_EQ(flock(holder, LOCK_EX), 0);
      }
      testing::internal::CaptureStderr();
      safe_file_hurry = held;
      table_file_save_renamed(&ours, &offered);
      safe_file_hurry = 0;
      testing::internal::GetCapturedStderr();
      close(holder);
      // The other copy saves again, from what it held.
      ASSERT_EQ(table_file_save(&theirs), 0);
      Table on_disk;
      ASSERT_EQ(table_file_load(&on_disk), 0);
      std::vector<std::string> names;
      for (const Recording &r : on_disk.entries)
         names.push_back(r.name);
      EXPECT_EQ(scores(on_disk, 3), (std::vector<int>{ 70, 40 }));
      EXPECT_EQ(names[0], "Ann");
   }
}

// Saves that fail for the disk's reasons say which, and leave what was
// there; the game is kept by the first save after the fault is gone.
TEST_F(TableFileTest, AFailedSaveSaysWhyAndTheNextOneKeepsTheGame)
{
   enum Fault { DIRECTORY_IN_PLACE, SIZE_LIMIT };
   const struct { Fault fault; const char *reason; } CASES[] = {
      { DIRECTORY_IN_PLACE, "Is a directory" },
      { SIZE_LIMIT,         "File too large" },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.reason);
      ScratchDir dir(false);
      Table table;
      table_insert(&table, &(const Recording &)game(2, 70, 20, 5));
      if (c.fault == DIRECTORY_IN_PLACE) {
         ASSERT_EQ(mkdir(TABLE_FILE, 0755), 0);
      }
      // In a process of its own, whose stderr is a pipe that no size
      // limit reaches.
      std::string err;
      int error = test_as_player([&] {
         if (c.fault == SIZE_LIMIT) {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit none = { 0, RLIM_INFINITY };
            if (getrlimit(RLIMIT_FSIZE, &none) != 0)
               return 100;
            none.rlim_cur = 0;
            if (setrlimit(RLIMIT_FSIZE, &none) != 0)
               return 101;
         }
         return table_file_save(&table);
      }, &err);
      EXPECT_NE(error, 0);
      EXPECT_EQ(err, std::string(TABLE_SAVE_FAILED) + c.reason + "\n");
      rmdir(TABLE_FILE);
      struct stat st;
      EXPECT_EQ(lstat(TABLE_FILE, &st), -1);
      ASSERT_EQ(table_file_save(&table), 0);
      Table on_disk;
      table_file_load(&on_disk);
      EXPECT_EQ(scores(on_disk, 2), std::vector<int>{ 70 });
   }
}

// Two processes that save at once: each forks children that save a game
// of their own at the same moment; every game is in the file at the end.
TEST_F(TableFileTest, SavesAtOnceKeepEveryGame)
{
   const int COPIES = 6;
   std::vector<pid_t> children;
   for (int c = 0; c < COPIES; c++) {
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
         Table table;
         table_insert(&table, &(const Recording &)game(2, 100 + c, 10, (uint32_t)c));
         _exit(table_file_save(&table) == 0 ? 0 : 1);
      }
      children.push_back(pid);
   }
   for (pid_t pid : children) {
      int status = -1;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
   }
   Table table;
   table_file_load(&table);
   EXPECT_EQ(scores(table, 2), (std::vector<int>{ 105, 104, 103, 102, 101, 100 }));
}

}  // namespace
