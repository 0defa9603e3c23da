// The send from the table screen: S starts it, the status line follows it, the sent mark keeps it.
#ifndef DUNECOIL_BOARD_SEND_H
#define DUNECOIL_BOARD_SEND_H

#include <stddef.h>

#include "history/recording.h"

// The status line while a send is on its way.
#define BOARD_SEND_WAITING "Sending..."

// Starts sending `game` (an entry of history_table) to the board set in
// the config, as a replay file's bytes. Writes the status line into
// `line` (of `size` bytes): BOARD_SEND_WAITING, the line that says how
// to set an address when none is, or why no send could start (another on
// its way). Returns true when the line tells of a failure. Main thread.
bool board_send_start(const Recording *game, char *line, size_t size);

// Whether a send started here is still on its way. Allocates nothing:
// the table screen asks it every pass.
bool board_send_waiting(void);

// Once the answer of a send started here has come: writes it in words
// into `line`, marks the game sent in history_table and in the table file
// when the board holds it, and returns true with *failed telling whether
// it was no success. Returns false, touching nothing, before. Main thread.
bool board_send_answered(char *line, size_t size, bool *failed);

#endif
