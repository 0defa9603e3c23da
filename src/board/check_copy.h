// The in-memory check of a replay, as the history room is to declare it; stands here only until that room has it.
#ifndef DUNECOIL_BOARD_CHECK_COPY_H
#define DUNECOIL_BOARD_CHECK_COPY_H

#include <stddef.h>
#include <stdint.h>

enum { REPLAY_CHECK_AS_RECORDED = 0, REPLAY_CHECK_DIFFERS = 1, REPLAY_CHECK_REFUSED = 2 };

struct ReplayCheck {
   int status;            // REPLAY_CHECK_*
   char reason[256];      // why refused or what differed, printable ASCII; "" when as recorded
   char name[64];         // the player's name as the file holds it (UTF-8)
   int pace, lod, look, view;
   int score, length;
   uint32_t steps;        // logic steps the game lasted
   uint32_t seconds;      // its time as the table shows it
};
void replay_check_init(void);
int replay_check_bytes(const unsigned char *bytes, size_t size, ReplayCheck *check);

#endif
