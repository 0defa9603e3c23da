// Benchmark of the board grown past one process: uploads per second with one, two and three dunecoil-board processes on one private PostgreSQL, each process and its checks on cores of their own, and the store's size per game in PostgreSQL.
#include <dirent.h>
#include <errno.h>
#include <sched.h>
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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include "board/replay_id.h"
#include "store/store_postgres.h"
#include "history/pace.h"
#include "replay/replay_file.h"
#include "history/table.h"
#include "history/table_format.h"
#include "pg_cluster.h"

using nlohmann::json;

extern char **environ;

// How much a run measures: the full run for ./benchmark, the quick one
// for the smoke test.
struct PgPlan {
   int most_processes;      // 1 up to this many board processes
   double upload_seconds;   // about this long at each count
   int stored_games;        // games put straight into the store for its size
};
static const PgPlan FULL_PLAN = { 3, 8.0, 100000 };
static const PgPlan QUICK_PLAN = { 2, 0.5, 300 };

static double pg_clock(void)
{
   timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static double pg_load_average(void)
{
   double load = -1;
   FILE *f = fopen("/proc/loadavg", "r");
   if (f && fscanf(f, "%lf", &load) != 1)
      load = -1;
   if (f)
      fclose(f);
   return load;
}

// The games: the table's real games in turn, at each pace in turn, each
// under a name of its own so that every file is new to the board.
static std::string pg_game_bytes(const Table &table, int index)
{
   Recording game = table.entries[(size_t)index % table.entries.size()];
   game.pace = (int)(((size_t)index / table.entries.size()) % PACE_COUNT);
   char name[32];
   snprintf(name, sizeof name, "bench pg %d", index);
   recording_set_name(&game, name);
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "bench", &bytes);
   return std::string(bytes.begin(), bytes.end());
}

// A process's and its ended children's processor seconds, from /proc;
// `ppid` into *parent when asked.
static double pg_cpu_seconds(pid_t pid, bool children, pid_t *parent = nullptr)
{
   std::string path = "/proc/" + std::to_string(pid) + "/stat";
   FILE *f = fopen(path.c_str(), "r");
   char text[1024] = "";
   size_t n = f ? fread(text, 1, sizeof text - 1, f) : 0;
   if (f)
      fclose(f);
   text[n] = '\0';
   const char *rest = strrchr(text, ')');
   int ppid = 0;
   unsigned long long u = 0, s = 0, cu = 0, cs = 0;
   if (!rest || sscanf(rest + 2, "%*c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu",
                       &ppid, &u, &s, &cu, &cs) != 5)
      return 0;
   if (parent)
      *parent = ppid;
   return (double)(u + s + (children ? cu + cs : 0)) / (double)sysconf(_SC_CLK_TCK);
}

// The PostgreSQL server's processor seconds: the postmaster and every
// backend it runs (the ended ones counted in its children).
static double pg_server_seconds(pid_t postmaster)
{
   double total = pg_cpu_seconds(postmaster, true);
   DIR *proc = opendir("/proc");
   struct dirent *entry;
   while (proc && (entry = readdir(proc))) {
      pid_t pid = atoi(entry->d_name);
      pid_t parent = 0;
      if (pid <= 0 || pid == postmaster)
         continue;
      double seconds = pg_cpu_seconds(pid, false, &parent);
      if (parent == postmaster)
         total += seconds;
   }
   if (proc)
      closedir(proc);
   return total;
}

// Puts this process, the database server and its backends on cores
// `first` to the last: the boards' cores are left to them alone.
static void pg_pin_rest(pid_t postmaster, int first, int cores)
{
   cpu_set_t set;
   CPU_ZERO(&set);
   for (int c = first; c < cores; c++)
      CPU_SET(c, &set);
   if (first >= cores)
      return;
   sched_setaffinity(0, sizeof set, &set);
   sched_setaffinity(postmaster, sizeof set, &set);
   DIR *proc = opendir("/proc");
   struct dirent *entry;
   while (proc && (entry = readdir(proc))) {
      pid_t pid = atoi(entry->d_name), parent = 0;
      if (pid > 0 && pg_cpu_seconds(pid, false, &parent) >= 0 && parent == postmaster)
         sched_setaffinity(pid, sizeof set, &set);
   }
   if (proc)
      closedir(proc);
}

static pid_t pg_postmaster(const PgCluster *cluster)
{
   FILE *f = fopen((cluster->dir + "/data/postmaster.pid").c_str(), "r");
   int pid = 0;
   if (f && fscanf(f, "%d", &pid) != 1)
      pid = 0;
   if (f)
      fclose(f);
   return pid;
}

// One board process under taskset on `cores` ("0-3"), its checks with it.
struct PgBoard {
   pid_t pid = -1;
   int port = 0;
};

static bool pg_board_start(PgBoard *board, const std::string &program, const std::string &cores,
                           const std::string &address, int threads)
{
   std::string count = std::to_string(threads);
   const char *argv[] = { "taskset", "-c", cores.c_str(), program.c_str(), "--listen",
                          "127.0.0.1:0", "--database", address.c_str(), "--threads",
                          count.c_str(), "--uploads-per-minute", "1000000", nullptr };
   int out[2];
   if (pipe(out) != 0)
      return false;
   posix_spawn_file_actions_t actions;
   posix_spawn_file_actions_init(&actions);
   posix_spawn_file_actions_adddup2(&actions, out[1], 1);
   posix_spawn_file_actions_addclose(&actions, out[0]);
   int failed = posix_spawnp(&board->pid, "taskset", &actions, nullptr, (char *const *)argv,
                             environ);
   posix_spawn_file_actions_destroy(&actions);
   close(out[1]);
   if (failed) {
      close(out[0]);
      board->pid = -1;
      return false;
   }
   FILE *lines = fdopen(out[0], "r");
   char line[512] = "";
   const char *where = nullptr;
   if (fgets(line, sizeof line, lines))
      where = strstr(line, "http://127.0.0.1:");
   fclose(lines);
   board->port = where ? atoi(where + strlen("http://127.0.0.1:")) : 0;
   return board->port > 0;
}

static void pg_board_stop(PgBoard *board)
{
   if (board->pid <= 0)
      return;
   kill(board->pid, SIGTERM);
   int status;
   while (waitpid(board->pid, &status, 0) < 0 && errno == EINTR) {
   }
   board->pid = -1;
}

// Uploads each file once from clients spread over the boards, until the
// files run out or `stop` is set.
struct PgUploads {
   const std::vector<std::string> *files;
   std::atomic<size_t> next{ 0 };
   std::atomic<int> stored{ 0 }, failed{ 0 };
   std::atomic<bool> stop{ false };
};

static void pg_upload_client(PgUploads *uploads, int port)
{
   httplib::Client client("127.0.0.1", port);
   client.set_keep_alive(true);
   client.set_tcp_nodelay(true);
   client.set_read_timeout(120, 0);
   for (;;) {
      size_t i = uploads->next++;
      if (uploads->stop || i >= uploads->files->size())
         return;
      const std::string &file = (*uploads->files)[i];
      auto res = client.Post("/api/replays", file, "application/octet-stream");
      if (!res)
         res = client.Post("/api/replays", file, "application/octet-stream");
      if (res && res->status == 201)
         uploads->stored++;
      else
         uploads->failed++;
   }
}

static bool pg_create_database(const PgCluster *cluster, const std::string &name)
{
   std::string error;
   if (!pg_cluster_create_database(cluster, name, &error)) {
      fprintf(stderr, "bench_board_pg: %s\n", error.c_str());
      return false;
   }
   return true;
}

// Uploads per second with `processes` boards of `threads` checkers each,
// process p on cores p * threads on; twice as many clients as checkers
// keep every one busy. Processor time per upload: the boards with their
// checks, and the database server.
static json pg_run(const std::string &program, const PgCluster *cluster, const Table &table,
                   int processes, int threads, double seconds_wanted, int *next_index, bool *ok)
{
   std::string database = "scale_" + std::to_string(processes);
   if (!pg_create_database(cluster, database)) {
      *ok = false;
      return json();
   }
   std::string address = pg_cluster_address(cluster, database);
   std::vector<PgBoard> boards((size_t)processes);
   for (int p = 0; p < processes; p++) {
      std::string cores = std::to_string(p * threads) + "-" + std::to_string(p * threads + threads - 1);
      if (!pg_board_start(&boards[(size_t)p], program, cores, address, threads)) {
         fprintf(stderr, "bench_board_pg: board %d did not start\n", p);
         *ok = false;
      }
   }
   // Files enough for the time at some 40 checks a second per checker.
   std::vector<std::string> files;
   int wanted = (int)(seconds_wanted * 40 * threads * processes) + 64;
   for (int i = 0; i < wanted; i++)
      files.push_back(pg_game_bytes(table, (*next_index)++));
   PgUploads uploads;
   uploads.files = &files;
   pid_t postmaster = pg_postmaster(cluster);
   double boards_before = 0;
   for (const PgBoard &b : boards)
      boards_before += pg_cpu_seconds(b.pid, true);
   double server_before = pg_server_seconds(postmaster);
   double start = pg_clock();
   std::vector<std::thread> clients;
   for (int p = 0; *ok && p < processes; p++)
      for (int c = 0; c < 2 * threads; c++)
         clients.emplace_back(pg_upload_client, &uploads, boards[(size_t)p].port);
   while (*ok && pg_clock() - start < seconds_wanted && uploads.next < files.size())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   uploads.stop = true;
   for (std::thread &t : clients)
      t.join();
   double seconds = pg_clock() - start;
   double boards_after = 0;
   for (const PgBoard &b : boards)
      boards_after += pg_cpu_seconds(b.pid, true);
   double server_after = pg_server_seconds(postmaster);
   for (PgBoard &b : boards)
      pg_board_stop(&b);
   // The boards' backends end after them: once ended they count in the
   // server's children, and must not count there in the next run too.
   std::this_thread::sleep_for(std::chrono::seconds(1));
   if (uploads.failed > 0) {
      fprintf(stderr, "bench_board_pg: %d uploads failed at %d processes\n", uploads.failed.load(),
              processes);
      *ok = false;
   }
   int stored = uploads.stored;
   // Cores kept busy: by the boards and their checks, and by the database.
   double boards_cores = (boards_after - boards_before) / seconds;
   double database_cores = (server_after - server_before) / seconds;
   return json{ { "processes", processes },
                { "boards_cores", boards_cores },
                { "database_cores", database_cores },
                { "threads_each", threads },
                { "uploads", stored },
                { "seconds", seconds },
                { "uploads_per_second", stored / seconds },
                { "boards_cpu_ms", stored ? 1e3 * (boards_after - boards_before) / stored : 0.0 },
                { "database_cpu_ms", stored ? 1e3 * (server_after - server_before) / stored : 0.0 } };
}

// Sizes in bytes of one query's one number.
static double pg_number(PGconn *db, const char *sql)
{
   PGresult *res = PQexec(db, sql);
   double value = PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
                     ? atof(PQgetvalue(res, 0, 0))
                     : -1;
   PQclear(res);
   return value;
}

// Fills a database straight through the store with `count` distinct
// games from 8 threads, each put its own transaction, then its size per
// game: the table with its indexes and its bytes kept apart (TOAST), and
// the whole database.
static json pg_fill(const PgCluster *cluster, const Table &table, int count, int *next_index,
                    bool *ok)
{
   if (!pg_create_database(cluster, "filled")) {
      *ok = false;
      return json();
   }
   std::string address = pg_cluster_address(cluster, "filled");
   std::string error;
   std::unique_ptr<Store> store(store_postgres_open(address, &error));
   if (!store) {
      fprintf(stderr, "bench_board_pg: %s\n", error.c_str());
      *ok = false;
      return json();
   }
   PGconn *db = PQconnectdb(address.c_str());
   double empty = pg_number(db, "SELECT pg_database_size(current_database())");
   int first = *next_index;
   *next_index += count;
   std::atomic<int> next{ 0 }, failed{ 0 };
   double file_bytes = 0;
   for (int i = 0; i < 100; i++)
      file_bytes += (double)pg_game_bytes(table, first + i).size();
   double start = pg_clock();
   std::vector<std::thread> threads;
   for (int t = 0; t < 8; t++)
      threads.emplace_back([&] {
         for (int i; (i = next++) < count;) {
            std::string bytes = pg_game_bytes(table, first + i);
            const Recording &game = table.entries[(size_t)(first + i) % table.entries.size()];
            BoardEntry entry;
            entry.id = replay_id_of(bytes.data(), bytes.size());
            entry.name = "bench pg " + std::to_string(first + i);
            entry.pace = (int)(((size_t)(first + i) / table.entries.size()) % PACE_COUNT);
            entry.lod = game.lod;
            entry.score = game.score;
            entry.length = game.length;
            entry.steps = game.steps;
            entry.uploaded = (int64_t)time(nullptr);
            if (store->put(entry, bytes) != STORE_ADDED)
               failed++;
         }
      });
   for (std::thread &t : threads)
      t.join();
   double seconds = pg_clock() - start;
   if (failed > 0) {
      fprintf(stderr, "bench_board_pg: %d puts failed\n", failed.load());
      *ok = false;
   }
   PQclear(PQexec(db, "VACUUM ANALYZE replays"));
   double table_bytes = pg_number(db, "SELECT pg_total_relation_size('replays')");
   double database = pg_number(db, "SELECT pg_database_size(current_database())");
   PQfinish(db);
   return json{ { "games", count },
                { "seconds", seconds },
                { "puts_per_second", count / seconds },
                { "table_bytes_per_game", table_bytes / count },
                { "database_bytes_per_game", (database - empty) / count },
                { "file_bytes_per_game", file_bytes / 100 } };
}

static const char USAGE[] =
   "usage: dunecoil_bench_board_pg BOARD-PROGRAM TABLE-FILE OUT.json [--quick | CHECKERS]\n"
   "  CHECKERS: each process's checkers and cores (default: the cores but three, shared)\n";

int main(int argc, char **argv)
{
   bool quick = argc == 5 && strcmp(argv[4], "--quick") == 0;
   int checkers = argc == 5 && !quick ? atoi(argv[4]) : 0;
   Table table;
   std::string bytes;
   FILE *f = argc >= 4 ? fopen(argv[2], "rb") : nullptr;
   char buffer[4096];
   size_t n;
   while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
   if (f)
      fclose(f);
   if ((argc != 4 && !quick && checkers <= 0) ||
       !table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table) ||
       table.entries.empty()) {
      fputs(USAGE, stderr);
      return 2;
   }
   const PgPlan &plan = quick ? QUICK_PLAN : FULL_PLAN;
   signal(SIGPIPE, SIG_IGN);
   char path[4096];
   ssize_t length = realpath(argv[1], path) ? (ssize_t)strlen(path) : -1;
   if (length <= 0) {
      fprintf(stderr, "bench_board_pg: no program %s\n", argv[1]);
      return 2;
   }
   std::string program = path;
   int cores = (int)std::thread::hardware_concurrency();
   // Each process's checks on cores of their own, a few cores left for the
   // database and the clients.
   int threads = quick ? 1 : checkers > 0 ? checkers : (cores - 3) / plan.most_processes;
   if (threads < 1)
      threads = 1;
   PgCluster cluster;
   std::string error;
   // Durable as a real database: every commit reaches the disk.
   if (!pg_cluster_start(&cluster, true, &error)) {
      fprintf(stderr, "bench_board_pg: %s\n", error.c_str());
      return 1;
   }
   pg_pin_rest(pg_postmaster(&cluster), plan.most_processes * threads, cores);
   bool ok = true;
   json result = { { "cores", cores }, { "checkers_each", threads },
                   { "load_average_start", pg_load_average() } };
   int next_index = 0;
   json runs = json::array();
   for (int processes = 1; ok && processes <= plan.most_processes; processes++)
      runs.push_back(pg_run(program, &cluster, table, processes, threads, plan.upload_seconds,
                            &next_index, &ok));
   result["runs"] = runs;
   if (ok)
      result["store"] = pg_fill(&cluster, table, plan.stored_games, &next_index, &ok);
   result["load_average_end"] = pg_load_average();
   pg_cluster_stop(&cluster);
   if (ok) {
      double one = runs[0]["uploads_per_second"].get<double>();
      printf("board on PostgreSQL (%d cores, %d checkers a process, load average %.1f to %.1f)\n",
             cores, threads, result["load_average_start"].get<double>(),
             result["load_average_end"].get<double>());
      for (const json &run : runs)
         printf("  %d process%s: %7.1f uploads/s, ratio %.2f; per upload %.1f ms of the boards"
                " and their checks, %.2f ms of the database; cores busy %.2f and %.2f\n",
                run["processes"].get<int>(), run["processes"].get<int>() == 1 ? "  " : "es",
                run["uploads_per_second"].get<double>(),
                run["uploads_per_second"].get<double>() / one, run["boards_cpu_ms"].get<double>(),
                run["database_cpu_ms"].get<double>(), run["boards_cores"].get<double>(),
                run["database_cores"].get<double>());
      const json &store = result["store"];
      printf("  store: %d games put at %.0f a second; %.0f bytes per game in the table, %.0f in"
             " the database, for files of %.0f bytes\n",
             store["games"].get<int>(), store["puts_per_second"].get<double>(),
             store["table_bytes_per_game"].get<double>(),
             store["database_bytes_per_game"].get<double>(),
             store["file_bytes_per_game"].get<double>());
   }
   FILE *out = fopen(argv[3], "w");
   if (!out || fprintf(out, "%s\n", result.dump(2).c_str()) < 0 || fclose(out) != 0) {
      fprintf(stderr, "bench_board_pg: cannot write %s\n", argv[3]);
      return 1;
   }
   return ok ? 0 : 1;
}
