// Tests every store of the board gives the same answers to: ranking and ties, the same file twice, every field and the exact bytes, pages, the schema's version, two stores on one database; run on SQLite and on a private PostgreSQL.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/store_postgres.h"
#include "store/store_sqlite.h"
#include "pg_cluster.h"

namespace {

enum StoreKind { SQLITE, POSTGRESQL };

class StoresTest : public ::testing::TestWithParam<StoreKind> {
protected:
   void SetUp() override
   {
      if (GetParam() == SQLITE) {
         char dir[] = "/tmp/board-stores-XXXXXX";
         ASSERT_NE(mkdtemp(dir), nullptr);
         dir_ = dir;
      } else {
         std::string error;
         ASSERT_TRUE(pg_cluster_start(&cluster_, false, &error)) << error;
      }
      store_.reset(open(nullptr));
      ASSERT_TRUE(store_);
   }
   void TearDown() override
   {
      store_.reset();
      pg_cluster_stop(&cluster_);
      if (!dir_.empty()) {
         EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
      }
   }
   // Another store on the same database, as another process opens it.
   Store *open(std::string *why)
   {
      std::string error;
      Store *store = GetParam() == SQLITE
                        ? store_sqlite_open(dir_ + "/" STORE_SQLITE_FILE, &error)
                        : store_postgres_open(pg_cluster_address(&cluster_), &error);
      if (why)
         *why = error;
      else
         EXPECT_TRUE(store) << error;
      return store;
   }
   // One statement straight on the database, beside the store.
   bool raw(const std::string &sql)
   {
      if (GetParam() == SQLITE) {
         sqlite3 *db = nullptr;
         sqlite3_open((dir_ + "/" STORE_SQLITE_FILE).c_str(), &db);
         bool done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
         sqlite3_close(db);
         return done;
      }
      PGconn *db = PQconnectdb(pg_cluster_address(&cluster_).c_str());
      PGresult *res = PQexec(db, sql.c_str());
      bool done = PQresultStatus(res) == PGRES_COMMAND_OK || PQresultStatus(res) == PGRES_TUPLES_OK;
      PQclear(res);
      PQfinish(db);
      return done;
   }
   static std::string id_of(const std::string &id) { return std::string(64 - id.size(), '0') + id; }
   static BoardEntry entry(const std::string &id, int score, int pace = 1, int lod = 3)
   {
      BoardEntry e;
      e.id = id_of(id);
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
      return store_->get(id_of(id), &e, &p) ? p : -1;
   }
   std::vector<std::string> order(int pace, int lod, int offset, int limit)
   {
      std::vector<BoardEntry> list;
      std::vector<std::string> ids;
      EXPECT_TRUE(store_->board(pace, lod, offset, limit, &list));
      for (const BoardEntry &e : list)
         ids.push_back(e.id.substr(62));
      return ids;
   }
   std::string dir_;
   PgCluster cluster_;
   std::unique_ptr<Store> store_;
};

// Higher scores first; of equal scores the one uploaded first; other
// boards apart.
TEST_P(StoresTest, RanksByScoreWithTiesToTheEarlierUpload)
{
   struct Case { const char *id; int score; int pace; int lod; int place; };
   const Case CASES[] = {
      { "a1", 300, 1, 3, 3 },
      { "a2", 500, 1, 3, 1 },
      { "a3", 300, 1, 3, 4 },   // ties a1, uploaded after it
      { "a4", 400, 1, 3, 2 },
      { "a5", 900, 2, 3, 1 },   // another pace
      { "a6", 900, 1, 4, 1 },   // another level of detail
      { "a7", 100, 1, 3, 6 },
      { "a8", 300, 1, 3, 5 },   // a third tie, after a1 and a3
   };
   for (const Case &c : CASES)
      ASSERT_EQ(store_->put(entry(c.id, c.score, c.pace, c.lod), "bytes of " + std::string(c.id)),
                STORE_ADDED);
   for (const Case &c : CASES)
      EXPECT_EQ(place(c.id), c.place) << c.id;
   EXPECT_EQ(order(1, 3, 0, 100), (std::vector<std::string>{ "a2", "a4", "a1", "a3", "a8", "a7" }));
   EXPECT_EQ(store_->count(1, 3), 6);
   EXPECT_EQ(store_->count(2, 3), 1);
   EXPECT_EQ(store_->count(0, 2), 0);
}

// Pages: from any place on, never past the end, the same order page by
// page as whole.
TEST_P(StoresTest, PagesFollowOneAnother)
{
   std::vector<std::string> whole;
   for (int i = 0; i < 60; i++) {
      char id[8];
      snprintf(id, sizeof id, "%02d", i);
      // Scores 0 to 19, three games each, in an order of their own.
      ASSERT_EQ(store_->put(entry(id, (i * 7) % 20), id), STORE_ADDED);
   }
   whole = order(1, 3, 0, 100);
   ASSERT_EQ(whole.size(), 60u);
   std::vector<std::string> paged;
   for (int offset = 0; offset < 60; offset += 25) {
      std::vector<std::string> page = order(1, 3, offset, 25);
      EXPECT_EQ(page.size(), offset + 25 <= 60 ? 25u : 10u) << offset;
      paged.insert(paged.end(), page.begin(), page.end());
   }
   EXPECT_EQ(paged, whole);
   EXPECT_TRUE(order(1, 3, 60, 25).empty());
   EXPECT_TRUE(order(1, 3, 1000, 25).empty());
   EXPECT_EQ(order(1, 3, 3, 1), std::vector<std::string>{ whole[3] });
   // Each game's place is where the board lists it.
   for (size_t i = 0; i < whole.size(); i++)
      EXPECT_EQ(place(whole[i]), (int)i + 1) << whole[i];
}

// Every field comes back as stored, and the bytes exactly.
TEST_P(StoresTest, KeepsEveryFieldAndTheExactBytes)
{
   BoardEntry in = entry("b1", 1469, 3, 4);
   in.look = 1;
   in.view = 1;
   in.name = "<script>alert(1)</script> \xc3\xa9 ' \"; DROP TABLE replays; --";
   in.steps = 4000000000u;
   in.seconds = 3999999999u;
   in.uploaded = 4102444800LL;
   std::string bytes("DCRP\0\1\2\xff\\x00'", 12);
   ASSERT_EQ(store_->put(in, bytes), STORE_ADDED);
   BoardEntry out;
   int p = 0;
   ASSERT_TRUE(store_->get(in.id, &out, &p));
   EXPECT_EQ(p, 1);
   EXPECT_EQ(out.id, in.id);
   EXPECT_EQ(out.name, in.name);
   EXPECT_EQ(out.pace, 3);
   EXPECT_EQ(out.lod, 4);
   EXPECT_EQ(out.look, 1);
   EXPECT_EQ(out.view, 1);
   EXPECT_EQ(out.score, 1469);
   EXPECT_EQ(out.length, in.length);
   EXPECT_EQ(out.steps, in.steps);
   EXPECT_EQ(out.seconds, in.seconds);
   EXPECT_EQ(out.uploaded, in.uploaded);
   EXPECT_GT(out.seq, 0);
   std::string back;
   ASSERT_TRUE(store_->bytes(in.id, &back));
   EXPECT_EQ(back, bytes);
   std::vector<BoardEntry> list;
   ASSERT_TRUE(store_->board(3, 4, 0, 25, &list));
   ASSERT_EQ(list.size(), 1u);
   EXPECT_EQ(list[0].name, in.name);
   EXPECT_EQ(list[0].steps, in.steps);
   EXPECT_FALSE(store_->bytes(std::string(64, 'f'), &back));
   EXPECT_FALSE(store_->get(std::string(64, 'f'), &out, &p));
   EXPECT_TRUE(store_->healthy());
}

// The same file twice is one entry: the second changes nothing, not even
// its place among later ties.
TEST_P(StoresTest, TheSameFileTwiceIsOneEntry)
{
   ASSERT_EQ(store_->put(entry("c1", 200), "one"), STORE_ADDED);
   ASSERT_EQ(store_->put(entry("c2", 200), "two"), STORE_ADDED);
   BoardEntry again = entry("c1", 999);
   again.name = "someone else";
   EXPECT_EQ(store_->put(again, "other bytes"), STORE_ALREADY);
   EXPECT_EQ(store_->count(1, 3), 2);
   EXPECT_EQ(place("c1"), 1);
   EXPECT_EQ(place("c2"), 2);
   BoardEntry out;
   int p;
   ASSERT_TRUE(store_->get(id_of("c1"), &out, &p));
   EXPECT_EQ(out.score, 200);
   EXPECT_EQ(out.name, "name c1");
   std::string bytes;
   ASSERT_TRUE(store_->bytes(out.id, &bytes));
   EXPECT_EQ(bytes, "one");
}

// Two stores on one database, as two board processes: what one stores
// the other reads at once, and the same files put by both at the same
// moment are stored once each, one of the two told it was already there.
TEST_P(StoresTest, TwoStoresOnOneDatabaseStoreEachFileOnce)
{
   std::unique_ptr<Store> other(open(nullptr));
   ASSERT_TRUE(other);
   ASSERT_EQ(store_->put(entry("g0", 50), "first"), STORE_ADDED);
   EXPECT_EQ(other->count(1, 3), 1);
   EXPECT_EQ(other->put(entry("g0", 50), "first"), STORE_ALREADY);
   enum { FILES = 40 };
   std::atomic<int> added{ 0 }, already{ 0 }, failed{ 0 };
   auto put_all = [&](Store *store) {
      for (int i = 1; i <= FILES; i++) {
         int stored = store->put(entry("g" + std::to_string(i), i), "same bytes");
         (stored == STORE_ADDED ? added : stored == STORE_ALREADY ? already : failed)++;
      }
   };
   std::thread one(put_all, store_.get()), two(put_all, other.get());
   one.join();
   two.join();
   EXPECT_EQ(added.load(), FILES);
   EXPECT_EQ(already.load(), FILES);
   EXPECT_EQ(failed.load(), 0);
   EXPECT_EQ(store_->count(1, 3), FILES + 1);
   EXPECT_EQ(other->count(1, 3), FILES + 1);
   EXPECT_EQ(place("g40"), 2);
}

// The schema keeps its version: a database opened again keeps its games
// and its version; one of a later version is refused, saying so.
TEST_P(StoresTest, TheSchemaKeepsItsVersionAndRefusesALaterOne)
{
   ASSERT_EQ(store_->put(entry("h1", 10), "kept"), STORE_ADDED);
   store_.reset(open(nullptr));
   ASSERT_TRUE(store_);
   EXPECT_EQ(place("h1"), 1);
   EXPECT_EQ(store_->put(entry("h2", 20), "more"), STORE_ADDED);
   store_.reset();
   ASSERT_TRUE(raw("UPDATE board_schema SET version = " + std::to_string(STORE_SCHEMA_VERSION)));
   std::unique_ptr<Store> again(open(nullptr));
   EXPECT_TRUE(again);
   again.reset();
   ASSERT_TRUE(raw("UPDATE board_schema SET version = 99"));
   std::string why;
   std::unique_ptr<Store> later(open(&why));
   EXPECT_FALSE(later);
   EXPECT_NE(why.find("version 99, newer than this board knows (" +
                      std::to_string(STORE_SCHEMA_VERSION) + ")"), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(BothStores, StoresTest, ::testing::Values(SQLITE, POSTGRESQL),
                         [](const ::testing::TestParamInfo<StoreKind> &info) {
                            return std::string(info.param == SQLITE ? "SQLite" : "PostgreSQL");
                         });

// The database's address may carry a password: neither the words for a
// log nor any failure's reason repeat it.
TEST(PostgresAddressTest, NeverTellsThePassword)
{
   EXPECT_TRUE(store_postgres_address("postgresql://board@db.example/board"));
   EXPECT_TRUE(store_postgres_address("postgres:///board?host=/run/x"));
   EXPECT_FALSE(store_postgres_address("/var/lib/board"));
   EXPECT_FALSE(store_postgres_address("host=db dbname=board"));
   std::string said = store_postgres_describe("postgresql://player:s3cretWord@127.0.0.1:1/scores");
   EXPECT_EQ(said, "PostgreSQL database scores as player on 127.0.0.1 port 1");
   const char *ADDRESSES[] = {
      "postgresql://player:s3cretWord@127.0.0.1:1/scores?connect_timeout=2",   // nothing listens
      "postgresql://player:s3cretWord@127.0.0.1:1/scores?%zzs3cretWord",        // unreadable
      "postgresql://player:s3cretWord@/scores?host=/nonexistent&connect_timeout=2",
   };
   for (const char *address : ADDRESSES) {
      std::string error;
      std::unique_ptr<Store> none(store_postgres_open(address, &error));
      EXPECT_FALSE(none) << address;
      EXPECT_EQ(error.rfind("PostgreSQL: ", 0), 0u) << error;
      EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << error;
   }
}

}  // namespace
