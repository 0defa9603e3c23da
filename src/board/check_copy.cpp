// A stand-in for the history room's in-memory check until that room has it: the same replay, with the pictures its World still loads.
#include "board/check_copy.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>

#include <allegro.h>

#include "history/pace.h"
#include "history/replay.h"
#include "history/replay_file.h"
#include "world/world.h"

// Decodes a recorded game from bytes, plays it again in a fresh World and reports whether the
// replay ended as recorded. This set-up runs first, as it gives the process Allegro without a
// display and, if the environment names one, a picture directory to work in; a failed change of
// directory is only printed.
void replay_check_init(void)
{
   install_allegro(SYSTEM_NONE, &errno, atexit);
   set_color_depth(16);
   const char *pictures = getenv("DUNECOIL_BOARD_PICTURES");
   if (pictures && chdir(pictures) != 0)
      perror(pictures);
}

int replay_check_bytes(const unsigned char *bytes, size_t size, ReplayCheck *check)
{
   // A refused file leaves the name and figures zero; only status and reason are filled.
   memset(check, 0, sizeof *check);
   std::unique_ptr<Recording> game(new Recording);
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   ReplayFileError error = replay_file_decode(bytes, size, game.get(), made_by);
   if (error != REPLAY_FILE_OK) {
      check->status = REPLAY_CHECK_REFUSED;
      snprintf(check->reason, sizeof check->reason, "%s", replay_file_reason(error));
      return check->status;
   }
   std::unique_ptr<World> world(new World);
   Replay replay;
   replay_create_world(world.get(), game.get());
   replay_begin(&replay, world.get(), game.get());
   while (replay.state == REPLAY_RUNNING) {
      replay_step(&replay);
      // Nothing here reads the events, so they are dropped after each step.
      world_events_clear(&world->events);
   }
   // These figures come from the recording, not from the replayed world, even when the two differ.
   snprintf(check->name, sizeof check->name, "%s", game->name);
   check->pace = game->pace;
   check->lod = game->lod;
   check->look = game->snake_style;
   check->view = game->view;
   check->score = game->score;
   check->length = game->length;
   check->steps = game->steps;
   // Whole seconds, fraction dropped: 100 steps at 30 a second give 3.
   check->seconds = game->steps / (uint32_t)pace_steps_per_second(game->pace);
   // Any final state other than REPLAY_ENDED counts as differing.
   check->status = replay.state == REPLAY_ENDED ? REPLAY_CHECK_AS_RECORDED : REPLAY_CHECK_DIFFERS;
   if (check->status == REPLAY_CHECK_DIFFERS)
      snprintf(check->reason, sizeof check->reason,
               "not as recorded: at step %u of %u the score was %d (made by version %s)",
               replay.step, game->steps, world->snake.score, made_by[0] ? made_by : "unknown");
   return check->status;
}
