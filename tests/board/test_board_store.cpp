// Tests of what the board's SQLite store alone does: a file of the first schema upgraded in place, its journal, all boards read at once, reads beside a write, and kills before and after a commit (what every store does is in test_board_stores.cpp).
#include <signal.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/store_sqlite.h"

namespace {

class StoreTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      char dir[] = "/tmp/board-store-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      dir_ = dir;
      path_ = dir_ + "/" STORE_SQLITE_FILE;
      open();
   }
   void TearDown() override
   {
      store_.reset();
      std::string command = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(system(command.c_str()), 0);
   }
   void open()
   {
      std::string error;
      store_.reset(store_sqlite_open(path_, &error));
      ASSERT_TRUE(store_) << error;
   }
   static BoardEntry entry(const std::string &id, int score, int pace = 1, int lod = 3)
   {
      BoardEntry e;
      e.id = std::string(64 - id.size(), '0') + id;
      e.name = "name " + id;
      e.pace = pace;
      e.lod = lod;
      e.score = score;
      e.length = score / 10 + 5;
      e.steps = (uint32_t)score * 7;
      e.seconds = (uint32_t)score / 3;
      e.uploaded = 1800000000 + score;
      return e;
   }
   int place(const std::string &id)
   {
      BoardEntry e;
      int p = 0;
      return store_->get(std::string(64 - id.size(), '0') + id, &e, &p) ? p : -1;
   }
   std::string dir_, path_;
   std::unique_ptr<Store> store_;
};

// A file of the first boards, which kept no schema version, opens with
// every game and its place, and is upgraded in place to the version.
TEST_F(StoreTest, AFileOfTheFirstSchemaOpensAndKeepsItsGames)
{
   store_.reset();
   ASSERT_EQ(unlink(path_.c_str()), 0);
   sqlite3 *db = nullptr;
   ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
   // The schema as the first boards made it, word for word.
   std::string first =
      "CREATE TABLE IF NOT EXISTS replays ("
      " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
      " id TEXT NOT NULL UNIQUE,"
      " name TEXT NOT NULL,"
      " pace INTEGER NOT NULL, lod INTEGER NOT NULL,"
      " look INTEGER NOT NULL, view INTEGER NOT NULL,"
      " score INTEGER NOT NULL, length INTEGER NOT NULL,"
      " steps INTEGER NOT NULL, seconds INTEGER NOT NULL,"
      " uploaded INTEGER NOT NULL,"
      " bytes BLOB NOT NULL);"
      "CREATE INDEX IF NOT EXISTS ranking ON replays (pace, lod, score DESC, seq);"
      "INSERT INTO replays (id, name, pace, lod, look, view, score, length, steps, seconds,"
      " uploaded, bytes) VALUES"
      " ('" + std::string(62, '0') + "k1', 'old one', 1, 3, 0, 0, 40, 9, 90, 3, 1800000000, x'0102'),"
      " ('" + std::string(62, '0') + "k2', 'old two', 1, 3, 1, 1, 70, 9, 90, 3, 1800000001, x'03');";
   ASSERT_EQ(sqlite3_exec(db, first.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
   sqlite3_close(db);
   open();
   EXPECT_EQ(store_->count(1, 3), 2);
   EXPECT_EQ(place("k2"), 1);
   EXPECT_EQ(place("k1"), 2);
   std::string bytes;
   ASSERT_TRUE(store_->bytes(std::string(62, '0') + "k1", &bytes));
   EXPECT_EQ(bytes, std::string("\x01\x02", 2));
   EXPECT_EQ(store_->put(entry("k3", 50), "new"), STORE_ADDED);
   EXPECT_EQ(place("k3"), 2);
   store_.reset();
   ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
   sqlite3_stmt *stmt = nullptr;
   ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT version FROM board_schema", -1, &stmt, nullptr),
             SQLITE_OK);
   ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
   EXPECT_EQ(sqlite3_column_int(stmt, 0), STORE_SCHEMA_VERSION);
   EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
   sqlite3_finalize(stmt);
   sqlite3_close(db);
}

// The file is in WAL mode, as the upload's durability needs.
TEST_F(StoreTest, TheFileKeepsAWriteAheadLog)
{
   ASSERT_EQ(store_->put(entry("d1", 10), "x"), STORE_ADDED);
   FILE *f = fopen(path_.c_str(), "rb");
   ASSERT_NE(f, nullptr);
   unsigned char header[20];
   ASSERT_EQ(fread(header, 1, sizeof header, f), sizeof header);
   fclose(f);
   // Bytes 18 and 19 of a database file: 2 for WAL, 1 for a rollback journal.
   EXPECT_EQ(header[18], 2);
   EXPECT_EQ(header[19], 2);
}

// A process killed between its write and its commit leaves nothing of
// that upload and everything committed before it; one killed right after
// put returned loses nothing.
TEST_F(StoreTest, AKillBetweenWriteAndCommitLosesOnlyTheUnanswered)
{
   store_.reset();
   pid_t pid = fork();
   ASSERT_GE(pid, 0);
   if (pid == 0) {
      std::string error;
      Store *store = store_sqlite_open(path_, &error);
      for (int i = 0; i < 3; i++)
         if (!store || store->put(entry("e" + std::to_string(i), 10 + i), "kept") != STORE_ADDED)
            _exit(1);
      // A fourth upload written but not committed, by the same SQL.
      sqlite3 *db;
      sqlite3_open(path_.c_str(), &db);
      std::string id = std::string(61, '0') + "e99";
      std::string sql = "BEGIN IMMEDIATE; INSERT INTO replays (id, name, pace, lod, look, view, "
                        "score, length, steps, seconds, uploaded, bytes) VALUES ('" + id +
                        "', 'lost', 1, 3, 0, 0, 5000, 9, 9, 9, 9, x'00');";
      if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
         _exit(2);
      raise(SIGKILL);
   }
   int status = 0;
   ASSERT_EQ(waitpid(pid, &status, 0), pid);
   ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << WEXITSTATUS(status);
   open();
   EXPECT_EQ(store_->count(1, 3), 3);
   for (int i = 0; i < 3; i++)
      EXPECT_EQ(place("e" + std::to_string(i)), 3 - i);
   EXPECT_EQ(place("e99"), -1);
   EXPECT_TRUE(store_->healthy());
   EXPECT_EQ(store_->put(entry("e3", 1), "after"), STORE_ADDED);
}

TEST_F(StoreTest, AKillRightAfterTheCommitLosesNothing)
{
   store_.reset();
   pid_t pid = fork();
   ASSERT_GE(pid, 0);
   if (pid == 0) {
      std::string error;
      Store *store = store_sqlite_open(path_, &error);
      for (int i = 0; i < 20; i++)
         if (!store || store->put(entry("f" + std::to_string(i), i), "kept") != STORE_ADDED)
            _exit(1);
      raise(SIGKILL);
   }
   int status = 0;
   ASSERT_EQ(waitpid(pid, &status, 0), pid);
   ASSERT_TRUE(WIFSIGNALED(status));
   open();
   EXPECT_EQ(store_->count(1, 3), 20);
}

// All the boards read at once are each board as board() reads it, in the
// order asked, ties and all.
TEST_F(StoreTest, TheBoardsAtOnceAreEachBoardInTurn)
{
   const int SCORES[] = { 30, 50, 30, 10, 50, 70, 20 };
   int n = 0;
   for (int pace = 0; pace < 3; pace++)
      for (int score : SCORES)
         ASSERT_EQ(store_->put(entry("b" + std::to_string(n++), score + pace, pace, 2 + pace % 2),
                               "x"),
                   STORE_ADDED);
   const std::vector<std::pair<int, int>> which = { { 2, 2 }, { 0, 2 }, { 1, 3 }, { 1, 2 } };
   for (int limit : { 3, 100 }) {
      SCOPED_TRACE(limit);
      std::vector<std::vector<BoardEntry>> all;
      ASSERT_TRUE(store_->boards(which, limit, &all));
      ASSERT_EQ(all.size(), which.size());
      for (size_t i = 0; i < which.size(); i++) {
         std::vector<BoardEntry> one;
         ASSERT_TRUE(store_->board(which[i].first, which[i].second, 0, limit, &one));
         ASSERT_EQ(all[i].size(), one.size()) << i;
         for (size_t j = 0; j < one.size(); j++) {
            EXPECT_EQ(all[i][j].id, one[j].id);
            EXPECT_EQ(all[i][j].name, one[j].name);
            EXPECT_EQ(all[i][j].score, one[j].score);
            EXPECT_EQ(all[i][j].seq, one[j].seq);
         }
      }
      EXPECT_EQ(all[3].size(), 0u);
      EXPECT_EQ(all[0].size(), (size_t)std::min(limit, 7));
   }
}

double seconds_now()
{
   struct timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// An upload waiting on the file's write lock (another board process's
// transaction) holds no read back: every read answers at once, with what
// was committed.
TEST_F(StoreTest, ReadsDoNotWaitForAnUploadInProgress)
{
   ASSERT_EQ(store_->put(entry("c1", 40), "first"), STORE_ADDED);
   sqlite3 *other = nullptr;
   ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
   ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
   std::atomic<int> stored{ -1 };
   std::thread upload([this, &stored] { stored = store_->put(entry("c2", 90), "second"); });
   struct timespec pause = { 0, 200 * 1000 * 1000 };
   nanosleep(&pause, nullptr);
   double start = seconds_now();
   std::vector<BoardEntry> entries;
   EXPECT_TRUE(store_->board(1, 3, 0, 10, &entries));
   EXPECT_EQ(entries.size(), 1u);
   EXPECT_EQ(place("c1"), 1);
   EXPECT_EQ(store_->count(1, 3), 1);
   std::string bytes;
   EXPECT_TRUE(store_->bytes(std::string(62, '0') + "c1", &bytes));
   std::vector<std::vector<BoardEntry>> all;
   EXPECT_TRUE(store_->boards({ { 1, 3 } }, 100, &all));
   EXPECT_TRUE(store_->healthy());
   EXPECT_LT(seconds_now() - start, 1.0) << "the reads waited for the upload";
   EXPECT_EQ(stored.load(), -1) << "the upload did not wait for the other transaction";
   ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
   upload.join();
   sqlite3_close(other);
   EXPECT_EQ(stored.load(), STORE_ADDED);
   EXPECT_EQ(place("c2"), 1);
   EXPECT_EQ(place("c1"), 2);
}

// A path where no database can be made is a clear failure, not a crash.
TEST_F(StoreTest, AnUnopenableFileSaysWhy)
{
   std::string error;
   std::unique_ptr<Store> none(store_sqlite_open(dir_ + "/missing/dir/board.sqlite", &error));
   EXPECT_FALSE(none);
   EXPECT_NE(error.find("missing/dir/board.sqlite"), std::string::npos) << error;
}

}  // namespace
