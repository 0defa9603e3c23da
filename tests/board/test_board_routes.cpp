// Tests of the board's routes, served in this process on a port of 127.0.0.1 with the real store, the real checker and real replay files.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "board/check_worker.h"
#include "board/deadline_server.h"
#include "board/limits.h"
#include "board/replay_id.h"
#include "board/routes.h"
#include "store/store_sqlite.h"

using nlohmann::json;

namespace {

double now_seconds()
{
   struct timespec t;
   clock_gettime(CLOCK_MONOTONIC, &t);
   return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

std::string read_whole(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream bytes;
   bytes << in.rdbuf();
   return bytes.str();
}

class RoutesTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      char dir[] = "/tmp/board-routes-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      dir_ = dir;
      std::string make = std::string(DUNECOIL_BOARD_REPLAYS " " DUNECOIL_TABLE_FIXTURE " ") +
                         dir_ + " 12";
      ASSERT_EQ(system(make.c_str()), 0);
      std::string error;
      store_.reset(store_sqlite_open(dir_ + "/" STORE_SQLITE_FILE, &error));
      ASSERT_TRUE(store_) << error;
      start(4, BOARD_QUEUE_MAX, 1000);
   }
   void TearDown() override
   {
      stop();
      store_.reset();
      std::string command = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(system(command.c_str()), 0);
   }
   void start(int threads, size_t queue, int per_minute)
   {
      check_pool_start(&pool_, { DUNECOIL_BOARD, CHECK_WORKER_ARGUMENT }, threads, queue,
                       BOARD_CHECK_CPU_SECONDS, BOARD_CHECK_WALL_SECONDS);
      rate_limit_init(&rate_, per_minute);
      routes_ = Routes{ store_.get(), &pool_, &rate_, routes_clock };
      server_.reset(new DeadlineServer);
      routes_install(server_.get(), &routes_, threads);
      port_ = server_->bind_to_any_port("127.0.0.1");
      ASSERT_GT(port_, 0);
      listener_ = std::thread([this] { server_->listen_after_bind(); });
      while (!server_->is_running())
         std::this_thread::yield();
      client_.reset(new httplib::Client("127.0.0.1", port_));
      client_->set_read_timeout(120, 0);
   }
   void stop()
   {
      if (!server_)
         return;
      server_->stop();
      listener_.join();
      check_pool_stop(&pool_);
      server_.reset();
   }
   std::string file(const std::string &name) { return read_whole(dir_ + "/" + name); }
   httplib::Result upload(const std::string &bytes)
   {
      return client_->Post("/api/replays", bytes, "application/octet-stream");
   }
   std::string dir_;
   std::unique_ptr<Store> store_;
   CheckPool pool_;
   RateLimit rate_;
   Routes routes_;
   std::unique_ptr<httplib::Server> server_;
   std::thread listener_;
   int port_ = 0;
   std::unique_ptr<httplib::Client> client_;
};

// A proved game is 201 with its place and id, then 200 the second time;
// an altered one and garbage are 422 with the check's reason.
TEST_F(RoutesTest, UploadsAreAnsweredByTheirVerdict)
{
   std::string game = file("game-003.dcreplay");
   auto res = upload(game);
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 201) << res->body;
   json body = json::parse(res->body);
   EXPECT_EQ(body["verdict"], "as recorded");
   EXPECT_EQ(body["id"], replay_id_of(game.data(), game.size()));
   EXPECT_EQ(body["place"], 1);
   EXPECT_EQ(body["of"], 1);
   EXPECT_EQ(body["score"], 1469);
   EXPECT_EQ(body["name"], "player 3");
   EXPECT_EQ(body["pace"], "calm");
   EXPECT_EQ(body["lod"], "high");
   res = upload(game);
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200) << res->body;
   EXPECT_EQ(json::parse(res->body)["place"], 1);
   EXPECT_EQ(store_->count(0, 4), 1);

   struct Case { std::string bytes; const char *verdict; const char *reason; };
   const Case CASES[] = {
      { file("altered-3.dcreplay"), "not as recorded", "the score was" },
      { "hello", "refused", "" },
      { "", "refused", "" },
      { game.substr(0, game.size() - 1), "refused", "" },
   };
   for (const Case &c : CASES) {
      res = upload(c.bytes);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 422) << res->body;
      body = json::parse(res->body);
      EXPECT_EQ(body["verdict"], c.verdict);
      std::string reason = body["reason"];
      EXPECT_FALSE(reason.empty());
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
   }
   EXPECT_EQ(store_->count(0, 4), 1);
}

// The limits of a request, each with its status and a reason.
TEST_F(RoutesTest, RequestsPastTheLimitsAreRefused)
{
   auto res = upload(std::string(BOARD_BODY_MAX_BYTES + 1, 'x'));
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 413);
   EXPECT_FALSE(json::parse(res->body)["error"].get<std::string>().empty());
   httplib::MultipartFormDataItems form = { { "file", "DCRP", "a.dcreplay", "" } };
   res = client_->Post("/api/replays", form);
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 415);
   // A header line within the limit, and one past it.
   httplib::Headers header = { { "X-Long", std::string(BOARD_HEADER_MAX_BYTES - 200, 'a') } };
   res = client_->Get("/healthz", header);
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   header = { { "X-Long", std::string(BOARD_HEADER_MAX_BYTES, 'a') } };
   res = client_->Get("/healthz", header);
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 400);
   EXPECT_FALSE(json::parse(res->body)["error"].get<std::string>().empty());
   res = client_->Get("/healthz");
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   EXPECT_EQ(res->body, "ok\n");
   EXPECT_EQ(store_->count(0, 4), 0);
}

// Seconds from now until the board closes `sock`, reading and dropping
// whatever it answers; -1 past `limit`.
double seconds_until_closed(int sock, double limit)
{
   double start = now_seconds();
   char buffer[512];
   for (;;) {
      double left = limit - (now_seconds() - start);
      struct pollfd fd = { sock, POLLIN, 0 };
      if (left <= 0 || poll(&fd, 1, (int)(left * 1000) + 1) != 1)
         return -1;
      if (read(sock, buffer, sizeof buffer) <= 0)
         return now_seconds() - start;
   }
}

int connect_to(int port)
{
   int sock = socket(AF_INET, SOCK_STREAM, 0);
   struct sockaddr_in address = {};
   address.sin_family = AF_INET;
   address.sin_port = htons((uint16_t)port);
   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   if (sock >= 0 && connect(sock, (struct sockaddr *)&address, sizeof address) != 0) {
      close(sock);
      return -1;
   }
   return sock;
}

// A request left half-sent is dropped after the read timeout; one sent a
// line at a time, each inside the read timeout, after the request's
// deadline; and the board goes on answering.
TEST_F(RoutesTest, SlowAndHalfSentRequestsTimeOut)
{
   int half = connect_to(port_);
   ASSERT_GE(half, 0);
   const char start_of[] = "POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nDCRP";
   ASSERT_EQ(write(half, start_of, sizeof start_of - 1), (ssize_t)(sizeof start_of - 1));
   int slow = connect_to(port_);
   ASSERT_GE(slow, 0);
   double start = now_seconds();
   const char *line = "GET /healthz HTTP/1.1\r\n";
   bool dropped = false;
   while (!dropped && now_seconds() - start < BOARD_REQUEST_SECONDS + 5) {
      dropped = send(slow, line, strlen(line), MSG_NOSIGNAL) < 0;
      line = "X-Drip: 1\r\n";
      struct pollfd fd = { slow, POLLIN, 0 };
      dropped = dropped || poll(&fd, 1, 1000) == 1;
   }
   double slow_took = now_seconds() - start;
   EXPECT_TRUE(dropped);
   EXPECT_GT(slow_took, BOARD_REQUEST_SECONDS - 1.0);
   EXPECT_LT(slow_took, BOARD_REQUEST_SECONDS + 2.0);
   double half_took = seconds_until_closed(half, 1.0);
   EXPECT_GE(half_took, 0.0) << "the half-sent request was still open after " << slow_took << " s";
   close(half);
   close(slow);
   auto res = client_->Get("/healthz");
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   EXPECT_EQ(store_->count(0, 2) + store_->count(1, 2), 0);
}

// Headers without end, each line short, sent as fast as they go: the
// board stops reading at the request's limit of bytes and drops the
// connection, long before the request's deadline.
TEST_F(RoutesTest, EndlessHeadersAreCutAtTheRequestsLimit)
{
   int sock = connect_to(port_);
   ASSERT_GE(sock, 0);
   struct timeval wait = { 1, 0 };
   setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
   std::string lines;
   while (lines.size() < 4096)
      lines += "X-A: b\r\n";
   const size_t far_past = 32u << 20;
   ASSERT_EQ(send(sock, "GET /healthz HTTP/1.1\r\n", 23, MSG_NOSIGNAL), 23);
   double start = now_seconds();
   size_t sent = 0;
   while (sent < far_past && now_seconds() - start < BOARD_REQUEST_SECONDS - 2) {
      ssize_t n = send(sock, lines.data(), lines.size(), MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
         break;
      sent += n > 0 ? (size_t)n : 0;
   }
   EXPECT_LT(sent, far_past) << "the board read on";
   EXPECT_LT(now_seconds() - start, BOARD_REQUEST_SECONDS - 2.0) << "the board held on";
   close(sock);
}

// A request that cannot be parsed ends its connection at once.
TEST_F(RoutesTest, AHalfSentBodyEndsItsConnection)
{
   int half = connect_to(port_);
   ASSERT_GE(half, 0);
   const char start_of[] = "POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nDCRP";
   ASSERT_EQ(write(half, start_of, sizeof start_of - 1), (ssize_t)(sizeof start_of - 1));
   double took = seconds_until_closed(half, BOARD_READ_TIMEOUT_SECONDS + 3);
   EXPECT_GT(took, BOARD_READ_TIMEOUT_SECONDS - 1.0);
   EXPECT_LT(took, BOARD_READ_TIMEOUT_SECONDS + 1.5);
   close(half);
}

TEST_F(RoutesTest, TooManyUploadsFromOneAddressAre429)
{
   stop();
   start(2, BOARD_QUEUE_MAX, 2);
   std::string garbage = "not a replay";
   for (int i = 0; i < 2; i++) {
      auto res = upload(garbage);
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 422);
   }
   auto res = upload(file("game-000.dcreplay"));
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 429);
   EXPECT_TRUE(res->has_header("Retry-After"));
   EXPECT_EQ(store_->count(0, 2), 0);
   // Reading is not limited.
   res = client_->Get("/api/boards/calm/low");
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
}

TEST_F(RoutesTest, AFullQueueIs503WithRetryAfter)
{
   stop();
   start(1, 0, 1000);
   auto res = upload(file("game-000.dcreplay"));
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 503);
   EXPECT_EQ(res->get_header_value("Retry-After"), std::to_string(BOARD_RETRY_AFTER_SECONDS));
   EXPECT_EQ(store_->count(0, 2), 0);
}

// The boards in order and paged, one replay's JSON and its exact bytes,
// and 404 for everything that names nothing.
TEST_F(RoutesTest, TheBoardsAndTheFilesAreServed)
{
   // Games 1 and 11 are the same game (score 207, Normal detail), at
   // paces calm and quick; 6 too, at normal pace.
   const char *NAMES[] = { "game-001.dcreplay", "game-006.dcreplay", "game-002.dcreplay",
                           "game-007.dcreplay" };
   std::string ids[4];
   for (int i = 0; i < 4; i++) {
      std::string bytes = file(NAMES[i]);
      auto res = upload(bytes);
      ASSERT_TRUE(res);
      ASSERT_EQ(res->status, 201) << res->body;
      ids[i] = replay_id_of(bytes.data(), bytes.size());
   }
   auto res = client_->Get("/api/boards/normal/normal");
   ASSERT_TRUE(res);
   ASSERT_EQ(res->status, 200);
   json body = json::parse(res->body);
   EXPECT_EQ(body["count"], 2);
   ASSERT_EQ(body["entries"].size(), 2u);
   EXPECT_EQ(body["entries"][0]["score"], 207);
   EXPECT_EQ(body["entries"][0]["place"], 1);
   EXPECT_EQ(body["entries"][0]["id"], ids[1]);
   EXPECT_EQ(body["entries"][1]["score"], 145);
   EXPECT_EQ(body["entries"][1]["id"], ids[3]);
   res = client_->Get("/api/boards/normal/normal?page=2");
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   EXPECT_EQ(json::parse(res->body)["entries"].size(), 0u);

   res = client_->Get(("/api/replays/" + ids[0]).c_str());
   ASSERT_TRUE(res);
   ASSERT_EQ(res->status, 200);
   body = json::parse(res->body);
   EXPECT_EQ(body["name"], "player 1");
   EXPECT_EQ(body["pace"], "calm");
   EXPECT_EQ(body["place"], 1);
   res = client_->Get(("/replays/" + ids[2] + ".dcreplay").c_str());
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   EXPECT_EQ(res->body, file(NAMES[2]));
   EXPECT_EQ(res->get_header_value("Content-Type"), "application/x-dunecoil-replay");

   struct Case { std::string path; int status; };
   const Case CASES[] = {
      { "/api/boards/fast/normal", 404 },
      { "/api/boards/normal/ultra", 404 },
      { "/api/boards/normal/normal?page=0", 400 },
      { "/api/boards/normal/normal?page=5", 400 },
      { "/api/boards/normal/normal?page=x", 400 },
      { "/api/replays/" + std::string(64, 'f'), 404 },
      { "/api/replays/" + std::string(64, 'G'), 404 },
      { "/api/replays/" + ids[0].substr(1), 404 },
      { "/api/replays/..%2f..%2fetc%2fpasswd", 404 },
      { "/replays/" + std::string(64, '0') + ".dcreplay", 404 },
      { "/replays/" + ids[0], 404 },
      { "/replays/../" STORE_SQLITE_FILE, 404 },
      { "/" STORE_SQLITE_FILE, 404 },
      { "/nothing", 404 },
   };
   for (const Case &c : CASES) {
      res = client_->Get(c.path.c_str());
      ASSERT_TRUE(res) << c.path;
      EXPECT_EQ(res->status, c.status) << c.path;
      EXPECT_FALSE(json::parse(res->body)["error"].get<std::string>().empty()) << c.path;
   }
}

// The page shows a player's name as text, never as markup.
TEST_F(RoutesTest, ThePageEscapesTheNames)
{
   auto res = upload(file("script.dcreplay"));
   ASSERT_TRUE(res);
   ASSERT_EQ(res->status, 201) << res->body;
   res = client_->Get("/");
   ASSERT_TRUE(res);
   ASSERT_EQ(res->status, 200);
   EXPECT_NE(res->body.find("&lt;script&gt;alert(1)"), std::string::npos);
   EXPECT_EQ(res->body.find("<script"), std::string::npos);
   EXPECT_NE(res->body.find("Names are not accounts"), std::string::npos);
   EXPECT_NE(res->body.find("a game's pace is the one its file names"), std::string::npos);
   EXPECT_EQ(res->body.find("http"), std::string::npos) << "the page asks for nothing elsewhere";
   EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

}  // namespace
