// End-to-end tests of dunecoil-board: the program on a free port of 127.0.0.1 with a private state directory, fed real replay files, altered ones, the fuzz corpus and garbage, killed mid-upload, and read by a real browser.
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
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

#include "board/limits.h"
#include "board/replay_id.h"
#include "store/store_sqlite.h"

using nlohmann::json;

extern char **environ;

namespace {

std::string read_whole(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream bytes;
   bytes << in.rdbuf();
   return bytes.str();
}

// Runs a command through the shell; its standard output, and its exit
// status in *status.
std::string run(const std::string &command, int *status)
{
   std::string out;
   FILE *pipe = popen(command.c_str(), "r");
   char buffer[4096];
   size_t n;
   while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
      out.append(buffer, n);
   int result = pipe ? pclose(pipe) : -1;
   *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
   return out;
}

// The board, started as its own process; its port is the one it prints.
class BoardProcess {
public:
   bool start(const std::string &state, int threads)
   {
      int out[2];
      if (pipe(out) != 0)
         return false;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      std::string threads_text = std::to_string(threads);
      const char *argv[] = { DUNECOIL_BOARD, "--listen", "127.0.0.1:0", "--state", state.c_str(),
                             "--threads", threads_text.c_str(), "--uploads-per-minute", "100000",
                             nullptr };
      int spawned = posix_spawn(&pid_, DUNECOIL_BOARD, &actions, nullptr, (char **)argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      close(out[1]);
      if (spawned != 0) {
         close(out[0]);
         pid_ = -1;
         return false;
      }
      // "dunecoil-board: listening on http://127.0.0.1:PORT/ ..."
      std::string line;
      char c;
      while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
         line += c;
      close(out[0]);
      size_t at = line.find("127.0.0.1:");
      port_ = at == std::string::npos ? 0 : atoi(line.c_str() + at + 10);
      return port_ > 0;
   }
   // Ends it with `signal` and returns how it ended.
   int stop(int signal_number)
   {
      if (pid_ <= 0)
         return -1;
      kill(pid_, signal_number);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return status;
   }
   ~BoardProcess() { stop(SIGKILL); }
   int port() const { return port_; }
   std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
private:
   pid_t pid_ = -1;
   int port_ = 0;
};

class BoardE2eTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      char dir[] = "/tmp/board-e2e-XXXXXX";
      ASSERT_NE(mkdtemp(dir), nullptr);
      dir_ = dir;
      files_ = dir_ + "/files";
      state_ = dir_ + "/state";
      ASSERT_EQ(mkdir(files_.c_str(), 0700), 0);
      std::string make = std::string(DUNECOIL_BOARD_REPLAYS " " DUNECOIL_TABLE_FIXTURE " ") +
                         files_ + " 200";
      ASSERT_EQ(system(make.c_str()), 0);
   }
   void TearDown() override
   {
      board_.stop(SIGKILL);
      std::string command = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(system(command.c_str()), 0);
   }
   void start(int threads = 4)
   {
      ASSERT_TRUE(board_.start(state_, threads));
      client_.reset(new httplib::Client("127.0.0.1", board_.port()));
      client_->set_read_timeout(120, 0);
   }
   std::string game(int i)
   {
      char name[32];
      snprintf(name, sizeof name, "/game-%03d.dcreplay", i);
      return read_whole(files_ + name);
   }
   int upload(const std::string &bytes, std::string *body = nullptr)
   {
      auto res = client_->Post("/api/replays", bytes, "application/octet-stream");
      if (res && body)
         *body = res->body;
      return res ? res->status : -1;
   }
   // The game's own check of a file: its exit status.
   int game_check(const std::string &path)
   {
      int status = 0;
      run(std::string(DUNECOIL_GAME " --check '") + path + "' 2>/dev/null", &status);
      return status;
   }
   std::string dir_, files_, state_;
   BoardProcess board_;
   std::unique_ptr<httplib::Client> client_;
};

TEST(BoardCommandTest, HelpVersionAndMistakes)
{
   int status = 0;
   std::string out = run(DUNECOIL_BOARD " --help", &status);
   EXPECT_EQ(status, 0);
   EXPECT_NE(out.find("--listen HOST:PORT"), std::string::npos) << out;
   EXPECT_NE(out.find("--state DIR"), std::string::npos);
   EXPECT_NE(out.find("--threads N"), std::string::npos);
   out = run(DUNECOIL_BOARD " --version", &status);
   EXPECT_EQ(status, 0);
   EXPECT_EQ(out.rfind("dunecoil-board ", 0), 0u) << out;
   struct Case { const char *arguments; const char *says; };
   const Case CASES[] = {
      { "", "--listen and --state are both needed" },
      { "--listen 127.0.0.1:8080", "--listen and --state are both needed" },
      { "--listen 127.0.0.1 --state x", "cannot be '127.0.0.1'" },
      { "--listen 127.0.0.1:99999 --state x", "cannot be" },
      { "--listen 127.0.0.1:0 --state x --threads 0", "cannot be '0'" },
      { "--listen 127.0.0.1:0 --state", "needs a value" },
      { "--frobnicate", "unknown option" },
   };
   for (const Case &c : CASES) {
      out = run(std::string(DUNECOIL_BOARD " ") + c.arguments + " 2>&1", &status);
      EXPECT_EQ(status, 2) << c.arguments;
      EXPECT_NE(out.find(c.says), std::string::npos) << c.arguments << ": " << out;
      EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
   }
}

// The game's files are ranked; altered copies, the fuzz corpus and
// garbage get what the game's own --check says: 422 whenever it does
// not answer 0.
TEST_F(BoardE2eTest, TheBoardAgreesWithTheGamesOwnCheck)
{
   start();
   std::vector<std::string> paths;
   for (int i = 0; i < 10; i++) {
      char name[32];
      snprintf(name, sizeof name, "/game-%03d.dcreplay", i);
      paths.push_back(files_ + name);
   }
   for (int i = 0; i < 5; i++)
      paths.push_back(files_ + "/altered-" + std::to_string(i) + ".dcreplay");
   DIR *corpus = opendir(DUNECOIL_REPLAY_CORPUS);
   ASSERT_NE(corpus, nullptr);
   while (struct dirent *entry = readdir(corpus))
      if (entry->d_name[0] != '.')
         paths.push_back(std::string(DUNECOIL_REPLAY_CORPUS "/") + entry->d_name);
   closedir(corpus);
   // Garbage: random bytes, a magic word and nothing else, a file cut short.
   std::mt19937 random(35);
   std::string noise;
   for (int i = 0; i < 5000; i++)
      noise += (char)(random() & 255);
   std::ofstream(files_ + "/noise") << noise;
   std::ofstream(files_ + "/magic") << "DCRP";
   std::ofstream(files_ + "/short") << game(3).substr(0, 100);
   for (const char *name : { "/noise", "/magic", "/short" })
      paths.push_back(files_ + name);
   int ranked = 0, refused = 0;
   for (const std::string &path : paths) {
      SCOPED_TRACE(path);
      int checked = game_check(path);
      ASSERT_GE(checked, 0);
      ASSERT_LE(checked, 2);
      std::string body;
      int status = upload(read_whole(path), &body);
      if (checked == 0) {
         EXPECT_TRUE(status == 201 || status == 200) << status << " " << body;
         ranked++;
      } else {
         EXPECT_EQ(status, 422) << body;
         EXPECT_FALSE(json::parse(body)["reason"].get<std::string>().empty()) << body;
         refused++;
      }
   }
   EXPECT_GE(ranked, 10);
   EXPECT_GE(refused, 8);
   // Each file ranked is on its board once, a second upload changing nothing.
   std::string body;
   EXPECT_EQ(upload(game(0), &body), 200) << body;
   std::string bytes = game(0);
   auto res = client_->Get(("/replays/" + replay_id_of(bytes.data(), bytes.size()) + ".dcreplay").c_str());
   ASSERT_TRUE(res);
   EXPECT_EQ(res->body, bytes);
   EXPECT_EQ(upload(std::string(BOARD_BODY_MAX_BYTES + 1, 'D')), 413);
}

// A board killed with SIGKILL while 200 uploads stream in holds, once
// started again on its state, every upload it acknowledged.
TEST_F(BoardE2eTest, AKillLosesNothingAcknowledged)
{
   start(4);
   std::mutex lock;
   std::map<std::string, std::string> acknowledged;   // id -> bytes
   std::atomic<int> next{ 0 };
   std::atomic<int> answered{ 0 };
   std::vector<std::thread> clients;
   for (int c = 0; c < 16; c++) {
      clients.emplace_back([&] {
         httplib::Client client("127.0.0.1", board_.port());
         client.set_read_timeout(120, 0);
         for (int i; (i = next++) < 200;) {
            std::string bytes = game(i);
            auto res = client.Post("/api/replays", bytes, "application/octet-stream");
            if (res && (res->status == 201 || res->status == 200)) {
               std::lock_guard<std::mutex> hold(lock);
               acknowledged[json::parse(res->body)["id"]] = bytes;
               answered++;
            }
         }
      });
   }
   while (answered.load() < 60)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
   int killed = board_.stop(SIGKILL);
   EXPECT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);
   for (std::thread &t : clients)
      t.join();
   size_t acknowledged_count = acknowledged.size();
   EXPECT_GE(acknowledged_count, 60u);
   EXPECT_LT(acknowledged_count, 200u) << "the kill came after every upload";
   start(4);
   for (const auto &kept : acknowledged) {
      auto res = client_->Get(("/replays/" + kept.first + ".dcreplay").c_str());
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, 200) << kept.first;
      EXPECT_EQ(res->body, kept.second) << kept.first;
   }
   // The ones the kill cut off can be sent again.
   std::string body;
   int status = upload(game(199), &body);
   EXPECT_TRUE(status == 201 || status == 200) << body;
   auto res = client_->Get("/api/boards/calm/low");
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   EXPECT_GE(json::parse(res->body)["count"].get<int>(), 1);
   // SIGTERM is an orderly stop.
   int how = board_.stop(SIGTERM);
   EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0) << how;
}

// Chromium, headless, reads the page as a visitor would: the games in
// order, a name of markup shown as its text, and a download link that
// gives the bytes uploaded.
TEST_F(BoardE2eTest, ARealBrowserShowsTheBoard)
{
   // A name longer than any file can carry goes straight into the store:
   // the page must show it as text whatever the store holds.
   {
      std::string error;
      ASSERT_EQ(mkdir(state_.c_str(), 0700), 0);
      std::unique_ptr<Store> store(store_sqlite_open(state_ + "/" STORE_SQLITE_FILE, &error));
      ASSERT_TRUE(store) << error;
      BoardEntry entry;
      entry.id = std::string(64, 'a');
      entry.name = "<script>alert(1)</script>";
      entry.pace = 0;
      entry.lod = 2;
      entry.score = 2;
      entry.length = 6;
      ASSERT_EQ(store->put(entry, "not a file"), STORE_ADDED);
   }
   start();
   // Games 0 (score 1, Low detail), 1 (207) and 2 (145, both Normal
   // detail) at calm pace; the script-named game at Normal pace, High
   // detail.
   std::string script = read_whole(files_ + "/script.dcreplay");
   for (const std::string &bytes : { game(2), game(1), game(0), script })
      ASSERT_EQ(upload(bytes), 201);
   std::string profile = dir_ + "/profile";
   std::string command = std::string("chromium --headless") + (geteuid() == 0 ? " --no-sandbox" : "") +
                         " --disable-gpu --no-first-run --disable-background-networking"
                         " --disable-component-update --disable-sync --user-data-dir='" + profile +
                         "' --dump-dom '" + board_.url() + "/' 2>/dev/null";
   int status = 0;
   std::string dom = run(command, &status);
   ASSERT_EQ(status, 0);
   ASSERT_NE(dom.find("Names are not accounts"), std::string::npos) << dom;
   // The browser built no script element: each name is a text node.
   EXPECT_EQ(dom.find("<script"), std::string::npos);
   EXPECT_NE(dom.find("<td>&lt;script&gt;alert(1)&lt;/script&gt;</td>"), std::string::npos);
   EXPECT_NE(dom.find("<td>&lt;script&gt;alert(1)</td>"), std::string::npos);
   // Calm pace, Normal detail: 207 before 145, in places 1 and 2.
   size_t table = dom.find("id=\"board-calm-normal\"");
   ASSERT_NE(table, std::string::npos);
   size_t first = dom.find("player 1", table), second = dom.find("player 2", table);
   ASSERT_NE(first, std::string::npos);
   ASSERT_NE(second, std::string::npos);
   EXPECT_LT(first, second);
   EXPECT_LT(second, dom.find("</table>", table));
   // Calm, Low: game 0 (score 1) below the stored name (score 2).
   table = dom.find("id=\"board-calm-low\"");
   ASSERT_NE(table, std::string::npos);
   EXPECT_LT(dom.find("&lt;script&gt;alert(1)&lt;/script&gt;", table), dom.find("player 0", table));
   // Normal pace, High detail holds the script-named game alone; its link.
   table = dom.find("id=\"board-normal-high\"");
   ASSERT_NE(table, std::string::npos);
   size_t href = dom.find("href=\"", table);
   ASSERT_NE(href, std::string::npos);
   std::string link = dom.substr(href + 6, dom.find('"', href + 6) - href - 6);
   EXPECT_EQ(link, "/replays/" + replay_id_of(script.data(), script.size()) + ".dcreplay");
   auto res = client_->Get(link.c_str());
   ASSERT_TRUE(res);
   EXPECT_EQ(res->status, 200);
   EXPECT_EQ(res->body, script);
}

}  // namespace
