// The run queue from /proc: the machine's runnable count in /proc/loadavg, less the watched processes' threads in state R.
#include "run_queue.h"

#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const int SAMPLE_APART_MS = 5;

long long now_ns()
{
   timespec ts;
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// The fourth field of /proc/loadavg, "running/total": the tasks running or
// waiting to run at this instant, the reader among them.
int machine_runnable()
{
   std::ifstream in("/proc/loadavg");
   double one, five, fifteen;
   int running = 0;
   in >> one >> five >> fifteen >> running;
   return running;
}

// Whether a task's state, the field after its name in its stat file, is R.
bool task_runnable(const std::string &stat_path)
{
   std::ifstream in(stat_path);
   std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   size_t after_name = stat.rfind(')');
   return after_name != std::string::npos && after_name + 2 < stat.size()
       && stat[after_name + 2] == 'R';
}

int process_runnable(pid_t pid)
{
   std::string tasks = "/proc/" + std::to_string(pid) + "/task";
   DIR *dir = opendir(tasks.c_str());
   if (!dir)
      return 0;
   int runnable = 0;
   while (dirent *entry = readdir(dir))
      if (entry->d_name[0] != '.' && task_runnable(tasks + "/" + entry->d_name + "/stat"))
         runnable++;
   closedir(dir);
   return runnable;
}

void sample_until_stopped(RunQueueWatch *watch)
{
   while (watch->on) {
      long long at = now_ns();
      int others = machine_runnable() - 1;   // the sampler runs as it reads
      for (pid_t pid : watch->watched)
         others -= process_runnable(pid);
      {
         std::lock_guard<std::mutex> hold(watch->lock);
         watch->samples.push_back({ at, std::max(others, 0) });
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(SAMPLE_APART_MS));
   }
}

}  // namespace

void run_queue_start(RunQueueWatch *watch, const std::vector<pid_t> &watched)
{
   watch->watched = watched;
   watch->samples.clear();
   watch->on = true;
   watch->sampler = std::thread(sample_until_stopped, watch);
}

void run_queue_stop(RunQueueWatch *watch)
{
   watch->on = false;
   if (watch->sampler.joinable())
      watch->sampler.join();
}

int run_queue_most(RunQueueWatch *watch, long long from_ns, long long to_ns)
{
   std::lock_guard<std::mutex> hold(watch->lock);
   int most = 0;
   for (const RunQueueSample &s : watch->samples)
      if (s.ns >= from_ns && s.ns <= to_ns)
         most = std::max(most, s.others);
   return most;
}
