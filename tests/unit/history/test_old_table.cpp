// Tests of files earlier builds saved: every version of the table and the replay file reads as the same games, and each replays as recorded.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "history/pace.h"
#include "replay/replay.h"
#include "replay/replay_file.h"
#include "history/table.h"
#include "history/table_format.h"
#include "world/world.h"

#include "support.h"

namespace {

#ifndef DUNECOIL_TEST_DATA_DIR
#error "the tests' data directory is needed"
#endif

// The first version of the table file, as that build saved five games of
// three levels of detail, and what they held, written out by that build.
const char *const OLD_TABLE = DUNECOIL_TEST_DATA_DIR "/table_v1.scores";
const char *const OLD_LISTING = DUNECOIL_TEST_DATA_DIR "/table_v1.txt";

std::string read_whole(const char *path)
{
   std::vector<unsigned char> bytes = file_bytes(path);
   return std::string(bytes.begin(), bytes.end());
}

// FNV-1a over a text, to sum up a game's picks and runs in one number.
uint32_t text_hash(const std::string &text)
{
   uint32_t h = 2166136261u;
   for (unsigned char c : text)
      h = (h ^ c) * 16777619u;
   return h;
}

// One line per game: what the table shows of it, its seed, and its picks
// and runs summed up by count and hash.
std::string listing(const Table &table)
{
   std::string out;
   char line[256];
   for (const Recording &g : table.entries) {
      std::string moves;
      for (const RecordedPick &p : g.picks) {
         uint32_t bits;
         memcpy(&bits, &p.result.turn_speed, sizeof bits);
         snprintf(line, sizeof line, "p %u %d %08x\n", p.step, p.result.face, bits);
         moves += line;
      }
      for (const SteerRun &r : g.runs) {
         snprintf(line, sizeof line, "r %u %u\n", r.step, r.keys);
         moves += line;
      }
      snprintf(line, sizeof line,
               "lod %d style %d end %d score %d length %d steps %u ended %lld seed %u "
               "picks %zu runs %zu moves %08x\n",
               g.lod, g.snake_style, g.end, g.score, g.length, g.steps, (long long)g.ended,
               g.seed, g.picks.size(), g.runs.size(), text_hash(moves));
      out += line;
   }
   return out;
}

class OldTableTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      test_set_depth(16);
      settings.snake_style = 0;
   }
   ScratchDir scratch_;
};

TEST_F(OldTableTest, ReadsAsTheSameGamesAtNormalPace)
{
   std::string bytes = read_whole(OLD_TABLE);
   ASSERT_FALSE(bytes.empty());
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   EXPECT_EQ(listing(table), read_whole(OLD_LISTING));
   ASSERT_EQ(table.entries.size(), 5u);
   for (const Recording &g : table.entries) {
      EXPECT_EQ(g.pace, PACE_NORMAL);
      EXPECT_STREQ(g.name, "");
   }
   int indices[TABLE_PER_LOD];
   EXPECT_EQ(table_group_entries(&table, PACE_NORMAL, 4, indices), 2);
   EXPECT_EQ(table_group_entries(&table, PACE_QUICK, 4, indices), 0);
}

// Whether the game, played again from its recording, ends as it did.
::testing::AssertionResult replays_as_recorded(const Recording &g)
{
   std::unique_ptr<World> world(new World);
   replay_create_world(world.get(), &g);
   Replay replay;
   replay_begin(&replay, world.get(), &g);
   while (replay.state == REPLAY_RUNNING) {
      replay_step(&replay);
      world_events_clear(&world->events);
   }
   if (replay.state != REPLAY_ENDED || replay.step != g.steps || world->snake.score != g.score)
      return ::testing::AssertionFailure() << "seed " << g.seed << " ends at step " << replay.step
                                           << " with " << world->snake.score;
   return ::testing::AssertionSuccess();
}

TEST_F(OldTableTest, EveryGameReplaysAsRecorded)
{
   std::string bytes = read_whole(OLD_TABLE);
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   ASSERT_EQ(table.entries.size(), 5u);
   for (const Recording &g : table.entries)
      EXPECT_TRUE(replays_as_recorded(g));
}

// Saved again, the games come back the same from the new format.
TEST_F(OldTableTest, SavedAgainKeepsEveryGame)
{
   std::string bytes = read_whole(OLD_TABLE);
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   std::vector<unsigned char> again;
   table_format_encode(&table, &again);
   Table back;
   ASSERT_TRUE(table_format_decode(again.data(), again.size(), &back));
   EXPECT_EQ(listing(back), read_whole(OLD_LISTING));
}

// A table in the first version's layout: its head, then each game as
// today's entry without the view and the name's length (the games are
// unnamed) and with 0 for the pace, then the hash.
std::string first_version_bytes(const Table &table)
{
   std::vector<unsigned char> out = { 'D', 'C', 'H', 'S', 0, 0, 0, TABLE_FORMAT_FIRST_VERSION };
   uint32_t count = (uint32_t)table.entries.size();
   for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back((unsigned char)(count >> shift));
   const size_t PACE_AT = 3, VIEW_AT = TABLE_FORMAT_V1_ENTRY_BYTES;
   for (const Recording &g : table.entries) {
      std::vector<unsigned char> entry;
      table_format_encode_entry(&g, &entry);
      entry[PACE_AT] = 0;
      entry.erase(entry.begin() + VIEW_AT, entry.begin() + TABLE_FORMAT_ENTRY_BYTES);
      out.insert(out.end(), entry.begin(), entry.end());
   }
   uint32_t hash = table_format_hash(out.data(), out.size());
   for (int shift = 24; shift >= 0; shift -= 8)
      out.push_back((unsigned char)(hash >> shift));
   return std::string(out.begin(), out.end());
}

// A first-version table kept up to ten games of each level of detail:
// one full at every level reads whole, thirty games, none lost to the
// upgrade.
TEST_F(OldTableTest, AFullFirstVersionTableReadsEveryGame)
{
   std::string bytes = read_whole(OLD_TABLE);
   Table old;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &old));
   Table full;
   for (int lod = TABLE_LOD_FIRST; lod <= TABLE_LOD_LAST; lod++) {
      const Recording *model = nullptr;
      for (const Recording &g : old.entries)
         if (g.lod == lod)
            model = &g;
      ASSERT_NE(model, nullptr) << "lod " << lod;
      for (int k = 0; k < TABLE_PER_LOD; k++) {
         Recording g = *model;
         g.score = model->score + k;
         g.ended = model->ended + k;
         ASSERT_GE(table_insert(&full, &g), 0);
      }
   }
   ASSERT_EQ(full.entries.size(), (size_t)(TABLE_LODS * TABLE_PER_LOD));
   std::string first = first_version_bytes(full);
   Table back;
   ASSERT_TRUE(table_format_decode((const unsigned char *)first.data(), first.size(), &back));
   ASSERT_EQ(back.entries.size(), full.entries.size());
   for (size_t i = 0; i < back.entries.size(); i++) {
      EXPECT_TRUE(recording_same(&back.entries[i], &full.entries[i])) << i;
      EXPECT_EQ(back.entries[i].pace, PACE_NORMAL);
   }
   // The same layout of the five games of the committed file is that
   // file byte for byte: the layout written here is the first version's.
   EXPECT_EQ(first_version_bytes(old), bytes);
}

// The games of the first version as later versions saved them, under
// the pace, the name and the mark each was given (the seed tells them
// apart).
struct SavedGame {
   uint32_t seed;
   int pace;
   const char *name;
   bool sent;
};

struct SavedTable {
   const char *path;
   uint32_t version;
   SavedGame games[5];
};

const SavedTable SAVED_TABLES[] = {
   { DUNECOIL_TEST_DATA_DIR "/table_v2.scores", 2,
     { { 33, PACE_NORMAL, "Ann O'Neil", false }, { 32, PACE_QUICK, "=Bob", false },
       { 31, PACE_FRANTIC, "~!@$%^&*()_+{}|:", false },
       { 35, PACE_CALM, "Sixteen letters.", false }, { 34, PACE_NORMAL, "", false } } },
   { DUNECOIL_TEST_DATA_DIR "/table_v3.scores", 3,
     { { 33, PACE_NORMAL, "Zo\u00eb \u0141ukasiewicz", false },
       { 32, PACE_QUICK, "=J\u00fcrgen M\u00fcller", true },
       { 31, PACE_FRANTIC, "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac"
                          "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", false },
       { 35, PACE_CALM, "\u00d8rjan \u00c5str\u00f6m", true }, { 34, PACE_NORMAL, "", false } } },
};

void PrintTo(const SavedTable &saved, std::ostream *os)
{
   *os << strrchr(saved.path, '/') + 1;
}

// The game of the first version's table with that seed, or NULL.
const Recording *first_version_game(const Table &first, uint32_t seed)
{
   for (const Recording &g : first.entries)
      if (g.seed == seed)
         return &g;
   return nullptr;
}

class SavedTableTest : public OldTableTest, public ::testing::WithParamInterface<SavedTable> {};

TEST_P(SavedTableTest, ReadsAsTheSameGamesWithTheirPacesAndNames)
{
   const SavedTable &saved = GetParam();
   std::string first_bytes = read_whole(OLD_TABLE), bytes = read_whole(saved.path);
   ASSERT_GT(bytes.size(), 8u);
   EXPECT_EQ((uint32_t)bytes[7], saved.version);
   Table first, table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)first_bytes.data(), first_bytes.size(),
                                   &first));
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   ASSERT_EQ(table.entries.size(), 5u);
   for (const SavedGame &want : saved.games) {
      SCOPED_TRACE(want.seed);
      const Recording *g = first_version_game(table, want.seed);
      const Recording *was = first_version_game(first, want.seed);
      ASSERT_NE(g, nullptr);
      ASSERT_NE(was, nullptr);
      EXPECT_EQ(g->pace, want.pace);
      EXPECT_STREQ(g->name, want.name);
      EXPECT_EQ(g->sent, want.sent);
      Recording same = *was;
      same.pace = want.pace;
      recording_set_name(&same, want.name);
      EXPECT_TRUE(recording_same(g, &same));
      EXPECT_TRUE(replays_as_recorded(*g));
   }
   // Saved again in today's form, every game comes back the same.
   std::vector<unsigned char> again;
   table_format_encode(&table, &again);
   Table back;
   ASSERT_TRUE(table_format_decode(again.data(), again.size(), &back));
   ASSERT_EQ(back.entries.size(), table.entries.size());
   for (size_t i = 0; i < back.entries.size(); i++) {
      EXPECT_TRUE(recording_same(&back.entries[i], &table.entries[i]));
      EXPECT_EQ(back.entries[i].sent, table.entries[i].sent);
   }
   // Today's version is written back byte for byte; the second differs
   // only by the version word, a mark byte before each game and the hash.
   if (saved.version == TABLE_FORMAT_VERSION) {
      EXPECT_EQ(std::string(again.begin(), again.end()), bytes);
   }
   if (saved.version == TABLE_FORMAT_ASCII_VERSION) {
      std::string expected = bytes.substr(0, bytes.size() - TABLE_FORMAT_HASH_BYTES);
      expected[7] = TABLE_FORMAT_VERSION;
      size_t at = TABLE_FORMAT_HEAD_BYTES;
      for (const Recording &g : table.entries) {
         expected.insert(at, 1, '\0');
         at += TABLE_FORMAT_MARKS_BYTES + TABLE_FORMAT_ENTRY_BYTES + strlen(g.name) +
               g.picks.size() * TABLE_FORMAT_PICK_BYTES + g.runs.size() * TABLE_FORMAT_RUN_BYTES;
      }
      ASSERT_EQ(at, expected.size());
      EXPECT_EQ(std::string(again.begin(), again.end() - TABLE_FORMAT_HASH_BYTES), expected);
   }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, SavedTableTest, ::testing::ValuesIn(SAVED_TABLES),
                         [](const ::testing::TestParamInfo<SavedTable> &info) {
                            return "Version" + std::to_string(info.param.version);
                         });

// A replay file of each version: the game of 207 points, at Quick pace,
// named, as the build of that version exported it.
struct SavedReplay {
   const char *path;
   uint32_t version;
   const char *name;
};

const SavedReplay SAVED_REPLAYS[] = {
   { DUNECOIL_TEST_DATA_DIR "/replay_v1.dcreplay", 1, "=Bob" },
   { DUNECOIL_TEST_DATA_DIR "/replay_v2.dcreplay", 2, "=J\u00fcrgen M\u00fcller" },
};

void PrintTo(const SavedReplay &saved, std::ostream *os)
{
   *os << strrchr(saved.path, '/') + 1;
}

class SavedReplayTest : public OldTableTest, public ::testing::WithParamInterface<SavedReplay> {};

TEST_P(SavedReplayTest, ReadsAsTheGameItHoldsAndReplaysAsRecorded)
{
   const SavedReplay &saved = GetParam();
   std::string bytes = read_whole(saved.path);
   ASSERT_GT(bytes.size(), 8u);
   EXPECT_EQ((uint32_t)bytes[7], saved.version);
   Recording game;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   ASSERT_EQ(replay_file_decode((const unsigned char *)bytes.data(), bytes.size(), &game, made_by),
             REPLAY_FILE_OK);
   EXPECT_STREQ(made_by, "1.0.0");
   EXPECT_STREQ(game.name, saved.name);
   EXPECT_EQ(game.pace, PACE_QUICK);
   EXPECT_EQ(game.seed, 32u);
   EXPECT_EQ(game.score, 207);
   EXPECT_FALSE(game.sent);
   EXPECT_TRUE(replays_as_recorded(game));
   // Written again by today's code, the file differs only in its version
   // word, and so in its hash.
   std::vector<unsigned char> again;
   replay_file_encode(&game, made_by, &again);
   std::string expected = bytes;
   expected[7] = REPLAY_FILE_VERSION;
   ASSERT_EQ(again.size(), expected.size());
   EXPECT_EQ(std::string(again.begin(), again.end() - 4), expected.substr(0, expected.size() - 4));
   if (saved.version == REPLAY_FILE_VERSION) {
      EXPECT_EQ(std::string(again.begin(), again.end()), bytes);
   }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, SavedReplayTest, ::testing::ValuesIn(SAVED_REPLAYS),
                         [](const ::testing::TestParamInfo<SavedReplay> &info) {
                            return "Version" + std::to_string(info.param.version);
                         });

}  // namespace
