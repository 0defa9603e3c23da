// The pool of checks: each upload's game replayed in a child process, a few at a time, with a budget of processor time and of time on the clock.
#ifndef DUNECOIL_BOARD_CHECK_POOL_H
#define DUNECOIL_BOARD_CHECK_POOL_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What a check found: the check's own status (REPLAY_CHECK_*) and
// figures, or REPLAY_CHECK_REFUSED with the reason the child gave none
// (past its budget, crashed, answered nothing).
struct CheckResult {
   int status = 2;            // REPLAY_CHECK_REFUSED until a child answers
   std::string reason;
   std::string name;
   int pace = 0, lod = 0, look = 0, view = 0;
   int score = 0, length = 0;
   uint32_t steps = 0, seconds = 0;
};

struct CheckJob;

// The pool. Each checker keeps one child, `worker` (a program and its
// arguments) run with the budget's seconds appended, started at its first
// check and kept for the next ones: it reads requests on its standard
// input and answers each with one line of JSON (check_worker.h) on its
// standard output. A child past a budget, gone, or answering anything but
// one such line is killed, and the next check starts a new one.
struct CheckPool {
   std::vector<std::string> worker;
   int cpu_seconds = 0, wall_seconds = 0;
   size_t queue_max = 0;
   std::atomic<int> children_started{ 0 };   // since check_pool_start
   std::mutex lock;                    // guards jobs and stopping
   std::condition_variable wake;
   std::deque<CheckJob *> jobs;        // waiting, not owned
   bool stopping = false;
   std::vector<std::thread> threads;
};

// Starts `threads` checkers (at least 1). At most `queue_max` uploads
// wait beyond those being checked.
void check_pool_start(CheckPool *pool, const std::vector<std::string> &worker, int threads,
                      size_t queue_max, int cpu_seconds, int wall_seconds);

// Checks `bytes` and waits for the verdict into *result. Returns false at
// once, checking nothing, when the queue is full. Safe from any thread.
bool check_pool_run(CheckPool *pool, const std::string &bytes, CheckResult *result);

// Lets the checks under way end and stops the checkers; waiting uploads
// are refused.
void check_pool_stop(CheckPool *pool);

#endif
