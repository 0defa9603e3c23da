// The board's store in SQLite: one connection shared under a lock, each upload one immediate transaction.
#include "board/store_sqlite.h"

#include <sqlite3.h>

#include <mutex>

// The schema's steps: step N brings a file at version N - 1 to N. The
// ranking's index serves both the boards and a game's place. The first
// boards kept no version: their files hold step 1's tables already, which
// it leaves as they are.
static const char *const SCHEMA_STEPS[STORE_SCHEMA_VERSION] = {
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
   "CREATE INDEX IF NOT EXISTS ranking ON replays (pace, lod, score DESC, seq);",
};

// read_entry reads these by position, so a column added or moved here must change there too. The
// replay's bytes are left out, which keeps a page of a board from loading every blob.
static const char COLUMNS[] =
   "id, seq, name, pace, lod, look, view, score, length, steps, seconds, uploaded";

// Milliseconds a statement waits for another process's lock on the file.
enum { STORE_SQLITE_BUSY_MS = 5000 };

namespace {

// A prepared statement that finalizes itself.
struct Statement {
   // Stays null when the prepare fails, so each user tests it before binding or stepping.
   // Finalizing null does nothing, so the destructor needs no test.
   sqlite3_stmt *stmt = nullptr;
   Statement(sqlite3 *db, const std::string &sql)
   {
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
         stmt = nullptr;
   }
   ~Statement() { sqlite3_finalize(stmt); }
};

// Copies the current row of a SELECT over COLUMNS; the caller has just had SQLITE_ROW. SQLite's
// text pointers die with the next step or the finalize, so the strings are copied here.
void read_entry(sqlite3_stmt *stmt, BoardEntry *entry)
{
   entry->id = (const char *)sqlite3_column_text(stmt, 0);
   entry->seq = sqlite3_column_int64(stmt, 1);
   const unsigned char *name = sqlite3_column_text(stmt, 2);
   entry->name = name ? (const char *)name : "";
   entry->pace = sqlite3_column_int(stmt, 3);
   entry->lod = sqlite3_column_int(stmt, 4);
   entry->look = sqlite3_column_int(stmt, 5);
   entry->view = sqlite3_column_int(stmt, 6);
   entry->score = sqlite3_column_int(stmt, 7);
   entry->length = sqlite3_column_int(stmt, 8);
   // Read as 64 bits because an unsigned count may pass the int range: 3000000000 comes back
   // whole, where sqlite3_column_int would give a negative number before the cast.
   entry->steps = (uint32_t)sqlite3_column_int64(stmt, 9);
   entry->seconds = (uint32_t)sqlite3_column_int64(stmt, 10);
   entry->uploaded = sqlite3_column_int64(stmt, 11);
}

// Each public method holds lock_ from start to end and keeps its statements local. The private
// helpers take no lock, as std::mutex cannot be locked twice by one thread: call them only with it
// held.
class SqliteStore : public Store {
public:
   explicit SqliteStore(sqlite3 *db) : db_(db) {}
   // sqlite3_close refuses while a statement is still open; none is here, since each one ends with
   // the method that made it.
   ~SqliteStore() override { sqlite3_close(db_); }
   int put(const BoardEntry &entry, const std::string &bytes) override;
   bool get(const std::string &id, BoardEntry *entry, int *place) override;
   bool bytes(const std::string &id, std::string *bytes) override;
   bool board(int pace, int lod, int offset, int limit, std::vector<BoardEntry> *entries) override;
   int64_t count(int pace, int lod) override;
   bool healthy() override;
private:
   bool exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
   int place_of(const BoardEntry &entry);
   sqlite3 *db_;
   std::mutex lock_;   // one statement at a time on the one connection
};

// Tells a new game from a known one by the rows the insert changed: 1 is added, 0 means the id was
// there already, and the initial -1 stands for an insert that never finished. The entry's seq is
// not written; the database assigns it.
int SqliteStore::put(const BoardEntry &entry, const std::string &bytes)
{
   std::lock_guard<std::mutex> hold(lock_);
   // Takes the write lock at once, so waiting for another process happens here, before any work is
   // done.
   if (!exec("BEGIN IMMEDIATE"))
      return STORE_FAILED;
   int changes = -1;
   {
      // The inner block finalizes the insert before COMMIT runs. OR IGNORE turns a repeated id
      // into zero changed rows instead of an error, and the stored row stays as it was.
      Statement s(db_, "INSERT OR IGNORE INTO replays (id, name, pace, lod, look, view, score,"
                       " length, steps, seconds, uploaded, bytes)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      if (s.stmt) {
         sqlite3_bind_text(s.stmt, 1, entry.id.c_str(), -1, SQLITE_TRANSIENT);
         sqlite3_bind_text(s.stmt, 2, entry.name.c_str(), -1, SQLITE_TRANSIENT);
         const int numbers[] = { entry.pace, entry.lod, entry.look, entry.view,
                                 entry.score, entry.length };
         // Fills parameters 3 to 8, so the array must keep the order of the column list.
         for (int i = 0; i < 6; i++)
            sqlite3_bind_int(s.stmt, 3 + i, numbers[i]);
         sqlite3_bind_int64(s.stmt, 9, entry.steps);
         sqlite3_bind_int64(s.stmt, 10, entry.seconds);
         sqlite3_bind_int64(s.stmt, 11, entry.uploaded);
         sqlite3_bind_blob(s.stmt, 12, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
         if (sqlite3_step(s.stmt) == SQLITE_DONE)
            changes = sqlite3_changes(db_);
      }
   }
   // A COMMIT that fails can leave the transaction open; without the rollback the next BEGIN on
   // this shared connection would fail.
   if (changes < 0 || !exec("COMMIT")) {
      exec("ROLLBACK");
      return STORE_FAILED;
   }
   return changes == 1 ? STORE_ADDED : STORE_ALREADY;
}

// 1 + the games of its board that rank above it: a higher score, or the
// same score uploaded earlier.
int SqliteStore::place_of(const BoardEntry &entry)
{
   // Must agree with the ORDER BY in board. With scores 50 (seq 9), 40 (seq 3) and 40 (seq 7), the
   // game of seq 7 has two above it and gets place 3.
   Statement s(db_, "SELECT COUNT(*) FROM replays WHERE pace = ? AND lod = ?"
                    " AND (score > ? OR (score = ? AND seq < ?))");
   if (!s.stmt)
      return -1;
   sqlite3_bind_int(s.stmt, 1, entry.pace);
   sqlite3_bind_int(s.stmt, 2, entry.lod);
   sqlite3_bind_int(s.stmt, 3, entry.score);
   sqlite3_bind_int(s.stmt, 4, entry.score);
   sqlite3_bind_int64(s.stmt, 5, entry.seq);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return -1;
   return 1 + sqlite3_column_int(s.stmt, 0);
}

// False covers both an unknown id and a database failure.
bool SqliteStore::get(const std::string &id, BoardEntry *entry, int *place)
{
   std::lock_guard<std::mutex> hold(lock_);
   Statement s(db_, std::string("SELECT ") + COLUMNS + " FROM replays WHERE id = ?");
   if (!s.stmt)
      return false;
   sqlite3_bind_text(s.stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return false;
   // The SELECT is still open on its row while place_of runs, which keeps one read transaction
   // over both queries: the entry and its place come from the same state of the file, even if
   // another process writes meanwhile.
   read_entry(s.stmt, entry);
   *place = place_of(*entry);
   // place_of gives -1 on failure; *entry has been filled by then, so its contents mean nothing
   // unless this returns true.
   return *place > 0;
}

bool SqliteStore::bytes(const std::string &id, std::string *bytes)
{
   std::lock_guard<std::mutex> hold(lock_);
   Statement s(db_, "SELECT bytes FROM replays WHERE id = ?");
   if (!s.stmt)
      return false;
   sqlite3_bind_text(s.stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return false;
   const void *blob = sqlite3_column_blob(s.stmt, 0);
   // SQLite returns a null pointer for a blob of length zero, which becomes an empty string here.
   bytes->assign(blob ? (const char *)blob : "", (size_t)sqlite3_column_bytes(s.stmt, 0));
   return true;
}

// Lists one page in ranking order, the earlier upload first among equal scores: offset 40 and
// limit 20 give places 41 to 60. An offset past the end gives an empty list and true.
bool SqliteStore::board(int pace, int lod, int offset, int limit, std::vector<BoardEntry> *entries)
{
   std::lock_guard<std::mutex> hold(lock_);
   entries->clear();
   Statement s(db_, std::string("SELECT ") + COLUMNS + " FROM replays WHERE pace = ? AND lod = ?"
                    " ORDER BY score DESC, seq ASC LIMIT ? OFFSET ?");
   if (!s.stmt)
      return false;
   sqlite3_bind_int(s.stmt, 1, pace);
   sqlite3_bind_int(s.stmt, 2, lod);
   sqlite3_bind_int(s.stmt, 3, limit);
   sqlite3_bind_int(s.stmt, 4, offset);
   int result;
   while ((result = sqlite3_step(s.stmt)) == SQLITE_ROW) {
      entries->emplace_back();
      read_entry(s.stmt, &entries->back());
   }
   // The loop also ends on an error, and then the rows read so far remain in *entries beside the
   // false.
   return result == SQLITE_DONE;
}

// An empty board counts 0; -1 is kept for a failure.
int64_t SqliteStore::count(int pace, int lod)
{
   std::lock_guard<std::mutex> hold(lock_);
   Statement s(db_, "SELECT COUNT(*) FROM replays WHERE pace = ? AND lod = ?");
   if (!s.stmt)
      return -1;
   sqlite3_bind_int(s.stmt, 1, pace);
   sqlite3_bind_int(s.stmt, 2, lod);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return -1;
   return sqlite3_column_int64(s.stmt, 0);
}

// Proves that the table can be read at little cost: seq is the primary key, so this is a single
// lookup however many games there are. COUNT gives a row even when nothing matches.
bool SqliteStore::healthy()
{
   std::lock_guard<std::mutex> hold(lock_);
   Statement s(db_, "SELECT COUNT(*) FROM replays WHERE seq = 0");
   return s.stmt && sqlite3_step(s.stmt) == SQLITE_ROW;
}

// The version the file's schema is at, 0 for a file that keeps none; -1
// on a failure.
int schema_version(sqlite3 *db)
{
   // Runs inside schema_upgrade's transaction, so a failed upgrade takes this table back as well.
   if (sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)",
                    nullptr, nullptr, nullptr) != SQLITE_OK)
      return -1;
   Statement s(db, "SELECT version FROM board_schema");
   if (!s.stmt)
      return -1;
   int result = sqlite3_step(s.stmt);
   if (result == SQLITE_DONE)
      return 0;
   return result == SQLITE_ROW ? sqlite3_column_int(s.stmt, 0) : -1;
}

// Brings the schema to STORE_SCHEMA_VERSION in one immediate transaction,
// which another process opening the file at the same moment waits for.
bool schema_upgrade(sqlite3 *db, std::string *error)
{
   if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db);
      // No transaction was opened, so there is nothing to roll back.
      return false;
   }
   int version = schema_version(db);
   bool good = version >= 0;
   if (good && version > STORE_SCHEMA_VERSION) {
      *error = "the file's schema is version " + std::to_string(version) +
               ", newer than this board knows (" + std::to_string(STORE_SCHEMA_VERSION) + ")";
      good = false;
   }
   // SCHEMA_STEPS[step] leads from version step to step + 1: a file at 0 starts with the first
   // entry, one already up to date runs none. A version of -1 never reaches the index, because
   // good is false.
   for (int step = version; good && step < STORE_SCHEMA_VERSION; step++)
      good = sqlite3_exec(db, SCHEMA_STEPS[step], nullptr, nullptr, nullptr) == SQLITE_OK;
   if (good && version < STORE_SCHEMA_VERSION) {
      Statement s(db, "INSERT INTO board_schema (version) VALUES (?)");
      // The old row goes before the new one is inserted, so the table holds a single version for
      // schema_version to read.
      good = sqlite3_exec(db, "DELETE FROM board_schema", nullptr, nullptr, nullptr) == SQLITE_OK &&
             s.stmt && sqlite3_bind_int(s.stmt, 1, STORE_SCHEMA_VERSION) == SQLITE_OK &&
             sqlite3_step(s.stmt) == SQLITE_DONE;
   }
   if (good && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
      return true;
   // Keeps a reason already given, and asks SQLite for its own before the ROLLBACK, which would
   // replace it.
   if (error->empty())
      *error = sqlite3_errmsg(db);
   sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
   return false;
}

}  // namespace

// Returns a store the caller owns, or null with *error set to the path and the reason. Each
// failing exit closes the connection itself.
Store *store_sqlite_open(const std::string &path, std::string *error)
{
   sqlite3 *db = nullptr;
   // NOMUTEX leaves out SQLite's own lock on the connection; SqliteStore's lock_ does that work.
   int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
   if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open the database");
      // A failed open usually still hands back a handle, which holds the message and must be
      // closed; closing null is harmless.
      sqlite3_close(db);
      return nullptr;
   }
   sqlite3_busy_timeout(db, STORE_SQLITE_BUSY_MS);
   // WAL keeps readers off the writer's way; FULL syncs every commit, so
   // what was answered survives a power cut as well as a kill.
   const char *setup[] = { "PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL" };
   for (const char *sql : setup) {
      if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
         *error = path + ": " + sqlite3_errmsg(db);
         sqlite3_close(db);
         return nullptr;
      }
   }
   std::string why;
   if (!schema_upgrade(db, &why)) {
      *error = path + ": " + why;
      sqlite3_close(db);
      return nullptr;
   }
   // From here the store owns the connection and closes it in its destructor.
   return new SqliteStore(db);
}
