// Saves each of the game's files once in the working directory, for the test that watches the order of the calls.
#include <stdio.h>

#include "settings/config.h"
#include "settings/settings.h"
#include "history/table.h"
#include "history/table_file.h"

// A finished game that enters an empty table.
static Recording one_game(void)
{
   Recording r;
   r.lod = 3;
   r.snake_style = 0;
   r.score = 42;
   r.length = 9;
   r.steps = 500;
   r.end = RECORDING_END_BITE;
   r.ended = 1000;
   r.seed = 7;
   r.overflowed = false;
   r.runs.push_back(SteerRun{ 5, 1 });
   return r;
}

int main(void)
{
   settings.top_score = 42;
   if (settings_save() != 0)
      return 1;
   Table table;
   Recording game = one_game();
   table_insert(&table, &game);
   if (table_file_save(&table) != 0)
      return 2;
   config_load();
   config_set_int(CONFIG_MUTE, 1);
   if (config_save() != 0)
      return 3;
   return 0;
}
