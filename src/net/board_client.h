// The client that sends one replay file to the board through libcurl and reads its answer.
#ifndef DUNECOIL_BOARD_CLIENT_H
#define DUNECOIL_BOARD_CLIENT_H

#include <stddef.h>

#include "net/board_answer.h"

enum {
   BOARD_CLIENT_TIMEOUT_MS = 10 * 1000,     // the whole send, connection included
   BOARD_CLIENT_ANSWER_MAX_BYTES = 16 * 1024   // far more than any answer of the board
};

// The path the board takes uploads at, after the address.
#define BOARD_CLIENT_UPLOAD_PATH "/api/replays"

// Sets libcurl up for the process, once however often it is called
// (libcurl's set-up is safe beside other threads since its 7.84). Reading
// the TLS library's configuration takes a while: the send's thread calls
// it, never the frame's.
void board_client_init(void);

// POSTs the `size` bytes (a replay file's, and nothing else) to the
// board at `address` (checked by board_address_check) and reads its
// answer into `answer`. Blocks for at most BOARD_CLIENT_TIMEOUT_MS; follows
// no redirect; speaks http and https only, certificates checked as
// libcurl does by default; an answer over BOARD_CLIENT_ANSWER_MAX_BYTES
// is dropped as soon as it passes the bound. Safe on any thread; touches
// nothing of the game's.
void board_client_send(const char *address, const unsigned char *bytes, size_t size,
                       BoardAnswer *answer);

#endif
