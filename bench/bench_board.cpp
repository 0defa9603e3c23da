// Benchmark of the board of proved scores: the real dunecoil-board on 127.0.0.1 fed distinct real games, for its checks per second, its reads under wrk, its store's size and its memory.
#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "board/board_names.h"
#include "board/replay_id.h"
#include "store/store_sqlite.h"
#include "history/pace.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "history/table.h"
#include "history/table_format.h"

namespace fs = std::filesystem;
using nlohmann::json;

extern char **environ;

// How much a run measures: the full run for ./benchmark, the quick one for
// the smoke test.
struct BenchPlan {
   int stored_games;        // games put straight into the store
   double upload_seconds;   // about this long per pool size
   int read_seconds;        // each wrk run
   bool all_cores;          // also the pool at every core, which must come
                            // near its limit
   double check_seconds;    // the check alone, measured this long at least
};
static const BenchPlan FULL_PLAN = { 100000, 4.0, 5, true, 1.0 };
static const BenchPlan QUICK_PLAN = { 300, 0.3, 1, false, 0.0 };

// Checks per second at every core, as a share of what the check's own
// processor time allows there, below which the run fails.
static const double POOL_SHARE_BOUND = 0.8;

// Connections of the reads, as the board's load figures are given, and
// wrk's threads that open them.
enum { READ_CONNECTIONS = 64, READ_THREADS = 4 };

// The uploads a server may take from this one address.
static const char UPLOADS_PER_MINUTE[] = "1000000";

static double bench_clock(void)
{
   timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double bench_process_seconds(void)
{
   timespec t;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
   return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The games: the table's real games in turn, at each pace in turn, each
// under a name of its own so that no two files have the same bytes (and
// so the same id). `index` must differ for every file of a run.
struct BenchGames {
   Table table;
};

static bool bench_games_load(BenchGames *games, const char *path)
{
   std::string bytes;
   FILE *f = fopen(path, "rb");
   char buffer[4096];
   size_t n;
   while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
   if (f)
      fclose(f);
   return table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &games->table) &&
          !games->table.entries.empty();
}

static Recording bench_game(const BenchGames *games, int index)
{
   size_t count = games->table.entries.size();
   Recording game = games->table.entries[(size_t)index % count];
   game.pace = (int)(((size_t)index / count) % PACE_COUNT);
   char name[32];
   snprintf(name, sizeof name, "bench %d", index);
   recording_set_name(&game, name);
   return game;
}

static std::string bench_game_bytes(const BenchGames *games, int index)
{
   Recording game = bench_game(games, index);
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "bench", &bytes);
   return std::string(bytes.begin(), bytes.end());
}

static std::vector<std::string> bench_game_files(const BenchGames *games, int first, int count)
{
   std::vector<std::string> files;
   for (int i = 0; i < count; i++)
      files.push_back(bench_game_bytes(games, first + i));
   return files;
}

// The check alone, in this process: processor seconds per file, over the
// table's games in turn for at least `seconds`. Every one must replay as
// recorded.
static double bench_check_in_process(const BenchGames *games, double seconds, bool *all_recorded)
{
   replay_check_init();
   std::vector<std::string> files =
      bench_game_files(games, 0, (int)games->table.entries.size());
   *all_recorded = true;
   double start = bench_process_seconds();
   size_t checked = 0;
   do {
      for (const std::string &file : files) {
         ReplayCheck check;
         if (replay_check_bytes((const unsigned char *)file.data(), file.size(), &check) !=
             REPLAY_CHECK_AS_RECORDED)
            *all_recorded = false;
      }
      checked += files.size();
   } while (bench_process_seconds() - start < seconds);
   return (bench_process_seconds() - start) / (double)checked;
}

// A server of its own: the program, its port, its process.
struct BenchServer {
   pid_t pid = -1;
   int port = 0;
};

// Starts `program` on a free port of 127.0.0.1 with `threads` checkers and
// its state in `state`; false when it does not say where it listens.
static bool bench_server_start(BenchServer *server, const std::string &program,
                               const std::string &state, int threads)
{
   int out[2];
   if (pipe(out) != 0)
      return false;
   std::string count = std::to_string(threads);
   const char *argv[] = { program.c_str(), "--listen", "127.0.0.1:0", "--state", state.c_str(),
                          "--threads", count.c_str(), "--uploads-per-minute", UPLOADS_PER_MINUTE,
                          nullptr };
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   posix_spawn_file_actions_addclose(&actions, out[0]);
   int failed = posix_spawn(&server->pid, program.c_str(), &actions, nullptr,
                            (char *const *)argv, environ);
   posix_spawn_file_actions_destroy(&actions);
   close(out[1]);
   if (failed) {
      close(out[0]);
      server->pid = -1;
      return false;
   }
   // Its first line: "dunecoil-board: listening on http://127.0.0.1:PORT/ ..."
   FILE *lines = fdopen(out[0], "r");
   char line[512] = "";
   const char *where = nullptr;
   if (fgets(line, sizeof line, lines))
      where = strstr(line, "http://127.0.0.1:");
   fclose(lines);
   server->port = where ? atoi(where + strlen("http://127.0.0.1:")) : 0;
   return server->port > 0;
}

static void bench_server_stop(BenchServer *server)
{
   if (server->pid <= 0)
      return;
   kill(server->pid, SIGTERM);
   int status;
   while (waitpid(server->pid, &status, 0) < 0 && errno == EINTR) {
   }
   server->pid = -1;
}

// The server's processor time and that of its checks (its children, ended
// and waited for or still running), in seconds, from /proc.
struct BenchTimes {
   double own = 0, children = 0;
};

// A process's parent and its times in clock ticks (its own, and its
// children's that it waited for); false when it is gone.
static bool bench_process_stat(const std::string &pid, long *parent, unsigned long long *own,
                               unsigned long long *waited)
{
   std::string path = "/proc/" + pid + "/stat";
   FILE *f = fopen(path.c_str(), "r");
   char text[1024] = "";
   size_t n = f ? fread(text, 1, sizeof text - 1, f) : 0;
   if (f)
      fclose(f);
   text[n] = '\0';
   // After the name in parentheses: state is field 3, the parent 4,
   // utime 14 .. cstime 17.
   const char *rest = strrchr(text, ')');
   unsigned long long u = 0, s = 0, cu = 0, cs = 0;
   if (!rest || sscanf(rest + 2, "%*c %ld %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu",
                       parent, &u, &s, &cu, &cs) != 5)
      return false;
   *own = u + s;
   *waited = cu + cs;
   return true;
}

static BenchTimes bench_server_times(const BenchServer *server)
{
   BenchTimes times;
   double tick = (double)sysconf(_SC_CLK_TCK);
   long parent;
   unsigned long long own, waited;
   if (!bench_process_stat(std::to_string(server->pid), &parent, &own, &waited))
      return times;
   times.own = (double)own / tick;
   times.children = (double)waited / tick;
   // The checkers' children live as long as the server: their time so far.
   for (const fs::directory_entry &entry : fs::directory_iterator("/proc")) {
      std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos)
         continue;
      unsigned long long child_own, child_waited;
      if (bench_process_stat(name, &parent, &child_own, &child_waited) && parent == server->pid)
         times.children += (double)(child_own + child_waited) / tick;
   }
   return times;
}

// A line of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when missing.
static long bench_server_kb(const BenchServer *server, const char *field)
{
   std::string path = "/proc/" + std::to_string(server->pid) + "/status";
   FILE *f = fopen(path.c_str(), "r");
   char line[256];
   long kb = -1;
   size_t length = strlen(field);
   while (f && fgets(line, sizeof line, f))
      if (strncmp(line, field, length) == 0 && line[length] == ':')
         kb = atol(line + length + 1);
   if (f)
      fclose(f);
   return kb;
}

// Uploads from `clients` connections of their own, each file once, until
// the files run out or `stop` is set. Counts the files checked and
// stored; anything else is a failure, the first kept for the report.
struct BenchUploads {
   const std::vector<std::string> *files;
   std::atomic<size_t> next{ 0 };
   std::atomic<int> stored{ 0 }, failed{ 0 };
   std::atomic<bool> stop{ false };
   std::string first_failure;
   std::mutex lock;   // guards first_failure
};

static void bench_upload_client(BenchUploads *uploads, int port)
{
   httplib::Client client("127.0.0.1", port);
   client.set_keep_alive(true);
   // The library sends a request's head and body apart; with Nagle's wait
   // the body would wait for the server's delayed ack, as curl's never do.
   client.set_tcp_nodelay(true);
   client.set_read_timeout(120, 0);
   for (;;) {
      size_t i = uploads->next++;
      if (uploads->stop || i >= uploads->files->size())
         return;
      const std::string &file = (*uploads->files)[i];
      auto res = client.Post("/api/replays", file, "application/octet-stream");
      // A kept-alive connection the server has just closed gives no
      // answer: sent again on a new one, the file is new (201) or was
      // stored by the first try after all (200).
      if (!res)
         res = client.Post("/api/replays", file, "application/octet-stream");
      if (res && (res->status == 201 || res->status == 200)) {
         uploads->stored++;
         continue;
      }
      uploads->failed++;
      std::lock_guard<std::mutex> hold(uploads->lock);
      if (uploads->first_failure.empty())
         uploads->first_failure = res ? std::to_string(res->status) + " " + res->body
                                      : "no answer (error " + std::to_string((int)res.error()) + ")";
   }
}

static std::vector<std::thread> bench_uploads_start(BenchUploads *uploads, int port, int clients)
{
   std::vector<std::thread> threads;
   for (int i = 0; i < clients; i++)
      threads.emplace_back(bench_upload_client, uploads, port);
   return threads;
}

// Waits until `seconds` have passed since `start` or every file is sent.
static void bench_uploads_wait(BenchUploads *uploads, double start, double seconds)
{
   while (bench_clock() - start < seconds && uploads->next < uploads->files->size())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

static void bench_uploads_join(BenchUploads *uploads, std::vector<std::thread> *threads)
{
   uploads->stop = true;
   for (std::thread &thread : *threads)
      thread.join();
}

// Checks per second with `threads` checkers for about `seconds_wanted`:
// twice as many clients keep every checker busy (the queue holds the
// rest), each file sent once. The processor time of the checks comes from
// the server's children.
static json bench_pool(const std::string &program, const fs::path &dir, const BenchGames *games,
                       int threads, double seconds_wanted, double check, int files_wanted,
                       int *next_index, bool *ok)
{
   std::vector<std::string> files = bench_game_files(games, *next_index, files_wanted);
   *next_index += files_wanted;
   BenchServer server;
   std::string state = (dir / ("pool-" + std::to_string(threads))).string();
   if (!bench_server_start(&server, program, state, threads)) {
      fprintf(stderr, "bench_board: the board did not start\n");
      *ok = false;
      return json();
   }
   BenchUploads uploads;
   uploads.files = &files;
   BenchTimes before = bench_server_times(&server);
   double start = bench_clock();
   std::vector<std::thread> clients = bench_uploads_start(&uploads, server.port, 2 * threads);
   bench_uploads_wait(&uploads, start, seconds_wanted);
   bench_uploads_join(&uploads, &clients);
   double seconds = bench_clock() - start;
   BenchTimes after = bench_server_times(&server);
   bench_server_stop(&server);
   int stored = uploads.stored;
   if (uploads.failed > 0) {
      fprintf(stderr, "bench_board: %d uploads failed, the first with %s\n", uploads.failed.load(),
              uploads.first_failure.c_str());
      *ok = false;
   }
   // The limit: every checker busy with nothing but the check itself.
   double limit = threads / check;
   double share = stored / seconds / limit;
   printf("bench_board: %d checkers: %.1f checks/s, limit %.1f/s (%d / %.3f ms), "
          "share of the limit %.3f\n", threads, stored / seconds, limit, threads, 1e3 * check, share);
   return json{ { "threads", threads },
                { "checks", stored },
                { "seconds", seconds },
                { "checks_per_second", stored / seconds },
                { "limit_per_second", limit },
                { "share_of_limit", share },
                { "check_cpu_ms", stored ? 1e3 * (after.children - before.children) / stored : 0.0 },
                { "server_cpu_ms", stored ? 1e3 * (after.own - before.own) / stored : 0.0 } };
}

// Files enough for `seconds` of uploads to `threads` checkers: no more
// than the check alone, with nothing around it, could take (`check`
// processor seconds each), and never more than a bound on the memory.
enum { BENCH_FILES_MAX = 20000 };

static int bench_files_for(double seconds, int threads, double check)
{
   double most = seconds * threads / check + 4.0 * threads;
   return most < BENCH_FILES_MAX ? (int)most : BENCH_FILES_MAX;
}

// A time of wrk's in milliseconds ("812.00us", "1.20ms", "2.01s").
static double bench_wrk_ms(const char *text)
{
   char *end = nullptr;
   double value = strtod(text, &end);
   if (strncmp(end, "us", 2) == 0)
      return value / 1e3;
   if (strncmp(end, "ms", 2) == 0)
      return value;
   if (*end == 's')
      return value * 1e3;
   if (strncmp(end, "m", 1) == 0)
      return value * 60e3;
   return -1.0;
}

// One wrk run on `path` with --latency: requests per second, the 99th
// percentile, and the answers that were no success (non-2xx, socket
// errors and timeouts).
static json bench_wrk(int port, const std::string &path, int seconds, bool *ok)
{
   std::string command = "wrk -t" + std::to_string(READ_THREADS) + " -c" +
                         std::to_string(READ_CONNECTIONS) + " -d" + std::to_string(seconds) +
                         "s --latency http://127.0.0.1:" + std::to_string(port) + path + " 2>&1";
   FILE *out = popen(command.c_str(), "r");
   double rate = -1, p99 = -1;
   long bad = 0;
   char line[512];
   while (out && fgets(line, sizeof line, out)) {
      const char *p = line + strspn(line, " \t");
      long a, b, c, d;
      if (strncmp(p, "Requests/sec:", 13) == 0)
         rate = atof(p + 13);
      else if (strncmp(p, "99%", 3) == 0)
         p99 = bench_wrk_ms(p + 3 + strspn(p + 3, " \t"));
      else if (strncmp(p, "Non-2xx or 3xx responses:", 25) == 0)
         bad += atol(p + 25);
      else if (sscanf(p, "Socket errors: connect %ld, read %ld, write %ld, timeout %ld", &a, &b,
                      &c, &d) == 4)
         bad += a + b + c + d;
   }
   // Answers that failed or came late (past wrk's 2 s) are a figure of
   // the run, not its failure.
   int status = out ? pclose(out) : -1;
   if (status != 0 || rate < 0 || p99 < 0) {
      fprintf(stderr, "bench_board: wrk on %s failed (status %d)\n", path.c_str(), status);
      *ok = false;
   }
   return json{ { "path", path }, { "requests_per_second", rate }, { "p99_ms", p99 },
                { "bad", bad } };
}

// Fills a store straight through its interface with `count` distinct
// games, each put in its own transaction as an upload's is; then its
// files' size per game.
static json bench_fill(const fs::path &state, const BenchGames *games, int count, int *next_index,
                       bool *ok)
{
   fs::create_directories(state);
   std::string error;
   std::unique_ptr<Store> store(store_sqlite_open((state / STORE_SQLITE_FILE).string(), &error));
   if (!store) {
      fprintf(stderr, "bench_board: %s\n", error.c_str());
      *ok = false;
      return json();
   }
   double start = bench_clock();
   double file_bytes = 0;
   for (int i = 0; i < count && *ok; i++) {
      Recording game = bench_game(games, *next_index + i);
      std::vector<unsigned char> encoded;
      replay_file_encode(&game, "bench", &encoded);
      std::string bytes(encoded.begin(), encoded.end());
      BoardEntry entry;
      entry.id = replay_id_of(bytes.data(), bytes.size());
      entry.name = game.name;
      entry.pace = game.pace;
      entry.lod = game.lod;
      entry.look = game.snake_style;
      entry.view = game.view;
      entry.score = game.score;
      entry.length = game.length;
      entry.steps = game.steps;
      entry.seconds = game.steps / (uint32_t)pace_steps_per_second(game.pace);
      entry.uploaded = (int64_t)time(nullptr);
      file_bytes += (double)bytes.size();
      if (store->put(entry, bytes) != STORE_ADDED) {
         fprintf(stderr, "bench_board: the store did not take game %d\n", i);
         *ok = false;
      }
   }
   double seconds = bench_clock() - start;
   *next_index += count;
   store.reset();
   // What stays on the disk once the store is closed: the database and
   // whatever of its journal is left.
   double disk = 0;
   for (const fs::directory_entry &file : fs::directory_iterator(state))
      disk += (double)file.file_size();
   return json{ { "games", count },
                { "seconds", seconds },
                { "puts_per_second", count / seconds },
                { "bytes_per_game", disk / count },
                { "file_bytes_per_game", file_bytes / count } };
}

// Reads at 64 connections on the filled store, alone and with uploads
// beside them, and the server's memory before and after.
static json bench_reads(const std::string &program, const fs::path &state, const BenchGames *games,
                        int threads, const BenchPlan &plan, double check, int *next_index,
                        bool *ok)
{
   BenchServer server;
   if (!bench_server_start(&server, program, state.string(), threads)) {
      fprintf(stderr, "bench_board: the board did not start on the filled store\n");
      *ok = false;
      return json();
   }
   json reads = json::object();
   reads["rss_start_kb"] = bench_server_kb(&server, "VmRSS");
   // The board the first game of the table is on, at Normal pace.
   const std::string paths[] = {
      "/api/boards/" + board_names_slug(board_pace_word(PACE_NORMAL)) + "/" +
         board_names_slug(board_lod_word(games->table.entries[0].lod)),
      "/"
   };
   json alone = json::array(), beside = json::array();
   for (const std::string &path : paths)
      alone.push_back(bench_wrk(server.port, path, plan.read_seconds, ok));
   reads["rss_after_reads_kb"] = bench_server_kb(&server, "VmRSS");
   // As many uploading clients as checkers: the checks take every core
   // while the reads go on.
   int wanted = bench_files_for(2.0 * plan.read_seconds + 2.0, threads, check);
   std::vector<std::string> files = bench_game_files(games, *next_index, wanted);
   *next_index += wanted;
   BenchUploads uploads;
   uploads.files = &files;
   double start = bench_clock();
   std::vector<std::thread> clients = bench_uploads_start(&uploads, server.port, threads);
   for (const std::string &path : paths)
      beside.push_back(bench_wrk(server.port, path, plan.read_seconds, ok));
   bench_uploads_join(&uploads, &clients);
   double seconds = bench_clock() - start;
   reads["alone"] = alone;
   reads["beside_uploads"] = beside;
   reads["uploads_beside_per_second"] = uploads.stored / seconds;
   reads["rss_end_kb"] = bench_server_kb(&server, "VmRSS");
   reads["rss_peak_kb"] = bench_server_kb(&server, "VmHWM");
   bench_server_stop(&server);
   if (uploads.failed > 0) {
      fprintf(stderr, "bench_board: %d uploads beside the reads failed, the first with %s\n",
              uploads.failed.load(), uploads.first_failure.c_str());
      *ok = false;
   }
   return reads;
}

static int bench_cores(void)
{
   unsigned cores = std::thread::hardware_concurrency();
   return cores > 0 ? (int)cores : 1;
}

static double bench_load_average(void)
{
   double load = -1;
   FILE *f = fopen("/proc/loadavg", "r");
   if (f && fscanf(f, "%lf", &load) != 1)
      load = -1;
   if (f)
      fclose(f);
   return load;
}

static const char USAGE[] = "usage: dunecoil_bench_board BOARD-PROGRAM TABLE-FILE OUT.json [--quick]\n";

int main(int argc, char **argv)
{
   bool quick = argc == 5 && strcmp(argv[4], "--quick") == 0;
   BenchGames games;
   if ((argc != 4 && !quick) || !bench_games_load(&games, argv[2])) {
      fputs(USAGE, stderr);
      return 2;
   }
   const BenchPlan &plan = quick ? QUICK_PLAN : FULL_PLAN;
   std::string program = fs::absolute(argv[1]).string();
   signal(SIGPIPE, SIG_IGN);
   std::string pattern = (fs::temp_directory_path() / "dunecoil-bench-board-XXXXXX").string();
   if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      return 1;
   }
   fs::path dir = pattern;
   bool ok = true;
   int cores = bench_cores();
   json result = { { "cores", cores }, { "load_average_start", bench_load_average() },
                   { "games_in_table", games.table.entries.size() } };
   bool recorded = false;
   double check = bench_check_in_process(&games, plan.check_seconds, &recorded);
   if (!recorded) {
      fprintf(stderr, "bench_board: a game of the table did not replay as recorded\n");
      ok = false;
   }
   result["check_in_process_ms"] = 1e3 * check;
   // Every file of the run is a game of its own: the index only rises.
   int next_index = (int)games.table.entries.size();
   fs::path state = dir / "filled";
   result["store"] = bench_fill(state, &games, plan.stored_games, &next_index, &ok);
   if (ok)
      result["reads"] = bench_reads(program, state, &games, cores, plan, check, &next_index, &ok);
   std::vector<int> sizes = { 1, 2 };
   if (plan.all_cores)
      sizes.push_back(cores);
   json pools = json::array();
   for (int threads : sizes) {
      if (!ok)
         break;
      int files = bench_files_for(plan.upload_seconds, threads, check);
      pools.push_back(bench_pool(program, dir, &games, threads, plan.upload_seconds, check, files,
                                 &next_index, &ok));
   }
   result["pools"] = pools;
   if (ok && plan.all_cores && pools.back()["share_of_limit"].get<double>() < POOL_SHARE_BOUND) {
      fprintf(stderr, "bench_board: at %d checkers the checks reach %.3f of their limit, "
              "short of %g (load average %.1f)\n", cores,
              pools.back()["share_of_limit"].get<double>(), POOL_SHARE_BOUND, bench_load_average());
      ok = false;
   }
   result["load_average_end"] = bench_load_average();
   fs::remove_all(dir);
   FILE *out = fopen(argv[3], "w");
   if (!out || fprintf(out, "%s\n", result.dump(2).c_str()) < 0 || fclose(out) != 0) {
      fprintf(stderr, "bench_board: cannot write %s\n", argv[3]);
      return 1;
   }
   return ok ? 0 : 1;
}
