// Tests of what the game loop hands the history: the seeds of a run's games, the recorded keys and picks, the entry at game over.
#include <stdlib.h>

#include <memory>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "history/history.h"
#include "history/table_file.h"
#include "history/table_format.h"
#include "world/world.h"

#include "support.h"

namespace {

class HistoryTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      test_set_depth(16);
      settings.snake_style = 0;
      table_clear(&history_table);
   }
   void TearDown() override { table_clear(&history_table); }
   ScratchDir scratch_;
};

// Each game of a run draws from a generator seeded anew, never the same
// sequence twice.
TEST_F(HistoryTest, EachGameOfARunHasASeedOfItsOwn)
{
   int first[3];
   for (int game = 0; game < 3; game++) {
      history_game_begin(3, 0);
      first[game] = rand();
   }
   for (int game = 0; game < 3; game++)
      EXPECT_NE(first[game], first[(game + 1) % 3]);
}

// A game over enters the game with the keys and picks it was handed, and
// saves the file; a game that scored nothing is not kept.
TEST_F(HistoryTest, GameOverEntersWhatWasHandedOver)
{
   std::unique_ptr<World> world(new World);
   history_game_begin(3, 1);
   world_create(world.get(), 3);
   const uint8_t KEYS[] = { 0, STEER_LEFT, STEER_LEFT, 0, STEER_RIGHT };
   PickResult pick = { 12, 0.125f };
   for (uint8_t k : KEYS) {
      world->steer_keys = k;
      history_note_step(world.get(), -1);
      if (k == STEER_RIGHT)
         history_note_pick(&pick);
   }
   world->snake.score = 42;
   EXPECT_EQ(history_game_over(world.get()), 0);

   ASSERT_EQ(history_table.entries.size(), 1u);
   const Recording &game = history_table.entries[0];
   EXPECT_EQ(game.score, 42);
   EXPECT_EQ(game.steps, 5u);
   EXPECT_EQ(game.end, RECORDING_END_QUIT);
   EXPECT_EQ(game.snake_style, 1);
   ASSERT_EQ(game.runs.size(), 3u);
   EXPECT_EQ(game.runs[0].step, 1u);
   EXPECT_EQ(game.runs[0].keys, STEER_LEFT);
   EXPECT_EQ(game.runs[2].keys, STEER_RIGHT);
   ASSERT_EQ(game.picks.size(), 1u);
   EXPECT_EQ(game.picks[0].step, 5u);
   EXPECT_EQ(game.picks[0].result.face, 12);

   Table on_disk;
   table_file_load(&on_disk);
   ASSERT_EQ(on_disk.entries.size(), 1u);
   EXPECT_TRUE(recording_same(&on_disk.entries[0], &game));

   // A bite ends the next one; nothing scored, nothing kept.
   std::unique_ptr<World> next(new World);
   history_game_begin(3, 0);
   world_create(next.get(), 3);
   history_note_step(next.get(), 0);
   EXPECT_EQ(history_game_over(next.get()), -1);
   EXPECT_EQ(history_table.entries.size(), 1u);

   std::unique_ptr<World> bitten(new World);
   history_game_begin(3, 0);
   world_create(bitten.get(), 3);
   bitten->snake.score = 7;
   history_note_step(bitten.get(), 7);
   EXPECT_EQ(history_game_over(bitten.get()), 1);
   EXPECT_EQ(history_table.entries[1].end, RECORDING_END_BITE);
}

}  // namespace
