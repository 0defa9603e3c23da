// The paces a game can be played at: how many logic steps run each second, and their words.
#ifndef DUNECOIL_PACE_H
#define DUNECOIL_PACE_H

// The choices, slowest first. A step is the same step at every pace; only
// how many run each second differs.
enum {
   PACE_CALM = 0,
   PACE_NORMAL = 1,     // the game's own rate, and the default
   PACE_QUICK = 2,
   PACE_FRANTIC = 3,
   PACE_COUNT = 4
};

// Logic steps per second at `pace` (35, 50, 65, 80); pace must be valid.
int pace_steps_per_second(int pace);

// The pace running `steps_per_second` steps a second, or -1 for a rate
// that is none of them.
int pace_of_steps_per_second(unsigned steps_per_second);

// The pace's word, as the screens and file names show it: "Calm",
// "Normal", "Quick", "Frantic"; pace must be valid.
const char *pace_word(int pace);

#endif
