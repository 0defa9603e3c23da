// History: the recorder of the game being played, its seed, and the table it enters at its end.
#include "history/history.h"

#include <time.h>

#include "settings/player_name.h"
#include "files/safe_file.h"
#include "history/recording.h"
#include "history/table_file.h"
#include "world/world.h"

Table history_table;

static_assert((int)RECORDING_NAME_BYTES == (int)PLAYER_NAME_BYTES, "a typed name fits a recording");

// Seeds of later games in a run step on from the first by this odd
// constant, so that no two games of a run share one.
static const uint32_t SEED_STEP = 0x9E3779B9u;

// The game being played. Its arrays are reserved once for their caps.
static Recording recorder;
static bool recorder_bitten;
static uint32_t games_begun;
static uint32_t first_seed;
static int shown_pace;
static int shown_lod;
// The error of the last game over's save, 0 when it was kept.
static int last_save_error;

void history_load(void)
{
   table_file_load(&history_table);
   // Games of copies whose saves could not be made wait beside it.
   table_file_load_pending(&history_table);
}

void history_keep_pending(void)
{
   if (table_file_pending())
      table_file_save(&history_table);
}

void history_game_begin(int lod, int snake_style, int pace, int view)
{
   if (games_begun == 0)
      first_seed = (uint32_t)time(NULL);
   uint32_t seed = first_seed + games_begun * SEED_STEP;
   games_begun++;
   recorder_bitten = false;
   recording_begin(&recorder, seed, lod, snake_style);
   recorder.pace = pace;
   recorder.view = view;
}

void history_note_step(const World *world, int result)
{
   recording_note_step(&recorder, world->steer_keys);
   if (result != -1)
      recorder_bitten = true;
}

void history_note_pick(const PickResult *result)
{
   recording_note_pick(&recorder, result);
}

int history_game_finish(const World *world)
{
   int end = recorder_bitten ? RECORDING_END_BITE : RECORDING_END_QUIT;
   recording_finish(&recorder, world->snake.score, world->snake.body[0].length, end,
                    (int64_t)time(NULL));
   shown_pace = recorder.pace;
   shown_lod = recorder.lod;
   last_save_error = 0;
   return table_place_for(&history_table, &recorder);
}

// The place of the recorder's game in the table as it stands, or -1.
static int history_place(void)
{
   // Another copy's games may have pushed this one down, or out.
   int indices[TABLE_PER_LOD];
   int count = table_group_entries(&history_table, recorder.pace, recorder.lod, indices);
   for (int place = 0; place < count; place++)
      if (recording_same(&history_table.entries[(size_t)indices[place]], &recorder))
         return place;
   return -1;
}

// Saves the table, the recorder's game in it. A game that could not be
// kept stays in this copy's table and its pending file: the next save of
// any copy takes it along.
static int history_save(void)
{
   last_save_error = table_file_save(&history_table);
   return history_place();
}

int history_game_keep(const char *name)
{
   recording_set_name(&recorder, name);
   if (table_insert(&history_table, &recorder) < 0)
      return -1;
   return history_save();
}

int history_game_rename(const char *name)
{
   Recording renamed = recorder;
   recording_set_name(&renamed, name);
   if (recording_same(&renamed, &recorder))
      return history_place();
   // The entry saved under the name offered gives way to the same game
   // under the typed one, here and, through the save, on disk.
   for (size_t i = 0; i < history_table.entries.size(); i++)
      if (recording_same(&history_table.entries[i], &recorder)) {
         history_table.entries.erase(history_table.entries.begin() + (long)i);
         break;
      }
   Recording offered = recorder;
   recorder = renamed;
   if (table_insert(&history_table, &recorder) < 0)
      return -1;
   last_save_error = table_file_save_renamed(&history_table, &offered);
   return history_place();
}

int history_save_error(void)
{
   return last_save_error;
}

bool history_kept_later(void)
{
   return last_save_error == SAFE_FILE_LOCK_TIMEOUT && table_file_pending();
}

int history_game_over(const World *world)
{
   if (history_game_finish(world) < 0)
      return -1;
   return history_game_keep("");
}

void history_last_game(int *pace, int *lod)
{
   *pace = shown_pace;
   *lod = shown_lod;
}
