// Check pool: a queue, a few threads, and a child kept by each thread that checks one upload after another (the game's logic draws from the one global rand(), so one process runs one check at a time).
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

// Seconds a child whose input was closed may take to end before it is
// killed.
static const double CHECK_POOL_QUIT_SECONDS = 2.0;

// A checker's child, kept between its checks; pid -1 when there is none.
struct CheckChild {
   pid_t pid = -1;
   int to_child = -1, from_child = -1;
   clockid_t cpu_clock = CLOCK_MONOTONIC;
   bool cpu_clock_known = false;
};

// How one exchange with the child ended.
enum CheckTalk { TALK_ANSWERED, TALK_GARBAGE, TALK_ENDED, TALK_PAST_WALL, TALK_PAST_CPU };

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
static pid_t spawn_worker(CheckPool *pool, int *to_child, int *from_child)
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
   pool->children_started++;
   *to_child = in[1];
   *from_child = out[0];
   return pid;
}

// Waits for the child to end until `deadline`, then kills it; its
// status into *status. True when it ended of itself.
static bool reap_child(pid_t pid, double deadline, int *status)
{
   for (;;) {
      pid_t ended = waitpid(pid, status, WNOHANG);
      if (ended == pid || (ended < 0 && errno != EINTR))
         return true;
      if (clock_seconds() >= deadline)
         break;
      struct timespec pause = { 0, 2 * 1000 * 1000 };
      nanosleep(&pause, nullptr);
   }
   kill(pid, SIGKILL);
   while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
   }
   return false;
}

// Forgets the child once it has ended: the next check starts another.
static void forget_child(CheckChild *child)
{
   close(child->to_child);
   close(child->from_child);
   *child = CheckChild();
}

// Kills the child and waits for it.
static void drop_child(CheckChild *child)
{
   kill(child->pid, SIGKILL);
   int status;
   while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
   }
   forget_child(child);
}

// Closes the child's input, which ends it between checks, and waits for it.
static void quit_child(CheckChild *child)
{
   if (child->pid < 0)
      return;
   close(child->to_child);
   child->to_child = -1;
   int status;
   reap_child(child->pid, clock_seconds() + CHECK_POOL_QUIT_SECONDS, &status);
   forget_child(child);
}

static bool start_child(CheckPool *pool, CheckChild *child)
{
   child->pid = spawn_worker(pool, &child->to_child, &child->from_child);
   if (child->pid < 0)
      return false;
   child->cpu_clock_known = clock_getcpuclockid(child->pid, &child->cpu_clock) == 0;
   return true;
}

// The child's processor seconds so far; 0 when they cannot be read.
static double child_cpu_seconds(const CheckChild *child)
{
   struct timespec used;
   if (!child->cpu_clock_known || clock_gettime(child->cpu_clock, &used) != 0)
      return 0;
   return (double)used.tv_sec + (double)used.tv_nsec / 1e9;
}

// Sends one request and gathers the answer's line until the clock's
// budget or the processor's ends. An answer before the whole request was
// sent, more than one line, or a line too long is garbage.
static CheckTalk talk_to_child(const CheckPool *pool, const CheckChild *child,
                               const std::string &request, std::string *answer)
{
   double deadline = clock_seconds() + pool->wall_seconds;
   double cpu_start = child_cpu_seconds(child);
   size_t sent = 0;
   for (;;) {
      double left = deadline - clock_seconds();
      double cpu_left = pool->cpu_seconds - (child_cpu_seconds(child) - cpu_start);
      if (cpu_left <= 0)
         return TALK_PAST_CPU;
      if (left <= 0)
         return TALK_PAST_WALL;
      // A child of one thread spends its processor time no faster than
      // the clock's: waking when either budget could be spent is enough.
      double wait = cpu_left < left ? cpu_left : left;
      struct pollfd fds[2] = { { child->from_child, POLLIN, 0 }, { child->to_child, POLLOUT, 0 } };
      nfds_t count = sent < request.size() ? 2 : 1;
      if (poll(fds, count, (int)(wait * 1000) + 1) < 0 && errno != EINTR)
         return TALK_ENDED;
      if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
         ssize_t n = write(child->to_child, request.data() + sent, request.size() - sent);
         if (n > 0)
            sent += (size_t)n;
         else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return TALK_ENDED;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
         char buffer[1024];
         ssize_t n = read(child->from_child, buffer, sizeof buffer);
         if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
            return TALK_ENDED;
         if (n > 0)
            answer->append(buffer, (size_t)n);
         size_t end = answer->find('\n');
         if (end != std::string::npos)
            return sent == request.size() && end + 1 == answer->size() ? TALK_ANSWERED
                                                                       : TALK_GARBAGE;
         if (answer->size() > CHECK_POOL_ANSWER_MAX)
            return TALK_GARBAGE;
      }
   }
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

// Runs one check on the checker's child, starting one when there is none.
// Any failure of the child is a refusal with its reason, and the child is
// replaced.
static void check_pool_run_child(CheckPool *pool, CheckChild *child, const std::string &bytes,
                                 CheckResult *result)
{
   if (child->pid < 0 && !start_child(pool, child)) {
      refuse(result, "the board could not start a check");
      return;
   }
   std::string answer;
   CheckTalk talk = talk_to_child(pool, child, check_worker_request(bytes), &answer);
   if (talk == TALK_ANSWERED && read_answer(answer, result))
      return;
   std::string cpu_reason = "its check took more than " + std::to_string(pool->cpu_seconds) +
                            " s of processor time";
   if (talk == TALK_ENDED) {
      // Past the soft limit the kernel sends SIGXCPU, past the hard one SIGKILL.
      int status = 0;
      bool ended = reap_child(child->pid, clock_seconds() + CHECK_POOL_QUIT_SECONDS, &status);
      forget_child(child);
      if (ended && WIFSIGNALED(status) &&
          (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
         refuse(result, cpu_reason);
      else
         refuse(result, "its check failed");
      return;
   }
   drop_child(child);
   if (talk == TALK_PAST_WALL)
      refuse(result, "its check took more than " + std::to_string(pool->wall_seconds) +
                     " s on the clock");
   else if (talk == TALK_PAST_CPU)
      refuse(result, cpu_reason);
   else
      refuse(result, "its check failed");
}

static void checker(CheckPool *pool)
{
   // A child gone before its request is written is an error of the write,
   // not the end of the server.
   sigset_t pipe_signal;
   sigemptyset(&pipe_signal);
   sigaddset(&pipe_signal, SIGPIPE);
   pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
   CheckChild child;
   std::unique_lock<std::mutex> hold(pool->lock);
   for (;;) {
      pool->wake.wait(hold, [pool] { return pool->stopping || !pool->jobs.empty(); });
      if (pool->stopping) {
         hold.unlock();
         quit_child(&child);
         return;
      }
      CheckJob *job = pool->jobs.front();
      pool->jobs.pop_front();
      hold.unlock();
      check_pool_run_child(pool, &child, *job->bytes, job->result);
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
   pool->children_started = 0;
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
