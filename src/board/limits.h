// The board's limits: every bound on what a client may send or make it do, in one place.
#ifndef DUNECOIL_BOARD_LIMITS_H
#define DUNECOIL_BOARD_LIMITS_H

#include "replay/replay_file.h"

enum {
   // An upload is one replay file; nothing longer is read (413).
   BOARD_BODY_MAX_BYTES = REPLAY_FILE_MAX_BYTES,
   // A header line, as the HTTP library is built: a longer one is 400.
   BOARD_HEADER_MAX_BYTES = 8192,
   // Bytes of one whole request, its headers and its body: the headers
   // may take what the body leaves of this.
   BOARD_REQUEST_MAX_BYTES = BOARD_BODY_MAX_BYTES + 65536,
   // Seconds a client may leave a read or a write of its connection
   // waiting before the connection is dropped.
   BOARD_READ_TIMEOUT_SECONDS = 5,
   BOARD_WRITE_TIMEOUT_SECONDS = 5,
   // Seconds a whole request may take to arrive, however its bytes
   // trickle, and a whole answer to be taken by the client.
   BOARD_REQUEST_SECONDS = 10,
   BOARD_ANSWER_SECONDS = 30,
   // Seconds an idle kept-alive connection is held, and requests per one.
   BOARD_KEEP_ALIVE_SECONDS = 5,
   BOARD_KEEP_ALIVE_REQUESTS = 100,
   // Uploads one address may make in a minute (429 past them), unless the
   // command line says otherwise.
   BOARD_UPLOADS_PER_MINUTE = 30,
   // Addresses the rate's table remembers; past it, those whose budget is
   // whole again are forgotten, or else the one with the most left.
   BOARD_RATE_ADDRESSES = 4096,
   // Uploads that may wait for a free checker (503 past them).
   BOARD_QUEUE_MAX = 64,
   // A check's processor time and its time on the clock; past either the
   // upload is refused.
   BOARD_CHECK_CPU_SECONDS = 20,
   BOARD_CHECK_WALL_SECONDS = 60,
   // Seconds a 503 asks the client to wait.
   BOARD_RETRY_AFTER_SECONDS = 5,
   // The games a board shows (the best ones), and how many a page of the
   // JSON holds.
   BOARD_BEST = 100,
   BOARD_PAGE_SIZE = 25,
   // Checkers when neither --threads nor the machine says how many.
   BOARD_DEFAULT_THREADS = 4,
   BOARD_MAX_THREADS = 256,
   // Threads answering requests beside those waiting for checks.
   BOARD_READER_THREADS = 16,
   // Connections that may wait to be accepted, and the descriptors
   // searched for the listening socket once it is bound.
   BOARD_LISTEN_QUEUE = 1024,
   BOARD_LISTEN_FD_SEARCH = 256
};

#endif
