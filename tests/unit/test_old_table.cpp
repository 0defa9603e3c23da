// Tests of a table file an earlier build saved: it reads as the same games, at Normal pace, and each replays as recorded.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/settings.h"
#include "history/pace.h"
#include "history/replay.h"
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
   std::string out;
   FILE *f = fopen(path, "rb");
   if (!f)
      return out;
   char buffer[4096];
   size_t n;
   while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
      out.append(buffer, n);
   fclose(f);
   return out;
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

TEST_F(OldTableTest, EveryGameReplaysAsRecorded)
{
   std::string bytes = read_whole(OLD_TABLE);
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   ASSERT_EQ(table.entries.size(), 5u);
   for (const Recording &g : table.entries) {
      SCOPED_TRACE(g.seed);
      std::unique_ptr<World> world(new World);
      replay_create_world(world.get(), &g);
      Replay replay;
      replay_begin(&replay, world.get(), &g);
      while (replay.state == REPLAY_RUNNING) {
         replay_step(&replay);
         world_events_clear(&world->events);
      }
      EXPECT_EQ(replay.state, REPLAY_ENDED);
      EXPECT_EQ(replay.step, g.steps);
      EXPECT_EQ(world->snake.score, g.score);
   }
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

}  // namespace
