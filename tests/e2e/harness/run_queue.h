// The machine's run queue as a test watches it: how many tasks outside the processes under test wanted a processor, sampled while the test runs.
#ifndef DUNECOIL_E2E_RUN_QUEUE_H
#define DUNECOIL_E2E_RUN_QUEUE_H

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

struct RunQueueSample {
   long long ns;   // on the monotonic clock
   int others;     // runnable tasks outside the watched processes
};

struct RunQueueWatch {
   std::vector<pid_t> watched;
   std::thread sampler;
   std::atomic<bool> on{ false };
   std::mutex lock;
   std::vector<RunQueueSample> samples;
};

// Samples every few milliseconds, until stopped, the tasks of the machine
// that are running or waiting to run, leaving out every thread of the
// watched processes and the sampler itself.
void run_queue_start(RunQueueWatch *watch, const std::vector<pid_t> &watched);
void run_queue_stop(RunQueueWatch *watch);

// The most other tasks seen runnable at once between two times; 0 when
// no sample fell between them.
int run_queue_most(RunQueueWatch *watch, long long from_ns, long long to_ns);

#endif
