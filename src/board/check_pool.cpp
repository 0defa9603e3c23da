// Check pool: a queue, a few threads, and for each upload a child spawned afresh (the game's logic draws from the one global rand(), so one process runs one check).
#include "board/check_pool.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "board/check_worker.h"

extern char **environ;

// A well-formed answer is a few hundred bytes; more is no answer.
enum { CHECK_POOL_ANSWER_MAX = 4096 };

struct CheckJob {
   const std::string *bytes;
   CheckResult *result;
   bool done = false;
   std::condition_variable finished;
};

static double clock_seconds(void)
{
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void refuse(CheckResult *result, const std::string &reason)
{
   *result = CheckResult();
   result->status = 2;
   result->reason = reason;
}

// Starts the worker with its standard input and output on two pipes.
static pid_t spawn_worker(const CheckPool *pool, int *to_child, int *from_child)
{
   int in[2], out[2];
   if (pipe2(in, O_CLOEXEC) != 0)
      return -1;
   if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return -1;
   }
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, in[0], 0);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   // Nothing of the server (its sockets, the database) reaches the child.
   posix_spawn_file_actions_addclosefrom_np(&actions, 3);
   std::vector<std::string> words = pool->worker;
   words.push_back(std::to_string(pool->cpu_seconds));
   std::vector<char *> argv;
   for (std::string &word : words)
      argv.push_back(&word[0]);
   argv.push_back(nullptr);
   // The server blocks its stop signals and ignores SIGPIPE; the child
   // starts with neither.
   posix_spawnattr_t attributes;
   posix_spawnattr_init(&attributes);
   sigset_t none, defaults;
   sigemptyset(&none);
   sigemptyset(&defaults);
   sigaddset(&defaults, SIGPIPE);
   posix_spawnattr_setsigmask(&attributes, &none);
   posix_spawnattr_setsigdefault(&attributes, &defaults);
   posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
   pid_t pid = -1;
   if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
      pid = -1;
   posix_spawnattr_destroy(&attributes);
   posix_spawn_file_actions_destroy(&actions);
   close(in[0]);
   close(out[1]);
   if (pid < 0) {
      close(in[1]);
      close(out[0]);
      return -1;
   }
   fcntl(in[1], F_SETFL, O_NONBLOCK);
   *to_child = in[1];
   *from_child = out[0];
   return pid;
}

// Feeds the bytes and gathers the answer until the child closes its
// output or the clock's budget ends; false when it ended.
static bool talk_to_worker(const std::string &bytes, int to_child, int from_child,
                           double deadline, std::string *answer)
{
   size_t sent = 0;
   for (;;) {
      struct pollfd fds[2] = { { from_child, POLLIN, 0 }, { to_child, POLLOUT, 0 } };
      int count = to_child >= 0 ? 2 : 1;
      double left = deadline - clock_seconds();
      if (left <= 0)
         return false;
      if (poll(fds, (nfds_t)count, (int)(left * 1000) + 1) < 0 && errno != EINTR)
         return false;
      if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
         ssize_t n = write(to_child, bytes.data() + sent, bytes.size() - sent);
         if (n > 0)
            sent += (size_t)n;
         if (n < 0 && errno != EAGAIN && errno != EINTR)
            sent = bytes.size();
         if (sent == bytes.size()) {
            close(to_child);
            to_child = -1;
         }
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
         char buffer[1024];
         ssize_t n = read(from_child, buffer, sizeof buffer);
         if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            break;
         if (n > 0 && answer->size() < CHECK_POOL_ANSWER_MAX)
            answer->append(buffer, (size_t)n);
      }
   }
   if (to_child >= 0)
      close(to_child);
   return true;
}

// Reads the child's one JSON object; false when it is not one.
static bool read_answer(const std::string &answer, CheckResult *result)
{
   nlohmann::json json = nlohmann::json::parse(answer, nullptr, false);
   if (json.is_discarded() || !json.is_object())
      return false;
   try {
      result->status = json.at("status").get<int>();
      result->reason = json.at("reason").get<std::string>();
      result->name = json.at("name").get<std::string>();
      result->pace = json.at("pace").get<int>();
      result->lod = json.at("lod").get<int>();
      result->look = json.at("look").get<int>();
      result->view = json.at("view").get<int>();
      result->score = json.at("score").get<int>();
      result->length = json.at("length").get<int>();
      result->steps = json.at("steps").get<uint32_t>();
      result->seconds = json.at("seconds").get<uint32_t>();
   } catch (const nlohmann::json::exception &) {
      return false;
   }
   return result->status >= 0 && result->status <= 2;
}

// Runs one check in a child, on the calling thread; any failure of the
// child is a refusal with its reason.
static void check_pool_run_child(const CheckPool *pool, const std::string &bytes, CheckResult *result)
{
   int to_child = -1, from_child = -1;
   pid_t pid = spawn_worker(pool, &to_child, &from_child);
   if (pid < 0) {
      refuse(result, "the board could not start a check");
      return;
   }
   std::string answer;
   bool in_time = talk_to_worker(bytes, to_child, from_child,
                                 clock_seconds() + pool->wall_seconds, &answer);
   close(from_child);
   if (!in_time)
      kill(pid, SIGKILL);
   int status = 0;
   while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
   }
   if (!in_time) {
      refuse(result, "its check took more than " + std::to_string(pool->wall_seconds) +
                     " s on the clock");
   } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL)) {
      // Past the soft limit the kernel sends SIGXCPU, past the hard one SIGKILL.
      refuse(result, "its check took more than " + std::to_string(pool->cpu_seconds) +
                     " s of processor time");
   } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read_answer(answer, result)) {
      refuse(result, "its check failed");
   }
}

static void checker(CheckPool *pool)
{
   std::unique_lock<std::mutex> hold(pool->lock);
   for (;;) {
      pool->wake.wait(hold, [pool] { return pool->stopping || !pool->jobs.empty(); });
      if (pool->stopping)
         return;
      CheckJob *job = pool->jobs.front();
      pool->jobs.pop_front();
      hold.unlock();
      check_pool_run_child(pool, *job->bytes, job->result);
      hold.lock();
      job->done = true;
      job->finished.notify_one();
   }
}

void check_pool_start(CheckPool *pool, const std::vector<std::string> &worker, int threads,
                      size_t queue_max, int cpu_seconds, int wall_seconds)
{
   pool->worker = worker;
   pool->cpu_seconds = cpu_seconds;
   pool->wall_seconds = wall_seconds;
   pool->queue_max = queue_max;
   pool->stopping = false;
   for (int i = 0; i < (threads < 1 ? 1 : threads); i++)
      pool->threads.emplace_back(checker, pool);
}

bool check_pool_run(CheckPool *pool, const std::string &bytes, CheckResult *result)
{
   CheckJob job;
   job.bytes = &bytes;
   job.result = result;
   std::unique_lock<std::mutex> hold(pool->lock);
   if (pool->stopping || pool->jobs.size() >= pool->queue_max)
      return false;
   pool->jobs.push_back(&job);
   pool->wake.notify_one();
   job.finished.wait(hold, [&job] { return job.done; });
   return true;
}

void check_pool_stop(CheckPool *pool)
{
   {
      std::lock_guard<std::mutex> hold(pool->lock);
      pool->stopping = true;
      for (CheckJob *job : pool->jobs) {
         refuse(job->result, "the board is stopping");
         job->done = true;
         job->finished.notify_one();
      }
      pool->jobs.clear();
   }
   pool->wake.notify_all();
   for (std::thread &thread : pool->threads)
      thread.join();
   pool->threads.clear();
}
