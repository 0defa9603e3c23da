// The tests' private PostgreSQL: initdb, pg_ctl start and stop, as nobody when the tests run as root.
#include "pg_cluster.h"

#include <ctype.h>
#include <glob.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <libpq-fe.h>

// The socket's port: the socket lies in the cluster's own directory, so
// any number of clusters use the same one apart.
static const char PG_CLUSTER_PORT[] = "5432";
// The server's user inside the cluster, trusted on the socket alone.
static const char PG_CLUSTER_ROLE[] = "board";
// The account the server runs as when the tests are root: the server
// refuses to run as root.
static const char PG_CLUSTER_ACCOUNT[] = "nobody";

static std::string read_text(const std::string &path)
{
   std::ifstream in(path);
   std::stringstream text;
   text << in.rdbuf();
   return text.str();
}

// The newest server's bin directory; "" when none is installed.
static std::string newest_bin(void)
{
   glob_t found;
   std::string best;
   if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
      int best_version = -1;
      for (size_t i = 0; i < found.gl_pathc; i++) {
         std::string path = found.gl_pathv[i];
         int version = atoi(path.c_str() + strlen("/usr/lib/postgresql/"));
         if (version > best_version) {
            best_version = version;
            best = path.substr(0, path.size() - strlen("/initdb"));
         }
      }
   }
   globfree(&found);
   return best;
}

// Runs a command through the shell; true when it exits 0.
static bool shell(const std::string &command)
{
   int status = system(command.c_str());
   return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A child that waits for the end of its pipe, which comes when the test
// closes it or dies, and then stops the server and removes the directory.
// In a session of its own, so that a kill of the test's process group
// does not reach it; only exec after the fork: the test may run threads.
static bool start_watchdog(PgCluster *cluster)
{
   int ends[2];
   if (pipe2(ends, O_CLOEXEC) != 0)
      return false;
   std::string cleanup = "cd / && " + cluster->as_user + cluster->bin + "/pg_ctl -D " +
                         cluster->dir + "/data -m immediate -w stop > /dev/null 2>&1; rm -rf '" +
                         cluster->dir + "'";
   pid_t pid = fork();
   if (pid == 0) {
      setsid();
      close(ends[1]);
      char c;
      while (read(ends[0], &c, 1) > 0) {
      }
      execl("/bin/sh", "sh", "-c", cleanup.c_str(), (char *)nullptr);
      _exit(127);
   }
   close(ends[0]);
   if (pid < 0) {
      close(ends[1]);
      return false;
   }
   cluster->watch = ends[1];
   cluster->watchdog = pid;
   return true;
}

bool pg_cluster_start(PgCluster *cluster, bool durable, std::string *error)
{
   cluster->bin = newest_bin();
   if (cluster->bin.empty()) {
      *error = "no initdb under /usr/lib/postgresql/*/bin (Debian's postgresql package)";
      return false;
   }
   char dir[] = "/tmp/board-pg-XXXXXX";
   if (!mkdtemp(dir)) {
      *error = "cannot make a temporary directory";
      return false;
   }
   cluster->dir = dir;
   cluster->as_user = "";
   if (geteuid() == 0) {
      struct passwd *account = getpwnam(PG_CLUSTER_ACCOUNT);
      if (!account || chown(dir, account->pw_uid, account->pw_gid) != 0) {
         *error = std::string("cannot give the directory to ") + PG_CLUSTER_ACCOUNT;
         return false;
      }
      cluster->as_user = std::string("runuser -u ") + PG_CLUSTER_ACCOUNT + " -- ";
   }
   std::string data = cluster->dir + "/data", log = cluster->dir + "/server.log";
   // No locale: the ranking's order is by numbers, and the names compare
   // as bytes in any database.
   std::string init = cluster->as_user + cluster->bin + "/initdb -D " + data +
                      " -A trust -U " + PG_CLUSTER_ROLE + " -E UTF8 --no-locale -N > " +
                      cluster->dir + "/initdb.log 2>&1";
   if (!shell("cd / && " + init)) {
      *error = "initdb failed: " + read_text(cluster->dir + "/initdb.log");
      return false;
   }
   std::string settings = "-k " + cluster->dir + " -p " + PG_CLUSTER_PORT +
                          " -c listen_addresses='' -c max_connections=200";
   if (!durable)
      settings += " -c fsync=off -c full_page_writes=off";
   std::string start = cluster->as_user + cluster->bin + "/pg_ctl -D " + data + " -l " + log +
                       " -w -t 60 -o \"" + settings + "\" start > /dev/null 2>&1";
   bool started = shell("cd / && " + start);
   if (!start_watchdog(cluster) || !started) {
      *error = started ? "cannot start the watchdog" : "the server did not start: " + read_text(log);
      pg_cluster_stop(cluster);
      return false;
   }
   cluster->running = true;
   return true;
}

void pg_cluster_stop(PgCluster *cluster)
{
   if (cluster->watchdog > 0) {
      close(cluster->watch);
      waitpid(cluster->watchdog, nullptr, 0);
   } else if (!cluster->dir.empty()) {
      shell("cd / && " + cluster->as_user + cluster->bin + "/pg_ctl -D " + cluster->dir +
            "/data -m immediate -w stop > /dev/null 2>&1; rm -rf '" + cluster->dir + "'");
   }
   cluster->watch = cluster->watchdog = -1;
   cluster->running = false;
   cluster->dir.clear();
}

std::string pg_cluster_address(const PgCluster *cluster, const std::string &database)
{
   return "postgresql:///" + database + "?host=" + cluster->dir + "&port=" + PG_CLUSTER_PORT +
          "&user=" + PG_CLUSTER_ROLE;
}

bool pg_cluster_create_database(const PgCluster *cluster, const std::string &database,
                                std::string *error)
{
   for (char c : database)
      if (!isalnum((unsigned char)c) && c != '_') {
         *error = "not a database name: " + database;
         return false;
      }
   PGconn *db = PQconnectdb(pg_cluster_address(cluster).c_str());
   PGresult *res = PQstatus(db) == CONNECTION_OK
                      ? PQexec(db, ("CREATE DATABASE " + database).c_str())
                      : nullptr;
   bool made = res && PQresultStatus(res) == PGRES_COMMAND_OK;
   if (!made)
      *error = PQerrorMessage(db);
   PQclear(res);
   PQfinish(db);
   return made;
}
