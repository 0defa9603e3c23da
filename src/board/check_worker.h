// The check's child: the board's own program run again in a hidden mode, serving one check after another over its standard input and output.
#ifndef DUNECOIL_BOARD_CHECK_WORKER_H
#define DUNECOIL_BOARD_CHECK_WORKER_H

#include <string>

// The argument that makes dunecoil-board a checker; the processor
// seconds it may use follow it.
#define CHECK_WORKER_ARGUMENT "--check-worker"

// A request: the file's length in decimal digits and a newline, then that
// many bytes (at most one replay file's).
std::string check_worker_request(const std::string &bytes);

// Serves requests from standard input until it ends: checks each file and
// writes one line, a JSON object, on standard output: status, reason,
// name, pace, lod, look, view, score, length, steps, seconds. Before each
// check, limits its processor time to what it has used plus `cpu_seconds`
// and one (SIGXCPU past it), behind the pool's own watch. Returns the
// process's exit status: 0 when its input ended between requests, 1 on a
// malformed request or a failed write.
int check_worker_main(int cpu_seconds);

#endif
