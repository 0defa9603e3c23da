// The board's store in PostgreSQL: a few libpq connections shared by the server's threads, every value bound as a parameter, each upload one statement committed on its own.
#include "store/store_postgres.h"

#include <stdlib.h>
#include <string.h>

#include <libpq-fe.h>

#include <condition_variable>
#include <mutex>
#include <vector>

// The schema's steps: step N brings a database at version N - 1 to N. The
// ranking's index serves both the boards and a game's place; seq comes
// from the identity's sequence, so ties go to the upload that reached the
// database first, whichever process took it. The board's rows index (step
// 2) holds every column a board shows, so a board is read from it alone.
static const char *const SCHEMA_STEPS[STORE_SCHEMA_VERSION] = {
   "CREATE TABLE replays ("
   " seq bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
   " id text NOT NULL UNIQUE,"
   " name text NOT NULL,"
   " pace integer NOT NULL, lod integer NOT NULL,"
   " look integer NOT NULL, view integer NOT NULL,"
   " score integer NOT NULL, length integer NOT NULL,"
   " steps bigint NOT NULL, seconds bigint NOT NULL,"
   " uploaded bigint NOT NULL,"
   " bytes bytea NOT NULL);"
   "CREATE INDEX ranking ON replays (pace, lod, score DESC, seq);",
   "CREATE INDEX board_rows ON replays (pace, lod, score DESC, seq)"
   " INCLUDE (id, name, look, view, length, steps, seconds, uploaded);",
};

// Taken for the schema's transaction: two processes starting on an empty
// database at once create it once ("dune" in ASCII).
static const char SCHEMA_LOCK[] = "SELECT pg_advisory_xact_lock(1685417573)";

static const char COLUMNS[] =
   "id, seq, name, pace, lod, look, view, score, length, steps, seconds, uploaded";

// The place of row r on its board: 1 + the games above it, a higher score
// or the same score uploaded earlier; read in the same statement as the
// row, so in one snapshot.
static const char PLACE[] =
   "1 + (SELECT COUNT(*) FROM replays o WHERE o.pace = r.pace AND o.lod = r.lod"
   " AND (o.score > r.score OR (o.score = r.score AND o.seq < r.seq)))";

namespace {

// A result that clears itself.
struct Result {
   PGresult *res;
   explicit Result(PGresult *r) : res(r) {}
   ~Result() { PQclear(res); }
   Result(const Result &) = delete;
   Result &operator=(const Result &) = delete;
   bool ok(ExecStatusType want) const { return res && PQresultStatus(res) == want; }
   bool rows() const { return ok(PGRES_TUPLES_OK); }
   bool done() const { return ok(PGRES_COMMAND_OK); }
   const char *at(int row, int column) const { return PQgetvalue(res, row, column); }
   long long number(int row, int column) const { return strtoll(at(row, column), nullptr, 10); }
};

// A statement's parameters, each bound by libpq as a value of its own:
// text for numbers and words, binary for bytes.
struct Params {
   std::vector<std::string> texts;
   std::vector<const char *> values;
   std::vector<int> lengths, formats;
   Params &text(const std::string &value)
   {
      texts.push_back(value);
      formats.push_back(0);
      return *this;
   }
   Params &number(long long value) { return text(std::to_string(value)); }
   Params &binary(const std::string &value)
   {
      texts.push_back(value);
      formats.push_back(1);
      return *this;
   }
   // The pointers once every value is in (texts no longer moves).
   void seal()
   {
      values.clear();
      lengths.clear();
      for (const std::string &t : texts) {
         values.push_back(t.data());
         lengths.push_back((int)t.size());
      }
   }
};

void read_entry(const Result &r, int row, BoardEntry *entry)
{
   entry->id = r.at(row, 0);
   entry->seq = r.number(row, 1);
   entry->name = r.at(row, 2);
   entry->pace = (int)r.number(row, 3);
   entry->lod = (int)r.number(row, 4);
   entry->look = (int)r.number(row, 5);
   entry->view = (int)r.number(row, 6);
   entry->score = (int)r.number(row, 7);
   entry->length = (int)r.number(row, 8);
   entry->steps = (uint32_t)r.number(row, 9);
   entry->seconds = (uint32_t)r.number(row, 10);
   entry->uploaded = r.number(row, 11);
}

// One statement with its parameters; `binary` asks for the answer's
// columns in binary (the bytes) rather than text.
PGresult *run(PGconn *db, const std::string &sql, Params *params, bool binary)
{
   params->seal();
   return PQexecParams(db, sql.c_str(), (int)params->values.size(), nullptr,
                       params->values.data(), params->lengths.data(), params->formats.data(),
                       binary ? 1 : 0);
}

// The server's notices ("relation already exists, skipping") are no news
// to the board's log.
void drop_notice(void *, const char *) {}

// A connection that speaks UTF-8; nullptr with the reason.
PGconn *open_connection(const std::string &conninfo, std::string *error)
{
   PGconn *db = PQconnectdb(conninfo.c_str());
   if (db)
      PQsetNoticeProcessor(db, drop_notice, nullptr);
   if (!db || PQstatus(db) != CONNECTION_OK || PQsetClientEncoding(db, "UTF8") != 0) {
      *error = db ? PQerrorMessage(db) : "out of memory";
      while (!error->empty() && (error->back() == '\n' || error->back() == ' '))
         error->pop_back();
      for (char &c : *error)
         if (c == '\n')
            c = ' ';
      PQfinish(db);
      return nullptr;
   }
   return db;
}

class PostgresStore : public Store {
public:
   explicit PostgresStore(const std::string &conninfo, PGconn *first) : conninfo_(conninfo)
   {
      idle_.push_back(first);
      open_ = 1;
   }
   ~PostgresStore() override
   {
      for (PGconn *db : idle_)
         PQfinish(db);
   }
   int put(const BoardEntry &entry, const std::string &bytes) override;
   bool get(const std::string &id, BoardEntry *entry, int *place) override;
   bool bytes(const std::string &id, std::string *bytes) override;
   bool board(int pace, int lod, int offset, int limit, std::vector<BoardEntry> *entries) override;
   int64_t count(int pace, int lod) override;
   bool healthy() override;
private:
   PGconn *take();
   void give(PGconn *db);
   PGresult *ask(const std::string &sql, Params *params, bool binary = false);
   std::string conninfo_;
   std::mutex lock_;                 // guards idle_ and open_
   std::condition_variable freed_;
   std::vector<PGconn *> idle_;
   int open_ = 0;                    // connections made, idle or in use
};

// A free connection, a new one while fewer than the most are open, or
// the next one given back; nullptr when the database cannot be reached.
PGconn *PostgresStore::take()
{
   std::unique_lock<std::mutex> hold(lock_);
   freed_.wait(hold, [this] { return !idle_.empty() || open_ < STORE_POSTGRES_CONNECTIONS; });
   if (!idle_.empty()) {
      PGconn *db = idle_.back();
      idle_.pop_back();
      return db;
   }
   open_++;
   hold.unlock();
   std::string error;
   PGconn *db = open_connection(conninfo_, &error);
   if (!db) {
      hold.lock();
      open_--;
      freed_.notify_one();
   }
   return db;
}

void PostgresStore::give(PGconn *db)
{
   std::lock_guard<std::mutex> hold(lock_);
   if (PQstatus(db) == CONNECTION_OK && PQtransactionStatus(db) == PQTRANS_IDLE) {
      idle_.push_back(db);
   } else {
      PQfinish(db);
      open_--;
   }
   freed_.notify_one();
}

// Runs one statement on a connection of the pool. A connection the server
// has dropped (a restart, a failover) is made again and the statement sent
// once more: every statement here may run twice with the same effect.
PGresult *PostgresStore::ask(const std::string &sql, Params *params, bool binary)
{
   PGconn *db = take();
   if (!db)
      return nullptr;
   PGresult *res = run(db, sql, params, binary);
   if (PQstatus(db) == CONNECTION_BAD) {
      PQclear(res);
      PQreset(db);
      res = PQstatus(db) == CONNECTION_OK ? run(db, sql, params, binary) : nullptr;
   }
   give(db);
   return res;
}

int PostgresStore::put(const BoardEntry &entry, const std::string &bytes)
{
   Params p;
   p.text(entry.id).text(entry.name).number(entry.pace).number(entry.lod).number(entry.look)
      .number(entry.view).number(entry.score).number(entry.length).number(entry.steps)
      .number(entry.seconds).number(entry.uploaded).binary(bytes);
   // One statement outside any transaction block commits before libpq
   // returns. A file of that id already there, or being stored by another
   // process at this moment, leaves 0 rows inserted.
   Result r(ask("INSERT INTO replays (id, name, pace, lod, look, view, score, length, steps,"
                " seconds, uploaded, bytes)"
                " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
                " ON CONFLICT (id) DO NOTHING", &p));
   if (!r.done())
      return STORE_FAILED;
   return strcmp(PQcmdTuples(r.res), "1") == 0 ? STORE_ADDED : STORE_ALREADY;
}

bool PostgresStore::get(const std::string &id, BoardEntry *entry, int *place)
{
   Params p;
   p.text(id);
   Result r(ask(std::string("SELECT ") + COLUMNS + ", " + PLACE + " FROM replays r WHERE id = $1",
                &p));
   if (!r.rows() || PQntuples(r.res) != 1)
      return false;
   read_entry(r, 0, entry);
   *place = (int)r.number(0, 12);
   return *place > 0;
}

bool PostgresStore::bytes(const std::string &id, std::string *bytes)
{
   Params p;
   p.text(id);
   Result r(ask("SELECT bytes FROM replays WHERE id = $1", &p, true));
   if (!r.rows() || PQntuples(r.res) != 1)
      return false;
   bytes->assign(PQgetvalue(r.res, 0, 0), (size_t)PQgetlength(r.res, 0, 0));
   return true;
}

bool PostgresStore::board(int pace, int lod, int offset, int limit,
                          std::vector<BoardEntry> *entries)
{
   entries->clear();
   Params p;
   p.number(pace).number(lod).number(limit).number(offset);
   Result r(ask(std::string("SELECT ") + COLUMNS + " FROM replays WHERE pace = $1 AND lod = $2"
                " ORDER BY score DESC, seq ASC LIMIT $3 OFFSET $4", &p));
   if (!r.rows())
      return false;
   entries->resize((size_t)PQntuples(r.res));
   for (size_t i = 0; i < entries->size(); i++)
      read_entry(r, (int)i, &(*entries)[i]);
   return true;
}

int64_t PostgresStore::count(int pace, int lod)
{
   Params p;
   p.number(pace).number(lod);
   Result r(ask("SELECT COUNT(*) FROM replays WHERE pace = $1 AND lod = $2", &p));
   return r.rows() && PQntuples(r.res) == 1 ? r.number(0, 0) : -1;
}

bool PostgresStore::healthy()
{
   Params p;
   Result r(ask("SELECT COUNT(*) FROM replays WHERE seq = 0", &p));
   return r.rows();
}

// Sends one statement with no parameters; its reason into *error on a
// failure.
bool exec(PGconn *db, const std::string &sql, std::string *error)
{
   Result r(PQexec(db, sql.c_str()));
   if (r.done() || r.rows())
      return true;
   *error = PQerrorMessage(db);
   while (!error->empty() && error->back() == '\n')
      error->pop_back();
   return false;
}

// The version the database's schema is at (0 for an empty database), read
// under the schema's lock; -1 on a failure.
int schema_version(PGconn *db, std::string *error)
{
   if (!exec(db, "CREATE TABLE IF NOT EXISTS board_schema (version integer NOT NULL)", error))
      return -1;
   Result r(PQexec(db, "SELECT version FROM board_schema"));
   if (!r.rows()) {
      *error = PQerrorMessage(db);
      return -1;
   }
   return PQntuples(r.res) == 0 ? 0 : (int)r.number(0, 0);
}

// Brings the schema to STORE_SCHEMA_VERSION in one transaction, which a
// second process starting at the same moment waits for.
bool schema_upgrade(PGconn *db, std::string *error)
{
   if (!exec(db, "BEGIN", error))
      return false;
   bool good = exec(db, SCHEMA_LOCK, error);
   int version = good ? schema_version(db, error) : -1;
   good = version >= 0;
   if (good && version > STORE_SCHEMA_VERSION) {
      *error = "the database's schema is version " + std::to_string(version) +
               ", newer than this board knows (" + std::to_string(STORE_SCHEMA_VERSION) + ")";
      good = false;
   }
   for (int step = version; good && step < STORE_SCHEMA_VERSION; step++)
      good = exec(db, SCHEMA_STEPS[step], error);
   if (good && version < STORE_SCHEMA_VERSION) {
      Params p;
      p.number(STORE_SCHEMA_VERSION);
      good = exec(db, "DELETE FROM board_schema", error);
      Result r(good ? run(db, "INSERT INTO board_schema (version) VALUES ($1)", &p, false)
                    : nullptr);
      good = good && r.done();
      if (!good && error->empty())
         *error = PQerrorMessage(db);
   }
   if (good && exec(db, "COMMIT", error))
      return true;
   std::string ignored;
   exec(db, "ROLLBACK", &ignored);
   return false;
}

}  // namespace

bool store_postgres_address(const std::string &text)
{
   return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0;
}

Store *store_postgres_open(const std::string &conninfo, std::string *error)
{
   // libpq's words on an address it cannot read quote the address.
   char *message = nullptr;
   PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &message);
   PQfreemem(message);
   PQconninfoFree(options);
   if (!options) {
      *error = "PostgreSQL: the database's address cannot be read";
      return nullptr;
   }
   PGconn *db = open_connection(conninfo, error);
   if (!db) {
      *error = "PostgreSQL: " + *error;
      return nullptr;
   }
   if (!schema_upgrade(db, error)) {
      *error = "PostgreSQL: " + *error;
      PQfinish(db);
      return nullptr;
   }
   return new PostgresStore(conninfo, db);
}

std::string store_postgres_describe(const std::string &conninfo)
{
   char *message = nullptr;
   PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &message);
   PQfreemem(message);
   if (!options)
      return "";
   std::string database, user, host, port;
   for (PQconninfoOption *o = options; o->keyword; o++) {
      std::string value = o->val ? o->val : "";
      std::string key = o->keyword;
      if (key == "dbname")
         database = value;
      else if (key == "user")
         user = value;
      else if (key == "host" || (key == "hostaddr" && host.empty()))
         host = value;
      else if (key == "port")
         port = value;
   }
   PQconninfoFree(options);
   std::string text = "PostgreSQL database " + (database.empty() ? std::string("(default)") : database);
   if (!user.empty())
      text += " as " + user;
   if (!host.empty())
      text += " on " + host;
   if (!port.empty())
      text += " port " + port;
   return text;
}
