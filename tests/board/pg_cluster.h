// A private PostgreSQL server for the board's tests: a cluster of its own in a temporary directory, run as an unprivileged user, reached on a Unix socket in that directory alone.
#ifndef DUNECOIL_TESTS_BOARD_PG_CLUSTER_H
#define DUNECOIL_TESTS_BOARD_PG_CLUSTER_H

#include <string>

struct PgCluster {
   std::string dir;      // the temporary directory: data/, the socket, the log
   std::string bin;      // where Debian's server programs are
   std::string as_user;  // "runuser -u nobody -- " when run as root, else ""
   bool running = false;
   int watch = -1;       // the write end of the watchdog's pipe
   int watchdog = -1;    // the pid of the process that removes the cluster
};

// Makes the cluster with Debian's initdb (the newest under
// /usr/lib/postgresql) and starts it, waiting until it takes connections.
// `durable` false turns fsync off, for tests that never stop the server
// itself. False with the reason, the server's log included, in *error.
bool pg_cluster_start(PgCluster *cluster, bool durable, std::string *error);

// Stops the server at once and removes its directory. Safe to call twice.
// A test that dies before it (a timeout, a crash) leaves nothing either:
// a watchdog started with the server does the same once the test's
// process is gone.
void pg_cluster_stop(PgCluster *cluster);

// The postgresql:// address of `database` on the cluster, as the board's
// --database takes it; "postgres" is there from the start.
std::string pg_cluster_address(const PgCluster *cluster, const std::string &database = "postgres");

// Makes a new empty database of that name (letters, digits, '_').
bool pg_cluster_create_database(const PgCluster *cluster, const std::string &database,
                                std::string *error);

#endif
