// Recordings: the seed, the turning keys as runs of steps, and every pick with the step it followed.
#include "history/recording.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "history/pace.h"

void recording_begin(Recording *recording, uint32_t seed, int lod, int snake_style)
{
   recording->lod = lod;
   recording->snake_style = snake_style;
   recording->pace = PACE_NORMAL;
   recording->view = RECORDING_VIEW_GOAL;
   recording->name[0] = '\0';
   recording->score = 0;
   recording->length = 0;
   recording->steps = 0;
   recording->end = 0;
   recording->ended = 0;
   recording->seed = seed;
   recording->overflowed = false;
   // Clearing a vector keeps its capacity, so the reserves below allocate for the first game and
   // find the room already there for later ones.
   recording->picks.clear();
   recording->runs.clear();
   recording->picks.reserve(RECORDING_MAX_PICKS);
   recording->runs.reserve(RECORDING_MAX_RUNS);
   srand(seed);
}

bool recording_name_valid(const char *name)
{
   size_t n = 0;
   for (; name[n] != '\0'; n++)
      if (n >= RECORDING_NAME_MAX || name[n] < ' ' || name[n] > '~')
         return false;
   return true;
}

void recording_set_name(Recording *recording, const char *name)
{
   if (!recording_name_valid(name))
      name = "";
   snprintf(recording->name, sizeof recording->name, "%s", name);
}

// The keys held by the last run, 0 before the first.
static uint8_t recording_keys_now(const Recording *recording)
{
   if (recording->runs.empty())
      return 0;
   return recording->runs.back().keys;
}

void recording_note_step(Recording *recording, uint8_t keys)
{
   // The step noted is the count before this one, so the first step is 0 while `steps` becomes 1.
   uint32_t step = recording->steps++;
   if (recording->steps > RECORDING_MAX_STEPS)
      recording->overflowed = true;
   // Only a change of keys starts a run: steps with keys 0, 0, 1, 1, 0 leave two runs, {2, 1} and
   // {4, 0}. Leading steps without keys add none.
   if (keys == recording_keys_now(recording))
      return;
   // Stopping at the cap keeps push_back within the reserved room. The steps go on counting, and
   // table_insert turns the marked game away.
   if (recording->runs.size() >= RECORDING_MAX_RUNS) {
      recording->overflowed = true;
      return;
   }
   SteerRun run = { step, keys };
   recording->runs.push_back(run);
}

void recording_note_pick(Recording *recording, const PickResult *result)
{
   if (recording->picks.size() >= RECORDING_MAX_PICKS) {
      recording->overflowed = true;
      return;
   }
   // `steps` is a count here, so a pick stored with 3 came after steps 0 to 2 and before step 3
   // ran.
   RecordedPick pick = { recording->steps, *result };
   recording->picks.push_back(pick);
}

void recording_finish(Recording *recording, int score, int length, int end, int64_t ended)
{
   recording->score = score;
   recording->length = length;
   recording->end = end;
   recording->ended = ended;
}

// The speeds are compared as bits: a click in the very middle turns at
// infinite speed, and the same bits must come back from the file.
static bool recording_picks_same(const RecordedPick *a, const RecordedPick *b)
{
   return a->step == b->step && a->result.face == b->result.face &&
          memcmp(&a->result.turn_speed, &b->result.turn_speed, sizeof(float)) == 0;
}

bool recording_same(const Recording *a, const Recording *b)
{
   // The sizes are compared here so that the loops below can index both recordings by a's size.
   if (a->lod != b->lod || a->snake_style != b->snake_style || a->pace != b->pace || a->view != b->view ||
       strcmp(a->name, b->name) != 0 || a->score != b->score ||
       a->length != b->length || a->steps != b->steps || a->end != b->end ||
       a->ended != b->ended || a->seed != b->seed || a->picks.size() != b->picks.size() ||
       a->runs.size() != b->runs.size())
      return false;
   for (size_t i = 0; i < a->picks.size(); i++)
      if (!recording_picks_same(&a->picks[i], &b->picks[i]))
         return false;
   for (size_t i = 0; i < a->runs.size(); i++)
      if (a->runs[i].step != b->runs[i].step || a->runs[i].keys != b->runs[i].keys)
         return false;
   return true;
}

// -1, 0 or 1 as a is below, equal to or above b.
template <typename T> static int recording_sign(T a, T b)
{
   // Comparing instead of subtracting keeps unsigned values right: 2 - 5 would wrap to a huge
   // positive number.
   return a < b ? -1 : a > b ? 1 : 0;
}

static int recording_compare_picks(const RecordedPick *a, const RecordedPick *b)
{
   uint32_t a_bits, b_bits;
   // As whole numbers the bits always have an order, which a NaN would not. It is not the order of
   // the speeds: -1.0f sorts above 1.0f, because its sign bit is set.
   memcpy(&a_bits, &a->result.turn_speed, sizeof a_bits);
   memcpy(&b_bits, &b->result.turn_speed, sizeof b_bits);
   if (a->step != b->step)
      return recording_sign(a->step, b->step);
   if (a->result.face != b->result.face)
      return recording_sign(a->result.face, b->result.face);
   return recording_sign(a_bits, b_bits);
}

int recording_compare(const Recording *a, const Recording *b)
{
   // 64 bits hold the signed fields and the full unsigned range of steps and seed alike. Both
   // arrays must list the fields in the same order, since the first difference decides.
   const int64_t A[] = { a->pace, a->view, a->lod, a->snake_style, a->score, a->length, a->steps, a->end,
                         a->ended, a->seed, (int64_t)a->picks.size(), (int64_t)a->runs.size() };
   const int64_t B[] = { b->pace, b->view, b->lod, b->snake_style, b->score, b->length, b->steps, b->end,
                         b->ended, b->seed, (int64_t)b->picks.size(), (int64_t)b->runs.size() };
   for (size_t i = 0; i < sizeof A / sizeof A[0]; i++)
      if (A[i] != B[i])
         return recording_sign(A[i], B[i]);
   int names = strcmp(a->name, b->name);
   if (names != 0)
      return names < 0 ? -1 : 1;
   // The sizes were equal above, so one index serves both recordings.
   for (size_t i = 0; i < a->picks.size(); i++) {
      int order = recording_compare_picks(&a->picks[i], &b->picks[i]);
      if (order != 0)
         return order;
   }
   for (size_t i = 0; i < a->runs.size(); i++) {
      if (a->runs[i].step != b->runs[i].step)
         return recording_sign(a->runs[i].step, b->runs[i].step);
      if (a->runs[i].keys != b->runs[i].keys)
         return recording_sign(a->runs[i].keys, b->runs[i].keys);
   }
   // Zero must mean just what recording_same calls equal. table_insert looks for a duplicate only
   // at the spot this order leads to, so a field added to one function belongs in the other too.
   return 0;
}
