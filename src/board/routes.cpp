// Routes: each request's guard clauses first (rate, size, form), then the store or the pool.
#include "board/routes.h"

#include <time.h>

#include <nlohmann/json.hpp>

#include "board/board_names.h"
#include "board/limits.h"
#include "board/page.h"
#include "board/replay_id.h"

using nlohmann::json;

static const char JSON_TYPE[] = "application/json";
static const char REPLAY_TYPE[] = "application/x-dunecoil-replay";

// A monotonic clock does not jump when the system's date is set, so such a change neither refills
// nor drains an address's budget. Its values are no dates: entry_of takes the upload's date from
// time() instead.
double routes_clock(void)
{
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

// A player's name may hold bytes that are not UTF-8. The replace handler turns them into the
// replacement character, where the default one would throw and lose the whole answer.
static void send_json(httplib::Response &res, int status, const json &body)
{
   res.status = status;
   res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace) + "\n", JSON_TYPE);
}

static void send_error(httplib::Response &res, int status, const std::string &reason)
{
   send_json(res, status, json{ { "error", reason } });
}

// What the library's own refusals mean, in words.
static const char *status_reason(int status)
{
   switch (status) {
   case 400: return "the request is malformed or its headers are too long";
   case 404: return "there is nothing here";
   case 405: return "that method is not served here";
   case 413: return "the body is larger than a replay file can be";
   case 414: return "the address is too long";
   default: return status >= 500 ? "the board failed" : "the request was refused";
   }
}

// The place is passed in because an entry does not hold its own. The path under "file" must keep
// matching the download route in routes_install.
static json entry_json(const BoardEntry &entry, int place)
{
   return json{
      { "id", entry.id }, { "place", place }, { "name", entry.name },
      { "pace", board_names_slug(board_pace_word(entry.pace)) },
      { "lod", board_names_slug(board_lod_word(entry.lod)) },
      { "score", entry.score }, { "length", entry.length },
      { "steps", entry.steps }, { "seconds", entry.seconds },
      { "time", page_time(entry.seconds) }, { "uploaded", entry.uploaded },
      { "file", "/replays/" + entry.id + ".dcreplay" },
   };
}

// The answer to a proved upload: its entry, its place and the board's size.
static void send_ranked(Routes *routes, httplib::Response &res, int status, const std::string &id)
{
   // The entry is read back rather than taken from the caller, so a new upload and a repeated one
   // are both answered with what the store holds, including its first upload date.
   BoardEntry entry;
   int place = 0;
   if (!routes->store->get(id, &entry, &place)) {
      send_error(res, 500, "the board could not read what it stored");
      return;
   }
   json body = entry_json(entry, place);
   body["verdict"] = "as recorded";
   body["of"] = routes->store->count(entry.pace, entry.lod);
   send_json(res, status, body);
}

// A check's figures become an entry; false when they name no board.
static bool entry_of(const CheckResult &check, const std::string &id, BoardEntry *entry)
{
   entry->id = id;
   entry->name = check.name;
   entry->pace = check.pace;
   entry->lod = check.lod;
   entry->look = check.look;
   entry->view = check.view;
   entry->score = check.score;
   entry->length = check.length;
   entry->steps = check.steps;
   entry->seconds = check.seconds;
   entry->uploaded = (int64_t)time(nullptr);
   // An empty word marks a pace or level of detail that has no board. Without this test such a
   // game could be stored where no table shows it.
   return board_pace_word(check.pace)[0] != '\0' && board_lod_word(check.lod)[0] != '\0';
}

// Checks and stores an upload whose bytes were read whole.
static void upload_checked(Routes *routes, const std::string &body, httplib::Response &res)
{
   std::string id = replay_id_of(body.data(), body.size());
   BoardEntry entry;
   int place = 0;
   if (id.empty()) {
      send_error(res, 500, "the board could not hash the file");
      return;
   }
   // The id depends only on the bytes, so a file already on the board is answered with 200 here
   // and takes no place in the queue of checks.
   if (routes->store->get(id, &entry, &place)) {
      send_ranked(routes, res, 200, id);
      return;
   }
   CheckResult check;
   if (!check_pool_run(routes->pool, body, &check)) {
      res.set_header("Retry-After", std::to_string(BOARD_RETRY_AFTER_SECONDS));
      send_error(res, 503, "too many uploads are waiting for a check; try again later");
      return;
   }
   // Status 1 is a replay that played out differently from its record; every other non-zero status
   // is reported as refused. Both are 422, and neither stores anything.
   if (check.status != 0) {
      const char *verdict = check.status == 1 ? "not as recorded" : "refused";
      send_json(res, 422, json{ { "verdict", verdict }, { "reason", check.reason } });
      return;
   }
   if (!entry_of(check, id, &entry)) {
      send_json(res, 422, json{ { "verdict", "refused" }, { "reason", "it names no board" } });
      return;
   }
   // Two uploads of the same new file can both pass the lookup above and both be checked. The
   // result of put tells them apart: STORE_ADDED is answered with 201, any other success with 200.
   int stored = routes->store->put(entry, body);
   if (stored == STORE_FAILED) {
      send_error(res, 500, "the board could not store the file");
      return;
   }
   send_ranked(routes, res, stored == STORE_ADDED ? 201 : 200, id);
}

static void upload(Routes *routes, const httplib::Request &req, httplib::Response &res,
                   const httplib::ContentReader &reader)
{
   // The rate is tested first, so an upload refused further down, as a form or as too long, has
   // still spent one of the address's budget.
   if (!rate_limit_allow(routes->rate, req.remote_addr, routes->clock())) {
      // About the time one upload takes to refill, rounded up to whole seconds: 30 a minute gives
      // 3, 1 a minute gives 61, and above 60 a minute it is 1. The command line accepts no rate
      // below 1, which keeps the division from being by zero.
      res.set_header("Retry-After", std::to_string(60 / routes->rate->per_minute + 1));
      send_error(res, 429, "too many uploads from this address; try again in a minute");
      return;
   }
   if (req.is_multipart_form_data()) {
      send_error(res, 415, "send the file's bytes as the body, not as a form");
      return;
   }
   // A length announced past the limit (a number too large for any type
   // reads as the largest) is refused before a byte is read.
   if (req.get_header_value<uint64_t>("Content-Length") > BOARD_BODY_MAX_BYTES) {
      send_error(res, 413, status_reason(413));
      return;
   }
   std::string body;
   // Returning false makes the library stop reading, so the body grows past the limit by no more
   // than the piece that crossed it.
   bool whole = reader([&body](const char *data, size_t size) {
      body.append(data, size);
      return body.size() <= BOARD_BODY_MAX_BYTES;
   });
   // This comes before the test of whole because stopping at the limit also makes whole false, and
   // the client would then be told 400. A status of 413 means the library itself met the limit.
   if (body.size() > BOARD_BODY_MAX_BYTES || res.status == 413) {
      send_error(res, 413, status_reason(413));
      return;
   }
   if (!whole) {
      send_error(res, 400, "the body was not read whole");
      return;
   }
   upload_checked(routes, body, res);
}

static void board(Routes *routes, const httplib::Request &req, httplib::Response &res)
{
   int pace, lod;
   // matches[0] is the whole path; the pace and the level of detail are groups 1 and 2 of the
   // route's pattern.
   if (!board_names_parse(req.matches[1], req.matches[2], &pace, &lod)) {
      send_error(res, 404, "no such board: the paces are calm, normal, quick and frantic, "
                           "the levels of detail low, normal and high");
      return;
   }
   // 100 / 25 gives 4 pages, a constant that does not shrink for a board with few games. The
   // parsing below takes a single digit, so it holds only while there are at most 9 pages.
   const int pages = BOARD_BEST / BOARD_PAGE_SIZE;
   int page = 1;
   if (req.has_param("page")) {
      std::string text = req.get_param_value("page");
      // The size is tested first, so text[0] exists when it is compared. With 4 pages, "", "0",
      // "5" and "02" are all answered with 400.
      if (text.size() != 1 || text[0] < '1' || text[0] > '0' + pages) {
         send_error(res, 400, "page must be 1 to " + std::to_string(pages));
         return;
      }
      page = text[0] - '0';
   }
   std::vector<BoardEntry> entries;
   int64_t count = routes->store->count(pace, lod);
   // Page 3 starts at offset 50, so its entries get the places 51 to 75.
   int offset = (page - 1) * BOARD_PAGE_SIZE;
   // A negative count is how the store reports that counting failed.
   if (count < 0 || !routes->store->board(pace, lod, offset, BOARD_PAGE_SIZE, &entries)) {
      send_error(res, 500, "the board could not read its store");
      return;
   }
   json list = json::array();
   for (size_t i = 0; i < entries.size(); i++)
      list.push_back(entry_json(entries[i], offset + (int)i + 1));
   send_json(res, 200, json{ { "pace", req.matches[1].str() }, { "lod", req.matches[2].str() },
                             { "count", count }, { "page", page }, { "pages", pages },
                             { "entries", list } });
}

static void replay_json(Routes *routes, const httplib::Request &req, httplib::Response &res)
{
   BoardEntry entry;
   int place = 0;
   if (!routes->store->get(req.matches[1], &entry, &place)) {
      send_error(res, 404, "no replay has that id");
      return;
   }
   json body = entry_json(entry, place);
   body["of"] = routes->store->count(entry.pace, entry.lod);
   send_json(res, 200, body);
}

static void replay_file(Routes *routes, const httplib::Request &req, httplib::Response &res)
{
   std::string bytes;
   std::string id = req.matches[1];
   if (!routes->store->bytes(id, &bytes)) {
      send_error(res, 404, "no replay has that id");
      return;
   }
   // The file name takes the first 16 of the id's 64 digits. The route's pattern admits only hex
   // digits, so nothing in it can break the quoted header value.
   res.set_header("Content-Disposition",
                  "attachment; filename=\"dunecoil-" + id.substr(0, 16) + ".dcreplay\"");
   res.set_content(bytes, REPLAY_TYPE);
}

static void page(Routes *routes, httplib::Response &res)
{
   std::string html;
   if (!page_render(routes->store, &html)) {
      send_error(res, 500, "the board could not read its store");
      return;
   }
   res.set_content(html, "text/html; charset=utf-8");
}

// These must be set before the server starts listening. The read and write timeouts bound a single
// wait; the bounds on a whole request and a whole answer are DeadlineServer's.
static void limits(httplib::Server *server, int threads)
{
   server->set_payload_max_length(BOARD_BODY_MAX_BYTES);
   server->set_read_timeout(BOARD_READ_TIMEOUT_SECONDS, 0);
   server->set_write_timeout(BOARD_WRITE_TIMEOUT_SECONDS, 0);
   server->set_keep_alive_timeout(BOARD_KEEP_ALIVE_SECONDS);
   server->set_keep_alive_max_count(BOARD_KEEP_ALIVE_REQUESTS);
   // The library writes an answer's head and body apart: with Nagle's
   // wait on, the body waits for the client's delayed ack, some 40 ms on
   // every answer of a kept-alive connection.
   server->set_tcp_nodelay(true);
   // Uploads waiting on a check hold a thread each: enough threads that a
   // full queue still leaves readers theirs.
   size_t count = (size_t)threads + BOARD_QUEUE_MAX + BOARD_READER_THREADS;
   // With 8 checks at once this is 8 + 64 + 16 = 88 threads: 8 uploads being checked and 64 queued
   // still leave 16 for other requests. The count is captured by value because the library calls
   // this later, when it starts to listen, and then owns the pool.
   server->new_task_queue = [count] { return new httplib::ThreadPool(count); };
}

// The handlers keep the pointer, so routes and all it points to must outlive the serving; serve()
// in main.cpp holds them until listening has ended. Handlers run on many threads at once.
void routes_install(httplib::Server *server, Routes *routes, int threads)
{
   limits(server, threads);
   // Taking a ContentReader leaves the body unread until upload asks for it, so the rate, form and
   // length refusals come before any of it is held in memory.
   server->Post("/api/replays", [routes](const httplib::Request &req, httplib::Response &res,
                                         const httplib::ContentReader &reader) {
      upload(routes, req, res, reader);
   });
   server->Get("/api/boards/([a-z]+)/([a-z]+)",
               [routes](const httplib::Request &req, httplib::Response &res) {
                  board(routes, req, res);
               });
   // The pattern must match the whole path, so an id of another length or with capitals never
   // reaches the store and gets the library's 404.
   server->Get("/api/replays/([0-9a-f]{64})",
               [routes](const httplib::Request &req, httplib::Response &res) {
                  replay_json(routes, req, res);
               });
   server->Get("/replays/([0-9a-f]{64})\\.dcreplay",
               [routes](const httplib::Request &req, httplib::Response &res) {
                  replay_file(routes, req, res);
               });
   // Asks the store rather than only answering, so a running board whose store is down reports
   // 503.
   server->Get("/healthz", [routes](const httplib::Request &, httplib::Response &res) {
      if (!routes->store->healthy()) {
         send_error(res, 503, "the store does not answer");
         return;
      }
      res.set_content("ok\n", "text/plain");
   });
   server->Get("/", [routes](const httplib::Request &, httplib::Response &res) {
      page(routes, res);
   });
   // The library also calls this for error answers the handlers made themselves. The test for an
   // empty body keeps their own reasons and fills in only the library's bare refusals.
   server->set_error_handler([](const httplib::Request &, httplib::Response &res) {
      if (res.body.empty())
         send_error(res, res.status, status_reason(res.status));
   });
   // An exception that leaves a handler becomes a plain 500 in JSON, and its text is not passed on
   // to the client.
   server->set_exception_handler([](const httplib::Request &, httplib::Response &res,
                                    std::exception_ptr) {
      send_error(res, 500, status_reason(500));
   });
}
