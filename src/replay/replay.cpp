// Replays: the recorded keys before each step, the recorded picks after it, and the check of the end.
#include "replay/replay.h"

#include <stdlib.h>

#include "settings/settings.h"
#include "world/pick.h"
#include "world/world.h"

void replay_create_world(World *world, const Recording *recording)
{
   int style = settings.snake_style;
   settings.snake_style = recording->snake_style;
   srand(recording->seed);
   world_create(world, recording->lod);
   settings.snake_style = style;
   world->follow_head = recording->view == RECORDING_VIEW_FOLLOW;
}

void replay_create_logic_world(World *world, const Recording *recording)
{
   srand(recording->seed);
   world_create_logic(world, recording->lod);
   world->follow_head = recording->view == RECORDING_VIEW_FOLLOW;
}

// Applies every pick made after the steps run so far. A pick naming a
// face the planet lacks, or one left behind, means a damaged recording.
static void replay_apply_picks(Replay *replay)
{
   const Recording *recording = replay->recording;
   while (replay->next_pick < recording->picks.size()) {
      const RecordedPick *pick = &recording->picks[replay->next_pick];
      if (pick->step > replay->step)
         return;
      replay->next_pick++;
      if (pick->step < replay->step || pick->result.face < 0 ||
          pick->result.face >= replay->world->face_count) {
         replay->state = REPLAY_WRONG;
         return;
      }
      world_pick_apply(replay->world, &pick->result);
   }
}

// After the last recorded step: a game that was left must have its score
// now, and every pick must have been used.
static void replay_check_quit(Replay *replay)
{
   const Recording *recording = replay->recording;
   bool same = recording->end == RECORDING_END_QUIT &&
               replay->world->snake.score == recording->score &&
               replay->next_pick == recording->picks.size();
   replay->state = same ? REPLAY_ENDED : REPLAY_WRONG;
}

void replay_begin(Replay *replay, World *world, const Recording *recording)
{
   replay->recording = recording;
   replay->world = world;
   replay->step = 0;
   replay->next_pick = 0;
   replay->next_run = 0;
   replay->state = REPLAY_RUNNING;
   replay_apply_picks(replay);
   if (replay->state == REPLAY_RUNNING && recording->steps == 0)
      replay_check_quit(replay);
}

// The turning keys for the step about to run.
static void replay_set_keys(Replay *replay)
{
   const std::vector<SteerRun> &runs = replay->recording->runs;
   while (replay->next_run < runs.size() && runs[replay->next_run].step <= replay->step) {
      replay->world->steer_keys = runs[replay->next_run].keys;
      replay->next_run++;
   }
}

int replay_step(Replay *replay)
{
   if (replay->state != REPLAY_RUNNING)
      return replay->state;
   const Recording *recording = replay->recording;
   replay_set_keys(replay);
   int result = world_tick(replay->world);
   replay->step++;
   if (result != -1) {
      bool same = recording->end == RECORDING_END_BITE && replay->step == recording->steps &&
                  result == recording->score && replay->next_pick == recording->picks.size();
      replay->state = same ? REPLAY_ENDED : REPLAY_WRONG;
      return replay->state;
   }
   replay_apply_picks(replay);
   if (replay->state == REPLAY_RUNNING && replay->step >= recording->steps)
      replay_check_quit(replay);
   return replay->state;
}
