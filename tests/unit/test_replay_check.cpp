// Tests of the replay check: the in-memory entry, the figures it proves, the bounds it keeps, and its one line.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/settings.h"
#include "history/pace.h"
#include "history/recording.h"
#include "history/replay.h"
#include "history/replay_check.h"
#include "history/replay_file.h"
#include "history/table_format.h"
#include "snake/snake.h"
#include "world/pick.h"
#include "world/world.h"

#include "support.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Real games, as an earlier build saved them (see test_old_table.cpp).
std::vector<Recording> saved_games()
{
   std::string bytes;
   FILE *f = fopen(DUNECOIL_TEST_DATA_DIR "/table_v1.scores", "rb");
   char buffer[4096];
   size_t n;
   while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
   if (f)
      fclose(f);
   Table table;
   EXPECT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   return table.entries;
}

// The lod-4 game of 1469 points, at Quick pace, named.
Recording quick_game()
{
   std::vector<Recording> games = saved_games();
   EXPECT_GT(games.size(), 3u);
   Recording game = games.size() > 3 ? games[3] : Recording();
   game.pace = PACE_QUICK;
   recording_set_name(&game, "Ann O'Neil");
   return game;
}

Bytes encoded(const Recording &game)
{
   Bytes bytes;
   replay_file_encode(&game, "0.9.1", &bytes);
   return bytes;
}

class ReplayCheckTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      replay_check_init();
      settings.snake_style = 0;
   }
   // No picture in the working directory: the check needs none.
   ScratchDir scratch_{ false };
};

// The entry point proves the figures of a game as recorded, and says what
// differed or why it refused.
TEST_F(ReplayCheckTest, TheEntryPointProvesTheFiguresItGives)
{
   Recording game = quick_game();
   Bytes bytes = encoded(game);
   ReplayCheck check;
   ASSERT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_AS_RECORDED)
      << check.reason;
   EXPECT_EQ(check.status, REPLAY_CHECK_AS_RECORDED);
   EXPECT_STREQ(check.reason, "");
   EXPECT_STREQ(check.name, "Ann O'Neil");
   EXPECT_STREQ(check.made_by, "0.9.1");
   EXPECT_EQ(check.pace, PACE_QUICK);
   EXPECT_EQ(check.lod, 4);
   EXPECT_EQ(check.look, game.snake_style);
   EXPECT_EQ(check.view, game.view);
   EXPECT_EQ(check.score, 1469);
   EXPECT_EQ(check.length, 140);
   EXPECT_EQ(check.steps, game.steps);
   EXPECT_EQ(check.seconds, game.steps / 65u);
   EXPECT_EQ(check.end, game.end);

   Recording other = game;
   other.seed++;
   bytes = encoded(other);
   EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_DIFFERS);
   EXPECT_EQ(check.status, REPLAY_CHECK_DIFFERS);
   EXPECT_NE(strstr(check.reason, "made by version 0.9.1"), nullptr) << check.reason;

   bytes = encoded(game);
   bytes.back() ^= 1;
   EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_REFUSED);
   EXPECT_STREQ(check.reason, "it is damaged (its checksum does not match)");
   EXPECT_STREQ(check.name, "");
   EXPECT_EQ(check.score, 0);
   EXPECT_EQ(replay_check_bytes(nullptr, 0, &check), REPLAY_CHECK_REFUSED);
}

}  // namespace
