// Replay checks: the file read warily, its game replayed step by step with no frame, and the verdict in one line.
#include "history/replay_check.h"

#include <string.h>

#include <memory>

#include "history/pace.h"
#include "history/replay.h"
#include "history/replay_file.h"
#include "world/world.h"

static const char *const CHECK_LODS[] = { "Low", "Normal", "High" };

// What a table row shows of the game, as the file says it went.
static void replay_check_describe(const Recording *game, FILE *out)
{
   uint32_t seconds = game->steps / (uint32_t)pace_steps_per_second(game->pace);
   fprintf(out, "%s, %s pace, %s detail, score %d, length %d, time %u:%02u: ",
           game->name[0] != '\0' ? game->name : "(no name)", pace_word(game->pace),
           CHECK_LODS[game->lod - 2], game->score, game->length, seconds / 60, seconds % 60);
}

// Runs the game to its end or to the first step that differs.
static void replay_check_run(const Recording *game, Replay *replay, World *world)
{
   replay_create_world(world, game);
   replay_begin(replay, world, game);
   while (replay->state == REPLAY_RUNNING) {
      replay_step(replay);
      world_events_clear(&world->events);
   }
}

int replay_check_file(const char *path, FILE *out)
{
   std::unique_ptr<Recording> game(new Recording);
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   int error_number;
   ReplayFileError error = replay_file_read(path, game.get(), made_by, &error_number);
   if (error != REPLAY_FILE_OK) {
      fprintf(out, "%s: %s%s%s\n", path, replay_file_reason(error),
              error == REPLAY_FILE_UNREADABLE ? ": " : "",
              error == REPLAY_FILE_UNREADABLE ? strerror(error_number) : "");
      return REPLAY_CHECK_REFUSED;
   }
   std::unique_ptr<World> world(new World);
   Replay replay;
   replay_check_run(game.get(), &replay, world.get());
   replay_check_describe(game.get(), out);
   if (replay.state == REPLAY_ENDED) {
      fprintf(out, "as recorded\n");
      return REPLAY_CHECK_AS_RECORDED;
   }
   fprintf(out, "not as recorded: at step %u of %u the score was %d (made by version %s)\n",
           replay.step, game->steps, world->snake.score, made_by[0] ? made_by : "unknown");
   return REPLAY_CHECK_DIFFERS;
}
