// One copy of the game ending a game: the real saves of its end and of its quit, started when the test lets every copy go at once.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "settings/settings.h"
#include "history/table.h"
#include "history/table_file.h"
#include "platform/quit.h"

// A finished game of this score, its seed telling it from the others'.
static Recording game_of(int score)
{
   Recording r;
   r.lod = 3;
   r.snake_style = 0;
   r.score = score;
   r.length = 9;
   r.steps = 500;
   r.end = RECORDING_END_BITE;
   r.ended = 1000;
   r.seed = (uint32_t)score;
   r.overflowed = false;
   r.runs.push_back(SteerRun{ 5, 1 });
   return r;
}

// Arguments: the score of this copy's game (0: none, a copy that only
// starts and quits). Says it is ready with one byte on its standard
// output, then waits for its standard input to close.
int main(int argc, char **argv)
{
   if (argc != 2)
      return 2;
   int score = atoi(argv[1]);
   quit_signals_install();
   settings_load();
   Table table;
   table_file_load(&table);
   table_file_load_pending(&table);
   // Ready: the signals are handled and the files read as they were.
   if (write(STDOUT_FILENO, "r", 1) != 1)
      return 3;
   char go;
   while (read(STDIN_FILENO, &go, 1) > 0)
      continue;
   // The game over: a new top score, then the table.
   if (score > settings.top_score) {
      settings.top_score = score;
      settings_save();
   }
   Recording game = game_of(score);
   if (table_insert(&table, &game) >= 0)
      table_file_save(&table);
   // The quit, as main ends.
   if (table_file_pending())
      table_file_save(&table);
   settings_save();
   return 0;
}
