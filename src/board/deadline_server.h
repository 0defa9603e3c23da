// The HTTP server with a deadline on each whole request: cpp-httplib's own, but its connections read through a stream that counts the time a request has taken, not only the time of one read.
#ifndef DUNECOIL_BOARD_DEADLINE_SERVER_H
#define DUNECOIL_BOARD_DEADLINE_SERVER_H

#include <httplib.h>

// A server whose every request must arrive whole within
// BOARD_REQUEST_SECONDS of its first byte being awaited, and whose every
// answer must be taken within BOARD_ANSWER_SECONDS, however its bytes
// trickle, and none may be longer than BOARD_REQUEST_MAX_BYTES; each
// read and write also has the server's own timeouts.
// Everything else (parsing, routing, the limits set on it) is the
// library's.
class DeadlineServer : public httplib::Server {
private:
   // The library calls this for each accepted connection, on one of its
   // threads: requests are served until the connection closes, the
   // kept-alive count is spent or the server stops.
   bool process_and_close_socket(socket_t sock) override;
};

#endif
