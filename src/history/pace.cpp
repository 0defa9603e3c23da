// The paces: a table of rates and words.
#include "history/pace.h"

// Both arrays are indexed by the PACE_* value, so their order must match; the way back from a rate
// scans the first: 65 gives 2, 60 gives -1.
static const int PACE_STEPS[PACE_COUNT] = { 35, 50, 65, 80 };
static const char *const PACE_WORDS[PACE_COUNT] = { "Calm", "Normal", "Quick", "Frantic" };

int pace_steps_per_second(int pace)
{
   return PACE_STEPS[pace];
}

int pace_of_steps_per_second(unsigned steps_per_second)
{
   for (int pace = 0; pace < PACE_COUNT; pace++)
      if ((unsigned)PACE_STEPS[pace] == steps_per_second)
         return pace;
   return -1;
}

const char *pace_word(int pace)
{
   return PACE_WORDS[pace];
}
