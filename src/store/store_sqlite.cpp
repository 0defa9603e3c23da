// The board's store in SQLite: one connection that writes, each upload one immediate transaction under its lock, and read-only connections lent to the readers, each with its statements prepared.
#include "store/store_sqlite.h"

#include <sqlite3.h>

#include <mutex>
#include <vector>

// The schema's steps: step N brings a file at version N - 1 to N. The
// ranking's index counts a board and finds a game's place; the board's
// rows index (step 2) holds every column a board shows besides, so that a
// board is read from the index alone, never from the rows, whose files
// make them a page each. The first boards kept no version: their files
// hold step 1's tables already, which it leaves as they are.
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
   "CREATE INDEX IF NOT EXISTS board_rows ON replays (pace, lod, score DESC, seq,"
   " id, name, look, view, length, steps, seconds, uploaded);",
};

static const char COLUMNS[] =
   "id, seq, name, pace, lod, look, view, score, length, steps, seconds, uploaded";

// Milliseconds a statement waits for another process's lock on the file.
enum { STORE_SQLITE_BUSY_MS = 5000 };

// Kibibytes of pages each reading connection caches (SQLite's own
// default is 2,000): the readers are many, the pages a page of the board
// reads are few, and the system caches the file for all of them.
enum { STORE_SQLITE_READER_CACHE_KB = 512 };

namespace {

// A statement's use: its bindings and its read transaction end with it,
// so that no reader holds the log back from a checkpoint.
struct Use {
   sqlite3_stmt *stmt;
   explicit Use(sqlite3_stmt *s) : stmt(s) {}
   ~Use()
   {
      if (stmt) {
         sqlite3_reset(stmt);
         sqlite3_clear_bindings(stmt);
      }
   }
};

// A statement made for one use and finalized after it: the schema's.
struct Statement {
   sqlite3_stmt *stmt = nullptr;
   Statement(sqlite3 *db, const std::string &sql)
   {
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
         stmt = nullptr;
   }
   ~Statement() { sqlite3_finalize(stmt); }
};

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
   entry->steps = (uint32_t)sqlite3_column_int64(stmt, 9);
   entry->seconds = (uint32_t)sqlite3_column_int64(stmt, 10);
   entry->uploaded = sqlite3_column_int64(stmt, 11);
}

// The best games of several boards in one statement: one ranked arm per
// board, each read through the ranking's index, tagged with its board.
std::string boards_sql(size_t count)
{
   std::string sql;
   for (size_t i = 0; i < count; i++) {
      if (i > 0)
         sql += " UNION ALL ";
      sql += std::string("SELECT * FROM (SELECT ") + COLUMNS + ", " + std::to_string(i) +
             " AS board FROM replays WHERE pace = ? AND lod = ? ORDER BY score DESC, seq ASC"
             " LIMIT ?)";
   }
   return "SELECT * FROM (" + sql + ") ORDER BY board, score DESC, seq ASC";
}

// A read-only connection of one reader at a time, with its statements.
struct Reader {
   sqlite3 *db = nullptr;
   sqlite3_stmt *get = nullptr, *bytes = nullptr, *board = nullptr, *count = nullptr;
   sqlite3_stmt *healthy = nullptr, *boards = nullptr;
   size_t boards_count = 0;   // the boards `boards` was prepared for
   ~Reader()
   {
      for (sqlite3_stmt *stmt : { get, bytes, board, count, healthy, boards })
         sqlite3_finalize(stmt);
      sqlite3_close(db);
   }
   bool prepare(sqlite3_stmt **stmt, const std::string &sql)
   {
      return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) ==
             SQLITE_OK;
   }
};

Reader *reader_open(const std::string &path)
{
   Reader *reader = new Reader;
   int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
   bool good = sqlite3_open_v2(path.c_str(), &reader->db, flags, nullptr) == SQLITE_OK;
   if (good) {
      sqlite3_busy_timeout(reader->db, STORE_SQLITE_BUSY_MS);
      std::string cache = "PRAGMA cache_size = -" + std::to_string(STORE_SQLITE_READER_CACHE_KB);
      sqlite3_exec(reader->db, cache.c_str(), nullptr, nullptr, nullptr);
   }
   // A game's place: 1 + the games of its board that rank above it (a
   // higher score, or the same score uploaded earlier), read with it.
   good = good &&
          reader->prepare(&reader->get,
                          std::string("SELECT ") + COLUMNS +
                             ", (SELECT COUNT(*) FROM replays AS o WHERE o.pace = r.pace"
                             " AND o.lod = r.lod AND (o.score > r.score"
                             " OR (o.score = r.score AND o.seq < r.seq)))"
                             " FROM replays AS r WHERE id = ?") &&
          reader->prepare(&reader->bytes, "SELECT bytes FROM replays WHERE id = ?") &&
          reader->prepare(&reader->board, std::string("SELECT ") + COLUMNS +
                                             " FROM replays WHERE pace = ? AND lod = ?"
                                             " ORDER BY score DESC, seq ASC LIMIT ? OFFSET ?") &&
          reader->prepare(&reader->count,
                          "SELECT COUNT(*) FROM replays WHERE pace = ? AND lod = ?") &&
          reader->prepare(&reader->healthy, "SELECT COUNT(*) FROM replays WHERE seq = 0");
   if (!good) {
      delete reader;
      return nullptr;
   }
   return reader;
}

class SqliteStore : public Store {
public:
   SqliteStore(sqlite3 *db, const std::string &path) : db_(db), path_(path) {}
   ~SqliteStore() override
   {
      for (Reader *reader : idle_)
         delete reader;
      sqlite3_finalize(insert_);
      sqlite3_close(db_);
   }
   int put(const BoardEntry &entry, const std::string &bytes) override;
   bool get(const std::string &id, BoardEntry *entry, int *place) override;
   bool bytes(const std::string &id, std::string *bytes) override;
   bool board(int pace, int lod, int offset, int limit, std::vector<BoardEntry> *entries) override;
   int64_t count(int pace, int lod) override;
   bool boards(const std::vector<std::pair<int, int>> &which, int limit,
               std::vector<std::vector<BoardEntry>> *entries) override;
   bool healthy() override;
private:
   // A reader's connection lent for one call: an idle one, or a new one
   // when every other is in use.
   class Lease {
   public:
      explicit Lease(SqliteStore *store) : store_(store), reader_(store->borrow()) {}
      ~Lease() { store_->give_back(reader_); }
      Reader *operator->() const { return reader_; }
      explicit operator bool() const { return reader_ != nullptr; }
   private:
      SqliteStore *store_;
      Reader *reader_;
   };
   Reader *borrow();
   void give_back(Reader *reader);
   bool exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
   int insert(const BoardEntry &entry, const std::string &bytes);
   sqlite3 *db_;                    // the one that writes
   std::string path_;
   std::mutex write_lock_;          // one upload's transaction at a time; no read takes it
   sqlite3_stmt *insert_ = nullptr; // prepared at the first upload, under write_lock_
   std::mutex idle_lock_;           // guards idle_ alone, for a moment
   std::vector<Reader *> idle_;
};

Reader *SqliteStore::borrow()
{
   {
      std::lock_guard<std::mutex> hold(idle_lock_);
      if (!idle_.empty()) {
         Reader *reader = idle_.back();
         idle_.pop_back();
         return reader;
      }
   }
   return reader_open(path_);
}

void SqliteStore::give_back(Reader *reader)
{
   if (!reader)
      return;
   std::lock_guard<std::mutex> hold(idle_lock_);
   idle_.push_back(reader);
}

// The insert itself, inside the caller's transaction: the rows it added
// (0 when the id was there), or -1.
int SqliteStore::insert(const BoardEntry &entry, const std::string &bytes)
{
   if (!insert_ &&
       sqlite3_prepare_v3(db_, "INSERT OR IGNORE INTO replays (id, name, pace, lod, look, view,"
                               " score, length, steps, seconds, uploaded, bytes)"
                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                          -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) != SQLITE_OK)
      return -1;
   Use s(insert_);
   sqlite3_bind_text(s.stmt, 1, entry.id.c_str(), -1, SQLITE_TRANSIENT);
   sqlite3_bind_text(s.stmt, 2, entry.name.c_str(), -1, SQLITE_TRANSIENT);
   const int numbers[] = { entry.pace, entry.lod, entry.look, entry.view, entry.score, entry.length };
   for (int i = 0; i < 6; i++)
      sqlite3_bind_int(s.stmt, 3 + i, numbers[i]);
   sqlite3_bind_int64(s.stmt, 9, entry.steps);
   sqlite3_bind_int64(s.stmt, 10, entry.seconds);
   sqlite3_bind_int64(s.stmt, 11, entry.uploaded);
   sqlite3_bind_blob(s.stmt, 12, bytes.data(), (int)bytes.size(), SQLITE_TRANSIENT);
   if (sqlite3_step(s.stmt) != SQLITE_DONE)
      return -1;
   return sqlite3_changes(db_);
}

int SqliteStore::put(const BoardEntry &entry, const std::string &bytes)
{
   std::lock_guard<std::mutex> hold(write_lock_);
   if (!exec("BEGIN IMMEDIATE"))
      return STORE_FAILED;
   int changes = insert(entry, bytes);
   if (changes < 0 || !exec("COMMIT")) {
      exec("ROLLBACK");
      return STORE_FAILED;
   }
   return changes == 1 ? STORE_ADDED : STORE_ALREADY;
}

bool SqliteStore::get(const std::string &id, BoardEntry *entry, int *place)
{
   Lease reader(this);
   if (!reader)
      return false;
   Use s(reader->get);
   sqlite3_bind_text(s.stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return false;
   read_entry(s.stmt, entry);
   *place = 1 + sqlite3_column_int(s.stmt, 12);
   return true;
}

bool SqliteStore::bytes(const std::string &id, std::string *bytes)
{
   Lease reader(this);
   if (!reader)
      return false;
   Use s(reader->bytes);
   sqlite3_bind_text(s.stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return false;
   const void *blob = sqlite3_column_blob(s.stmt, 0);
   bytes->assign(blob ? (const char *)blob : "", (size_t)sqlite3_column_bytes(s.stmt, 0));
   return true;
}

bool SqliteStore::board(int pace, int lod, int offset, int limit, std::vector<BoardEntry> *entries)
{
   entries->clear();
   Lease reader(this);
   if (!reader)
      return false;
   Use s(reader->board);
   sqlite3_bind_int(s.stmt, 1, pace);
   sqlite3_bind_int(s.stmt, 2, lod);
   sqlite3_bind_int(s.stmt, 3, limit);
   sqlite3_bind_int(s.stmt, 4, offset);
   int result;
   while ((result = sqlite3_step(s.stmt)) == SQLITE_ROW) {
      entries->emplace_back();
      read_entry(s.stmt, &entries->back());
   }
   return result == SQLITE_DONE;
}

int64_t SqliteStore::count(int pace, int lod)
{
   Lease reader(this);
   if (!reader)
      return -1;
   Use s(reader->count);
   sqlite3_bind_int(s.stmt, 1, pace);
   sqlite3_bind_int(s.stmt, 2, lod);
   if (sqlite3_step(s.stmt) != SQLITE_ROW)
      return -1;
   return sqlite3_column_int64(s.stmt, 0);
}

bool SqliteStore::boards(const std::vector<std::pair<int, int>> &which, int limit,
                         std::vector<std::vector<BoardEntry>> *entries)
{
   entries->assign(which.size(), std::vector<BoardEntry>());
   if (which.empty())
      return true;
   Lease reader(this);
   if (!reader)
      return false;
   if (reader->boards_count != which.size()) {
      sqlite3_finalize(reader->boards);
      reader->boards = nullptr;
      reader->boards_count = 0;
      if (!reader->prepare(&reader->boards, boards_sql(which.size())))
         return false;
      reader->boards_count = which.size();
   }
   Use s(reader->boards);
   for (size_t i = 0; i < which.size(); i++) {
      sqlite3_bind_int(s.stmt, (int)(3 * i + 1), which[i].first);
      sqlite3_bind_int(s.stmt, (int)(3 * i + 2), which[i].second);
      sqlite3_bind_int(s.stmt, (int)(3 * i + 3), limit);
   }
   int result;
   while ((result = sqlite3_step(s.stmt)) == SQLITE_ROW) {
      size_t board = (size_t)sqlite3_column_int64(s.stmt, 12);
      if (board >= which.size())
         return false;
      (*entries)[board].emplace_back();
      read_entry(s.stmt, &(*entries)[board].back());
   }
   return result == SQLITE_DONE;
}

bool SqliteStore::healthy()
{
   Lease reader(this);
   if (!reader)
      return false;
   Use s(reader->healthy);
   return sqlite3_step(s.stmt) == SQLITE_ROW;
}

// The version the file's schema is at, 0 for a file that keeps none; -1
// on a failure.
int schema_version(sqlite3 *db)
{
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
      return false;
   }
   int version = schema_version(db);
   bool good = version >= 0;
   if (good && version > STORE_SCHEMA_VERSION) {
      *error = "the file's schema is version " + std::to_string(version) +
               ", newer than this board knows (" + std::to_string(STORE_SCHEMA_VERSION) + ")";
      good = false;
   }
   for (int step = version; good && step < STORE_SCHEMA_VERSION; step++)
      good = sqlite3_exec(db, SCHEMA_STEPS[step], nullptr, nullptr, nullptr) == SQLITE_OK;
   if (good && version < STORE_SCHEMA_VERSION) {
      Statement s(db, "INSERT INTO board_schema (version) VALUES (?)");
      good = sqlite3_exec(db, "DELETE FROM board_schema", nullptr, nullptr, nullptr) == SQLITE_OK &&
             s.stmt && sqlite3_bind_int(s.stmt, 1, STORE_SCHEMA_VERSION) == SQLITE_OK &&
             sqlite3_step(s.stmt) == SQLITE_DONE;
   }
   if (good && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
      return true;
   if (error->empty())
      *error = sqlite3_errmsg(db);
   sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
   return false;
}

}  // namespace

Store *store_sqlite_open(const std::string &path, std::string *error)
{
   sqlite3 *db = nullptr;
   int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
   if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
      *error = path + ": " + (db ? sqlite3_errmsg(db) : "cannot open the database");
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
   return new SqliteStore(db, path);
}
