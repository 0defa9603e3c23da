// Replays: a recorded game run again through the same logic steps, without any frame or window.
#ifndef DUNECOIL_REPLAY_H
#define DUNECOIL_REPLAY_H

#include <stddef.h>
#include <stdint.h>

#include "history/recording.h"

struct World;

enum { REPLAY_RUNNING, REPLAY_ENDED, REPLAY_WRONG };

// A replay in progress: where it stands in the recording it plays.
struct Replay {
   const Recording *recording;   // not owned; outlives the replay
   World *world;                 // not owned
   uint32_t step;                // logic steps run so far
   size_t next_pick;
   size_t next_run;
   int state;                    // REPLAY_*
};

// Makes a newly constructed World for the recording, exactly as the game
// made it: seeds the generator with the recorded seed, and builds the
// snake in the recorded look (settings.snake_style is put back after),
// its view following the head from the start when the game's did.
void replay_create_world(World *world, const Recording *recording);

// The same World for a replay that is never drawn (a check): seeded the
// same, made by world_create_logic, so it reads no picture and makes no
// sprite, and reads or changes no setting.
void replay_create_logic_world(World *world, const Recording *recording);

// Starts replaying into a World just made by replay_create_world, and
// applies the picks made before the first step.
void replay_begin(Replay *replay, World *world, const Recording *recording);

// Runs one logic step with the recorded turning keys, then the picks made
// after it. The state becomes REPLAY_ENDED when the recorded last step
// ends the way the game ended, with its score, or REPLAY_WRONG as soon as
// anything differs from the recording. Does nothing once it is not
// REPLAY_RUNNING. Allocates nothing but what world_tick allocates.
int replay_step(Replay *replay);

#endif
