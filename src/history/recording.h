// Recordings: what the exact logic needs to play a game again, gathered while it is played.
#ifndef DUNECOIL_RECORDING_H
#define DUNECOIL_RECORDING_H

#include <stdint.h>

#include <stddef.h>

#include <vector>

#include "settings/name_text.h"
#include "history/pace.h"
#include "world/pick.h"

// A recording holds at most this many picks and this many changes of the
// turning keys: a click every half second for half an hour. A game that
// goes past either is still scored but cannot be kept.
enum { RECORDING_MAX_PICKS = 4096, RECORDING_MAX_RUNS = 4096 };

// Nor is a game kept past this many logic steps: a whole day of play at
// the fastest pace (80 steps a second). No one plays one game for a day,
// and the cap bounds what a check of any replay file can cost: the steps
// it runs are this many at most.
enum { RECORDING_MAX_STEPS = 24 * 60 * 60 * 80 };

// A name of at most RECORDING_NAME_CHARS characters, each a letter of
// name_text_letter, is kept with each game, in UTF-8.
enum { RECORDING_NAME_CHARS = NAME_TEXT_MAX_CHARS, RECORDING_NAME_BYTES = NAME_TEXT_MAX_BYTES };

// How the view moved in a game: turning to each goal picked (the game's
// first way), or keeping the snake's head in sight from the first step.
enum { RECORDING_VIEW_GOAL = 0, RECORDING_VIEW_FOLLOW = 1 };

// How a recorded game ended.
enum { RECORDING_END_BITE = 1, RECORDING_END_QUIT = 2 };

// A pick made after `step` logic steps of the game (0 before the first).
struct RecordedPick {
   uint32_t step;
   PickResult result;
};

// The turning keys held from logic step `step` on (0-based: the step run
// after `step` others), until the next run. Before the first run no key
// is held.
struct SteerRun {
   uint32_t step;
   uint8_t keys;
};

// One game from its seed to its end. The fields up to `ended` tell the
// table what to show; the rest is what a replay needs.
struct Recording {
   int32_t lod;            // 2..4
   int32_t snake_style;    // 0..1, the look the snake had
   int32_t pace = PACE_NORMAL;                 // PACE_*
   int32_t view = RECORDING_VIEW_GOAL;         // RECORDING_VIEW_*
   char name[RECORDING_NAME_BYTES + 1] = "";  // who played it, UTF-8; may be empty
   int32_t score;
   int32_t length;         // segments at the end
   uint32_t steps;         // logic steps run, the last one included
   int32_t end;            // RECORDING_END_*
   int64_t ended;          // seconds since the epoch when it ended
   uint32_t seed;          // srand() argument before the World was made
   bool overflowed;        // a cap was passed: not fit to keep
   std::vector<RecordedPick> picks;   // in the order they were made
   std::vector<SteerRun> runs;        // by rising step
   // Sent to a board of proved scores. The table keeps it with the game,
   // but it is no part of the game: recording_same and recording_compare
   // leave it out, and the replay file does not hold it.
   bool sent = false;
};

// Starts a recording of a game about to be made at level of detail lod
// in the given look, at Normal pace with no name, not sent, and seeds the C
// library's generator with `seed`: call it right before world_create.
// Reserves room for the caps once, so that noting steps and picks never
// allocates.
void recording_begin(Recording *recording, uint32_t seed, int lod, int snake_style);

// Whether `name` can be kept with a game: name_text_valid, so at most
// RECORDING_NAME_CHARS characters.
bool recording_name_valid(const char *name);

// Copies a valid name into the recording; an invalid one leaves it empty.
void recording_set_name(Recording *recording, const char *name);

// Notes one logic step that ran with the turning keys `keys`; a step past
// RECORDING_MAX_STEPS marks the recording. Allocates nothing.
void recording_note_step(Recording *recording, uint8_t keys);

// Notes a pick applied after the steps noted so far. Allocates nothing.
void recording_note_pick(Recording *recording, const PickResult *result);

// Closes the recording: the score, length and way of ending, at time `ended`.
void recording_finish(Recording *recording, int score, int length, int end, int64_t ended);

// True when both hold the same game: every field but `sent`, and every
// pick and run.
bool recording_same(const Recording *a, const Recording *b);

// An order over every field but `sent`, picks and runs included: negative when a
// comes first, 0 only for the same game. The table breaks its ties by it.
int recording_compare(const Recording *a, const Recording *b);

#endif
