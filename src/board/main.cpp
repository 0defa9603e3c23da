// dunecoil-board's entry: the command line, the state directory, the store, the pool and the server until a signal ends it.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "board/check_pool.h"
#include "board/check_worker.h"
#include "board/deadline_server.h"
#include "board/limits.h"
#include "board/rate_limit.h"
#include "board/routes.h"
#include "store/store_postgres.h"
#include "store/store_sqlite.h"

static const char USAGE[] =
   "usage: dunecoil-board --listen HOST:PORT (--state DIR | --database postgresql://...)\n"
   "                      [--threads N] [--uploads-per-minute N]\n"
   "\n"
   "Serves the board of proved scores: every uploaded replay is played again\n"
   "before it is ranked.\n"
   "\n"
   "  --listen HOST:PORT        where to listen (port 0: any free one, which is printed)\n"
   "  --state DIR               the directory that keeps the board in SQLite (made when\n"
   "                            missing)\n"
   "  --database ADDRESS        keep the board in PostgreSQL instead, at a postgresql://\n"
   "                            address that any number of boards may share; give the\n"
   "                            password in PGPASSWORD or ~/.pgpass, not in the address\n"
   "  --threads N               checks run at once (default: one per core)\n"
   "  --uploads-per-minute N    uploads one address may make in a minute (default 30)\n"
   "  -h, --help                show this help and exit\n"
   "  -V, --version             show the version and exit\n";

struct BoardOptions {
   std::string host;
   int port = -1;
   std::string state;
   std::string database;   // a postgresql:// address; may hold a password, never printed
   int threads = 0;
   int per_minute = BOARD_UPLOADS_PER_MINUTE;
};

static bool parse_count(const char *text, int low, int high, int *out)
{
   char *end = nullptr;
   errno = 0;
   long value = strtol(text, &end, 10);
   if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
      return false;
   *out = (int)value;
   return true;
}

static bool parse_listen(const char *text, BoardOptions *options)
{
   const char *colon = strrchr(text, ':');
   if (!colon || colon == text)
      return false;
   options->host.assign(text, (size_t)(colon - text));
   return parse_count(colon + 1, 0, 65535, &options->port);
}

// Reads the options; on a mistake says it in one line and returns false.
static bool parse_options(int argc, char **argv, BoardOptions *options)
{
   for (int i = 1; i < argc; i++) {
      std::string name = argv[i];
      const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
      bool known = name == "--listen" || name == "--state" || name == "--database" ||
                   name == "--threads" || name == "--uploads-per-minute";
      if (!known) {
         fprintf(stderr, "dunecoil-board: unknown option '%s' (see --help)\n", argv[i]);
         return false;
      }
      if (!value) {
         fprintf(stderr, "dunecoil-board: option '%s' needs a value\n", argv[i]);
         return false;
      }
      i++;
      bool good = true;
      if (name == "--listen")
         good = parse_listen(value, options);
      else if (name == "--state")
         options->state = value;
      else if (name == "--database")
         good = store_postgres_address(options->database = value);
      else if (name == "--threads")
         good = parse_count(value, 1, BOARD_MAX_THREADS, &options->threads);
      else
         good = parse_count(value, 1, 1000000, &options->per_minute);
      // The database's address is not repeated: it may hold a password.
      if (!good && name == "--database") {
         fprintf(stderr, "dunecoil-board: --database takes a postgresql:// address\n");
         return false;
      }
      if (!good || (name == "--state" && options->state.empty())) {
         fprintf(stderr, "dunecoil-board: option '%s' cannot be '%s'\n", name.c_str(), value);
         return false;
      }
   }
   if (!options->state.empty() && !options->database.empty()) {
      fprintf(stderr, "dunecoil-board: --state and --database cannot both be given\n");
      return false;
   }
   if (options->port < 0 || (options->state.empty() && options->database.empty())) {
      fprintf(stderr, "dunecoil-board: --listen and --state are both needed, or --listen and "
                      "--database (see --help)\n");
      return false;
   }
   return true;
}

// The program's own file, run again as each check's child.
static std::string own_program(void)
{
   char path[4096];
   ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
   if (n <= 0)
      return "";
   path[n] = '\0';
   return path;
}

// Lengthens the queue of connections waiting on the socket listening on
// `port`: the library listens with room for 5, and kept-alive clients
// that reconnect together overflow it, each dropped one then waiting a
// second to try again. Listening again on a listening socket only sets
// its queue.
static void widen_listen_queue(int port)
{
   for (int fd = 3; fd < BOARD_LISTEN_FD_SEARCH; fd++) {
      int listening = 0;
      socklen_t size = sizeof listening;
      struct sockaddr_storage address;
      socklen_t length = sizeof address;
      if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening ||
          getsockname(fd, (struct sockaddr *)&address, &length) != 0)
         continue;
      int bound = address.ss_family == AF_INET6 ? ntohs(((struct sockaddr_in6 *)&address)->sin6_port)
                                                : ntohs(((struct sockaddr_in *)&address)->sin_port);
      if (bound == port)
         listen(fd, BOARD_LISTEN_QUEUE);
   }
}

// Waits for SIGINT or SIGTERM (blocked in every thread) and stops the server.
static void wait_for_signal(httplib::Server *server, sigset_t signals)
{
   int signal_number = 0;
   sigwait(&signals, &signal_number);
   server->stop();
}

// The store the options name, and where it is in words into *where;
// nullptr once the reason is printed.
static Store *open_store(const BoardOptions &options, std::string *where)
{
   std::string error;
   Store *store = nullptr;
   if (!options.database.empty()) {
      store = store_postgres_open(options.database, &error);
      *where = store_postgres_describe(options.database);
   } else if (mkdir(options.state.c_str(), 0700) != 0 && errno != EEXIST) {
      error = options.state + ": " + strerror(errno);
   } else {
      store = store_sqlite_open(options.state + "/" STORE_SQLITE_FILE, &error);
      *where = options.state;
   }
   if (!store)
      fprintf(stderr, "dunecoil-board: %s\n", error.c_str());
   return store;
}

static int serve(const BoardOptions &options)
{
   std::string where;
   Store *store = open_store(options, &where);
   if (!store)
      return 1;
   int threads = options.threads;
   if (threads == 0)
      threads = (int)std::thread::hardware_concurrency();
   if (threads <= 0)
      threads = BOARD_DEFAULT_THREADS;
   // Stop signals go to one thread alone; a client gone mid-answer is an
   // error of its write, not the end of the process.
   sigset_t signals;
   sigemptyset(&signals);
   sigaddset(&signals, SIGINT);
   sigaddset(&signals, SIGTERM);
   pthread_sigmask(SIG_BLOCK, &signals, nullptr);
   signal(SIGPIPE, SIG_IGN);
   CheckPool pool;
   check_pool_start(&pool, { own_program(), CHECK_WORKER_ARGUMENT }, threads, BOARD_QUEUE_MAX,
                    BOARD_CHECK_CPU_SECONDS, BOARD_CHECK_WALL_SECONDS);
   RateLimit rate;
   rate_limit_init(&rate, options.per_minute);
   Routes routes = { store, &pool, &rate, routes_clock };
   DeadlineServer server;
   routes_install(&server, &routes, threads);
   int port = options.port;
   bool bound = port == 0 ? (port = server.bind_to_any_port(options.host)) > 0
                          : server.bind_to_port(options.host, port);
   int status = 1;
   if (bound)
      widen_listen_queue(port);
   if (!bound) {
      fprintf(stderr, "dunecoil-board: cannot listen on %s:%d\n", options.host.c_str(), options.port);
   } else {
      printf("dunecoil-board: listening on http://%s:%d/ with %d checks at once, state in %s\n",
             options.host.c_str(), port, threads, where.c_str());
      fflush(stdout);
      std::thread stopper(wait_for_signal, &server, signals);
      status = server.listen_after_bind() ? 0 : 1;
      pthread_kill(stopper.native_handle(), SIGTERM);
      stopper.join();
   }
   check_pool_stop(&pool);
   delete store;
   return status;
}

int main(int argc, char **argv)
{
   if (argc == 3 && strcmp(argv[1], CHECK_WORKER_ARGUMENT) == 0) {
      int seconds = 0;
      return parse_count(argv[2], 1, 3600, &seconds) ? check_worker_main(seconds) : 1;
   }
   if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
      fputs(USAGE, stdout);
      return 0;
   }
   if (argc == 2 && (strcmp(argv[1], "--version") == 0 || strcmp(argv[1], "-V") == 0)) {
      printf("dunecoil-board %s\n", DUNECOIL_VERSION);
      return 0;
   }
   BoardOptions options;
   if (!parse_options(argc, argv, &options))
      return 2;
   return serve(options);
}
