// The check's child: the board's own program run again in a hidden mode, one file on its standard input, one verdict on its output.
#ifndef DUNECOIL_BOARD_CHECK_WORKER_H
#define DUNECOIL_BOARD_CHECK_WORKER_H

// The argument that makes dunecoil-board a checker; the processor
// seconds it may use follow it.
#define CHECK_WORKER_ARGUMENT "--check-worker"

// Limits its own processor time to `cpu_seconds` (SIGXCPU past it, SIGKILL
// a second later), reads at most one replay file's bytes plus one from
// standard input, checks them and writes one JSON object on standard
// output: status, reason, name, pace, lod, look, view, score, length,
// steps, seconds. Returns the process's exit status (0 whenever it
// answered, whatever the verdict).
int check_worker_main(int cpu_seconds);

#endif
