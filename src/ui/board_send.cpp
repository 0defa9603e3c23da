// The table screen's send: the chosen game's replay file handed to the send's thread, its answer shown and kept.
#include "ui/board_send.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "history/history.h"
#include "replay/replay_file.h"
#include "net/board_address.h"
#include "net/send_job.h"

#define BOARD_SEND_BUSY "A game is on its way to the board already; wait for its answer."

// The game of the send on its way, to mark once the board holds it. Only
// the main thread touches it.
static Recording board_send_game;
static bool board_send_started;

bool board_send_start(const Recording *game, char *line, size_t size)
{
   const char *address = board_address_get();
   if (address[0] == '\0') {
      snprintf(line, size, "%s", BOARD_ADDRESS_NONE);
      return true;
   }
   if (board_send_started) {
      snprintf(line, size, "%s", BOARD_SEND_BUSY);
      return true;
   }
   std::vector<unsigned char> bytes;
   replay_file_encode(game, DUNECOIL_VERSION, &bytes);
   if (!send_job_start(address, bytes.data(), bytes.size())) {
      snprintf(line, size, "The board could not be reached: the send could not start");
      return true;
   }
   board_send_game = *game;
   board_send_started = true;
   snprintf(line, size, "%s", BOARD_SEND_WAITING);
   return false;
}

bool board_send_waiting(void)
{
   return board_send_started && send_job_state() == SEND_JOB_WAITING;
}

// The board holds the game: its entry is marked, and the table file
// keeps the mark (a save joins with what is on disk, where marks add up).
static void board_send_mark(void)
{
   for (Recording &entry : history_table.entries)
      if (recording_same(&entry, &board_send_game))
         entry.sent = true;
   table_file_save(&history_table);
}

bool board_send_answered(char *line, size_t size, bool *failed)
{
   BoardAnswer answer;
   if (!board_send_started || !send_job_take(&answer))
      return false;
   board_send_started = false;
   board_answer_words(&answer, line, size);
   *failed = board_answer_exit_status(&answer) != 0;
   fprintf(stderr, "dunecoil: %s\n", line);
   if (!*failed)
      board_send_mark();
   return true;
}
