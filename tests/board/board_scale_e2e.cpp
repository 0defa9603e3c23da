// End-to-end tests of the board grown past one process: three dunecoil-board processes on one private PostgreSQL, fed by 16 clients real and altered games spread over the three, read the same and agree with one SQLite board; one of them killed halfway loses nothing it acknowledged.
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "board/board_names.h"
#include "board/replay_id.h"
#include "store/store_postgres.h"
#include "store/store_sqlite.h"
#include "board_process.h"
#include "history/pace.h"
#include "replay/replay_check.h"
#include "history/table.h"
#include "history/table_format.h"
#include "pg_cluster.h"

using nlohmann::json;

namespace {

// The run's size: SCALE_FILES uploads (2,000), a tenth of them altered
// copies, the rest the recorder's games under names of their own with the
// real exports and the corpus; games kept back to be sent to two boards at once; the uploads
// of the run with a kill.
enum {
   SCALE_ALTERED = SCALE_FILES / 10,
   SCALE_GAMES = SCALE_FILES - SCALE_ALTERED - 17,
   SCALE_TWICE = SCALE_FILES / 50,
   SCALE_CLIENTS = 16,
   SCALE_BOARDS = 3,
   SCALE_CHECKERS = 4,
   SCALE_KILL_FILES = SCALE_FILES * 3 / 10,
};

// The password in the boards' address: trusted on the socket, so never
// asked for, yet carried by the address as a real deployment's would be.
static const char SECRET[] = "Sekr1tWord";

std::string read_whole(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream bytes;
   bytes << in.rdbuf();
   return bytes.str();
}

// One file of the run and what the board must answer it.
struct ScaleFile {
   std::string name, bytes, id;
   bool valid = false;
   int status = 0;   // the board's answer, 0 before any
};

// The game's own check, in this process, of one file: as recorded or not.
bool checks_as_recorded(const std::string &bytes)
{
   ReplayCheck check;
   return replay_check_bytes((const unsigned char *)bytes.data(), bytes.size(), &check) ==
             REPLAY_CHECK_AS_RECORDED &&
          board_pace_word(check.pace)[0] != '\0' && board_lod_word(check.lod)[0] != '\0';
}

// An upload with one more try on a kept-alive connection the server has
// just closed; the status, or -1 when no answer came.
int post(httplib::Client *client, const std::string &bytes)
{
   auto res = client->Post("/api/replays", bytes, "application/octet-stream");
   if (!res)
      res = client->Post("/api/replays", bytes, "application/octet-stream");
   return res ? res->status : -1;
}

std::unique_ptr<httplib::Client> client_of(int port)
{
   std::unique_ptr<httplib::Client> client(new httplib::Client("127.0.0.1", port));
   client->set_keep_alive(true);
   client->set_tcp_nodelay(true);
   client->set_connection_timeout(5, 0);
   client->set_read_timeout(120, 0);
   return client;
}

std::string get(int port, const std::string &path, int *status = nullptr)
{
   httplib::Client client("127.0.0.1", port);
   client.set_read_timeout(30, 0);
   auto res = client.Get(path.c_str());
   if (status)
      *status = res ? res->status : -1;
   return res ? res->body : "";
}

// Every board of every pace and level of detail, every page of its JSON.
std::vector<std::string> board_paths(void)
{
   std::vector<std::string> paths;
   for (int pace = 0; pace < PACE_COUNT; pace++)
      for (int lod = BOARD_LOD_FIRST; lod <= BOARD_LOD_LAST; lod++)
         for (int page = 1; page <= 4; page++)
            paths.push_back("/api/boards/" + board_names_slug(board_pace_word(pace)) + "/" +
                            board_names_slug(board_lod_word(lod)) + "?page=" +
                            std::to_string(page));
   return paths;
}

// What a board holds in a form two stores can share: per pace and level
// of detail, its games best first with the games of one score in the
// order of their ids (the order of ties is that of the uploads' arrival,
// which two runs of 16 clients do not repeat), each with every field
// the file proved.
std::vector<std::string> store_digest(Store *store)
{
   std::vector<std::string> digest;
   for (int pace = 0; pace < PACE_COUNT; pace++)
      for (int lod = BOARD_LOD_FIRST; lod <= BOARD_LOD_LAST; lod++) {
         std::vector<BoardEntry> list;
         EXPECT_TRUE(store->board(pace, lod, 0, 1000000, &list));
         std::vector<std::string> lines;
         for (const BoardEntry &e : list) {
            char line[512];
            snprintf(line, sizeof line, "%d %d %08d %s %s %d %d %d %u %u", pace, lod,
                     1000000 - e.score, e.id.c_str(), e.name.c_str(), e.look, e.view, e.length,
                     e.steps, e.seconds);
            lines.push_back(line);
         }
         std::sort(lines.begin(), lines.end());
         digest.insert(digest.end(), lines.begin(), lines.end());
      }
   return digest;
}

class ScaleOutTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      std::string error;
      ASSERT_TRUE(pg_cluster_start(&cluster_, false, &error)) << error;
      address_ = "postgresql://board:" + std::string(SECRET) + "@/postgres?host=" + cluster_.dir +
                 "&port=5432";
      char dir[] = "/tmp/board-scale-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      dir_ = dir;
      std::string make = std::string(DUNECOIL_BOARD_REPLAYS " " DUNECOIL_TABLE_FIXTURE " ") + dir_ +
                         " " + std::to_string(SCALE_GAMES + SCALE_TWICE) + " " +
                         std::to_string(SCALE_ALTERED);
      ASSERT_EQ(system(make.c_str()), 0);
      make_files();
   }
   void TearDown() override
   {
      for (BoardProcess &board : boards_)
         board_process_stop(&board, SIGKILL);
      pg_cluster_stop(&cluster_);
      EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
   }
   // The recorder's games and their altered copies, the real exports and
   // the fuzz corpus, in an order of their own; what each must get comes
   // from the game's own check. The games of one table entry differ only
   // in their names, which the check does not read: one check per entry.
   void make_files()
   {
      replay_check_init();
      std::string table_bytes = read_whole(DUNECOIL_TABLE_FIXTURE);
      Table table;
      ASSERT_TRUE(table_format_decode((const unsigned char *)table_bytes.data(), table_bytes.size(),
                                      &table));
      table_games_ = (int)table.entries.size();
      ASSERT_GT(table_games_, 0);
      std::map<int, bool> game_verdicts, altered_verdicts;
      for (int i = 0; i < SCALE_GAMES + SCALE_TWICE; i++) {
         char name[32];
         snprintf(name, sizeof name, "game-%03d.dcreplay", i);
         add(name, i < SCALE_GAMES ? &files_ : &twice_, &game_verdicts, i);
      }
      for (int i = 0; i < SCALE_ALTERED; i++)
         add("altered-" + std::to_string(i) + ".dcreplay", &files_, &altered_verdicts, i);
      for (const char *data : { DUNECOIL_TEST_DATA "/replay_v1.dcreplay",
                                DUNECOIL_TEST_DATA "/replay_v2.dcreplay" })
         add_path(data, &files_);
      DIR *corpus = opendir(DUNECOIL_REPLAY_CORPUS);
      ASSERT_NE(corpus, nullptr);
      while (struct dirent *entry = readdir(corpus))
         if (entry->d_name[0] != '.')
            add_path(std::string(DUNECOIL_REPLAY_CORPUS "/") + entry->d_name, &files_);
      closedir(corpus);
      // A file of the corpus may be one of the others byte for byte: each
      // is sent once.
      std::set<std::string> seen;
      std::vector<ScaleFile> distinct;
      for (const ScaleFile &f : files_)
         if (seen.insert(f.id).second)
            distinct.push_back(f);
      files_ = distinct;
      for (const ScaleFile &f : twice_)
         ASSERT_TRUE(seen.insert(f.id).second) << f.name;
      std::mt19937 random(36);
      std::shuffle(files_.begin(), files_.end(), random);
      int altered = 0;
      for (const ScaleFile &f : files_)
         if (f.name.rfind("altered-", 0) == 0) {
            EXPECT_FALSE(f.valid) << f.name << " replays as recorded";
            altered++;
         }
      ASSERT_EQ(altered, SCALE_ALTERED);
      EXPECT_EQ(files_.size(), (size_t)SCALE_FILES);
   }
   // A file of board_replays', checked once per table entry it copies.
   void add(const std::string &name, std::vector<ScaleFile> *list, std::map<int, bool> *verdicts,
            int index)
   {
      ScaleFile f;
      f.name = name;
      f.bytes = read_whole(dir_ + "/" + name);
      ASSERT_FALSE(f.bytes.empty()) << name;
      f.id = replay_id_of(f.bytes.data(), f.bytes.size());
      int entry = index % table_games_;
      if (!verdicts->count(entry))
         (*verdicts)[entry] = checks_as_recorded(f.bytes);
      f.valid = (*verdicts)[entry];
      list->push_back(f);
   }
   void add_path(const std::string &path, std::vector<ScaleFile> *list)
   {
      ScaleFile f;
      f.name = path.substr(path.rfind('/') + 1);
      f.bytes = read_whole(path);
      f.id = replay_id_of(f.bytes.data(), f.bytes.size());
      f.valid = checks_as_recorded(f.bytes);
      list->push_back(f);
   }
   void start_boards()
   {
      boards_.resize(SCALE_BOARDS);
      for (int b = 0; b < SCALE_BOARDS; b++)
         start_board(b);
   }
   void start_board(int b)
   {
      ASSERT_TRUE(board_process_start(&boards_[b], DUNECOIL_BOARD,
                                      { "--database", address_, "--threads",
                                        std::to_string(SCALE_CHECKERS) }));
      // The log line says where the store is, never the password.
      EXPECT_NE(boards_[b].said.find("PostgreSQL database postgres as board"), std::string::npos)
         << boards_[b].said;
      EXPECT_EQ(boards_[b].said.find(SECRET), std::string::npos) << boards_[b].said;
   }
   // Sends every file of `files` once from 16 clients, file i to board
   // i % the boards given, keeping each answer; `each` is called after
   // every answer with the count answered so far.
   void send_all(std::vector<ScaleFile> *files, const std::vector<int> &ports,
                 const std::function<void(int)> &each = nullptr)
   {
      std::atomic<size_t> next{ 0 };
      std::atomic<int> answered{ 0 };
      std::vector<std::thread> clients;
      for (int c = 0; c < SCALE_CLIENTS; c++)
         clients.emplace_back([&] {
            std::vector<std::unique_ptr<httplib::Client>> to;
            for (int port : ports)
               to.push_back(client_of(port));
            for (size_t i; (i = next++) < files->size();) {
               (*files)[i].status = post(to[i % to.size()].get(), (*files)[i].bytes);
               int count = ++answered;
               if (each)
                  each(count);
            }
         });
      for (std::thread &t : clients)
         t.join();
   }
   std::vector<int> ports() const
   {
      std::vector<int> list;
      for (const BoardProcess &b : boards_)
         list.push_back(b.port);
      return list;
   }
   int valid_count() const
   {
      return (int)std::count_if(files_.begin(), files_.end(),
                                [](const ScaleFile &f) { return f.valid; });
   }
   // Games on every board together, as `port` counts them.
   int64_t total_on(int port)
   {
      int64_t total = 0;
      for (const std::string &path : board_paths())
         if (path.find("page=1") != std::string::npos)
            total += json::parse(get(port, path))["count"].get<int64_t>();
      return total;
   }
   // Every valid file is on the board of `port` with its bytes, once;
   // every other one is not.
   void expect_holds_exactly(int port)
   {
      for (const ScaleFile &f : files_) {
         int status = 0;
         std::string bytes = get(port, "/replays/" + f.id + ".dcreplay", &status);
         EXPECT_EQ(status, f.valid ? 200 : 404) << f.name;
         if (f.valid) {
            EXPECT_EQ(bytes, f.bytes) << f.name;
         }
      }
      EXPECT_EQ(total_on(port), valid_count());
   }

   PgCluster cluster_;
   std::string address_, dir_;
   int table_games_ = 0;   // the games of the recorder's table the files copy
   std::vector<ScaleFile> files_, twice_;
   std::vector<BoardProcess> boards_;
};

// Runs the board with `arguments` through the shell; what it printed on
// both outputs, and its exit status in *status.
std::string run_board(const std::string &arguments, int *status)
{
   std::string out;
   FILE *pipe = popen((DUNECOIL_BOARD " " + arguments + " 2>&1").c_str(), "r");
   char buffer[4096];
   size_t n;
   while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
   int result = pipe ? pclose(pipe) : -1;
   *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
   return out;
}

// --database: mistakes in one line (2), a database that cannot be reached
// in one line (1), and never the password, whatever goes wrong.
TEST(BoardDatabaseOptionTest, MistakesAndFailuresSayWhyWithoutThePassword)
{
   struct Case { const char *arguments; int status; const char *says; };
   const Case CASES[] = {
      { "--listen 127.0.0.1:0 --database /var/lib/board", 2,
        "--database takes a postgresql:// address" },
      { "--listen 127.0.0.1:0 --database 'host=db password=Sekr1tWord'", 2,
        "--database takes a postgresql:// address" },
      { "--listen 127.0.0.1:0 --state x --database postgresql:///board", 2,
        "--state and --database cannot both be given" },
      { "--listen 127.0.0.1:0", 2, "or --listen and --database" },
      { "--listen 127.0.0.1:0 --database 'postgresql://u:Sekr1tWord@127.0.0.1:1/b?connect_timeout=3'",
        1, "PostgreSQL: " },
      { "--listen 127.0.0.1:0 --database 'postgresql://u:Sekr1tWord@/b?host=/nonexistent'", 1,
        "PostgreSQL: " },
      { "--listen 127.0.0.1:0 --database 'postgresql://u:Sekr1tWord@/b?%zzSekr1tWord'", 1,
        "the database's address cannot be read" },
   };
   for (const Case &c : CASES) {
      int status = 0;
      std::string out = run_board(c.arguments, &status);
      EXPECT_EQ(status, c.status) << c.arguments << ": " << out;
      EXPECT_NE(out.find(c.says), std::string::npos) << c.arguments << ": " << out;
      EXPECT_EQ(out.find(SECRET), std::string::npos) << c.arguments << ": " << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
   }
   int status = 0;
   std::string help = run_board("--help", &status);
   EXPECT_NE(help.find("--database ADDRESS"), std::string::npos) << help;
}

TEST_F(ScaleOutTest, ThreeBoardsOnOneDatabaseRankEachGameOnceAndReadTheSame)
{
   start_boards();
   send_all(&files_, ports());
   int ranked = 0, refused = 0;
   for (const ScaleFile &f : files_) {
      EXPECT_EQ(f.status, f.valid ? 201 : 422) << f.name;
      (f.valid ? ranked : refused)++;
   }
   EXPECT_GE(ranked, SCALE_GAMES);
   EXPECT_GE(refused, SCALE_ALTERED);
   // The same file sent to two boards at the same moment: stored once,
   // 201 from one and 200 from the other.
   std::vector<std::thread> pairs;
   std::vector<int> answers(2 * twice_.size());
   for (size_t i = 0; i < twice_.size(); i += 8) {
      for (size_t j = i; j < std::min(i + 8, twice_.size()); j++)
         for (int side = 0; side < 2; side++)
            pairs.emplace_back([&, j, side] {
               int port = boards_[(j + (size_t)side) % SCALE_BOARDS].port;
               answers[2 * j + (size_t)side] = post(client_of(port).get(), twice_[j].bytes);
            });
      for (std::thread &t : pairs)
         t.join();
      pairs.clear();
   }
   for (size_t j = 0; j < twice_.size(); j++) {
      std::vector<int> both = { answers[2 * j], answers[2 * j + 1] };
      std::sort(both.begin(), both.end());
      EXPECT_EQ(both, (std::vector<int>{ 200, 201 })) << twice_[j].name;
   }
   files_.insert(files_.end(), twice_.begin(), twice_.end());
   // Each board holds every valid file once, and the three read the same
   // on every page of every board.
   for (const BoardProcess &b : boards_)
      expect_holds_exactly(b.port);
   for (const std::string &path : board_paths()) {
      std::string first = get(boards_[0].port, path);
      ASSERT_FALSE(first.empty()) << path;
      for (int b = 1; b < SCALE_BOARDS; b++)
         EXPECT_EQ(get(boards_[b].port, path), first) << path << " on board " << b;
   }
   // One SQLite board fed the same files answers each the same and holds
   // the same games with the same figures in the same order of scores.
   std::string state = dir_ + "/sqlite";
   BoardProcess lone;
   ASSERT_TRUE(board_process_start(&lone, DUNECOIL_BOARD,
                                   { "--state", state, "--threads", std::to_string(2 * SCALE_CHECKERS) }));
   std::vector<ScaleFile> again = files_;
   send_all(&again, { lone.port });
   for (size_t i = 0; i < files_.size(); i++)
      EXPECT_EQ(again[i].status, files_[i].valid ? 201 : 422) << files_[i].name;
   for (const std::string &path : board_paths()) {
      json here = json::parse(get(lone.port, path)), there = json::parse(get(boards_[0].port, path));
      EXPECT_EQ(here["count"], there["count"]) << path;
      ASSERT_EQ(here["entries"].size(), there["entries"].size()) << path;
      for (size_t i = 0; i < here["entries"].size(); i++) {
         EXPECT_EQ(here["entries"][i]["score"], there["entries"][i]["score"]) << path << " " << i;
         EXPECT_EQ(here["entries"][i]["place"], there["entries"][i]["place"]) << path << " " << i;
      }
   }
   std::string error;
   std::unique_ptr<Store> sqlite(store_sqlite_open(state + "/" STORE_SQLITE_FILE, &error));
   ASSERT_TRUE(sqlite) << error;
   std::unique_ptr<Store> postgres(store_postgres_open(address_, &error));
   ASSERT_TRUE(postgres) << error;
   std::vector<std::string> from_sqlite = store_digest(sqlite.get());
   EXPECT_EQ((int)from_sqlite.size(), valid_count());
   EXPECT_EQ(from_sqlite, store_digest(postgres.get()));
   board_process_stop(&lone, SIGKILL);
}

// One of the three killed with SIGKILL halfway through the uploads: every
// upload any board acknowledged is on the other two with its bytes; the
// rest, sent again, are ranked once; the killed one started again reads
// the same as the others.
TEST_F(ScaleOutTest, ABoardKilledHalfwayLosesNothingAcknowledged)
{
   files_.resize(SCALE_KILL_FILES);
   start_boards();
   std::atomic<bool> killed{ false };
   int killed_status = 0;
   send_all(&files_, ports(), [&](int answered) {
      if (answered == SCALE_KILL_FILES / 2 && !killed.exchange(true))
         killed_status = board_process_stop(&boards_[1], SIGKILL);
   });
   ASSERT_TRUE(killed);
   EXPECT_TRUE(WIFSIGNALED(killed_status) && WTERMSIG(killed_status) == SIGKILL);
   int acknowledged = 0, lost_answers = 0;
   for (const ScaleFile &f : files_) {
      if (f.status == 201 || f.status == 200)
         acknowledged++;
      else if (f.status == -1)
         lost_answers++;
      else
         EXPECT_EQ(f.status, 422) << f.name;
      EXPECT_TRUE(f.valid || f.status == 422 || f.status == -1) << f.name << " " << f.status;
   }
   EXPECT_GT(lost_answers, 0) << "the kill came after every upload to the killed board";
   for (int b : { 0, 2 })
      for (const ScaleFile &f : files_)
         if (f.status == 201 || f.status == 200) {
            int status = 0;
            EXPECT_EQ(get(boards_[b].port, "/replays/" + f.id + ".dcreplay", &status), f.bytes);
            EXPECT_EQ(status, 200) << f.name;
         }
   // What the kill cut off goes to the two left: each new (201) or stored
   // by the killed board before it died (200), never twice.
   std::vector<ScaleFile> rest;
   for (const ScaleFile &f : files_)
      if (f.status == -1)
         rest.push_back(f);
   send_all(&rest, { boards_[0].port, boards_[2].port });
   for (const ScaleFile &f : rest)
      EXPECT_TRUE(f.valid ? f.status == 201 || f.status == 200 : f.status == 422)
         << f.name << " " << f.status;
   start_board(1);
   for (const BoardProcess &b : boards_)
      expect_holds_exactly(b.port);
   for (const std::string &path : board_paths())
      EXPECT_EQ(get(boards_[1].port, path), get(boards_[0].port, path)) << path;
   EXPECT_GT(acknowledged, 0);
}

}  // namespace
