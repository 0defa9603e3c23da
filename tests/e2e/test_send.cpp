// Sending a best game to the board: S in the table against a real board and against servers that fail, and --send's statuses.
#include "game_test.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cpu_time.h"
#include "replay/replay_file.h"
#include "history/table.h"
#include "history/table_format.h"

extern char **environ;

namespace {

const char *const SCORES = "dunecoil.scores";
const char *const FRAMES_LOG = "frames.log";
// The table screen's status line, under the hints.
enum { STATUS_LINE_Y = 308 };
// The longest a frame may wait while a send is on its way.
const long FRAME_GAP_MOST_US = 100 * 1000;

std::string file_bytes(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream bytes;
   bytes << in.rdbuf();
   return bytes.str();
}

// The games of a table saved by an earlier build: Normal pace, two of them at Normal detail.
Table fixture_table()
{
   std::string bytes = file_bytes(DUNECOIL_DATA_DIR "/../tests/data/table_v1.scores");
   Table table;
   EXPECT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   return table;
}

// A port of 127.0.0.1 that nothing listens on: bound, then let go.
int closed_port()
{
   int fd = socket(AF_INET, SOCK_STREAM, 0);
   sockaddr_in address = {};
   address.sin_family = AF_INET;
   address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
   bind(fd, (sockaddr *)&address, sizeof address);
   socklen_t size = sizeof address;
   getsockname(fd, (sockaddr *)&address, &size);
   close(fd);
   return ntohs(address.sin_port);
}

// A server on 127.0.0.1 that is no board: it answers each request with
// `answer` (streamed `repeat` times, then the connection closed), or,
// with an empty answer, takes the request and never answers.
class FakeServer {
public:
   FakeServer(const std::string &answer, int repeat) : answer_(answer), repeat_(repeat)
   {
      listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(listen_fd_, (sockaddr *)&address, sizeof address);
      listen(listen_fd_, 4);
      socklen_t size = sizeof address;
      getsockname(listen_fd_, (sockaddr *)&address, &size);
      port_ = ntohs(address.sin_port);
      thread_ = std::thread([this] { serve(); });
   }
   ~FakeServer()
   {
      stop_ = true;
      shutdown(listen_fd_, SHUT_RDWR);
      thread_.join();
      close(listen_fd_);
   }
   std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
   void serve()
   {
      while (!stop_) {
         int fd = accept(listen_fd_, nullptr, nullptr);
         if (fd < 0)
            return;
         char request[8192];
         ssize_t got = read(fd, request, sizeof request);
         (void)got;
         for (int i = 0; !answer_.empty() && i < repeat_; i++)
            if (write(fd, answer_.data(), answer_.size()) < 0)
               break;
         // The silent server holds the connection until the test ends.
         while (answer_.empty() && !stop_)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
         close(fd);
      }
   }
   std::string answer_;
   int repeat_;
   int listen_fd_ = -1;
   int port_ = 0;
   std::atomic<bool> stop_{ false };
   std::thread thread_;
};

// The board itself, on a free port of 127.0.0.1 with a state of its own.
class BoardProcess {
public:
   bool start(const std::string &state)
   {
      int out[2];
      if (pipe(out) != 0)
         return false;
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, out[1], 1);
      posix_spawn_file_actions_addclose(&actions, out[0]);
      const char *argv[] = { DUNECOIL_BOARD, "--listen", "127.0.0.1:0", "--state", state.c_str(),
                             "--threads", "2", nullptr };
      int spawned = posix_spawn(&pid_, DUNECOIL_BOARD, &actions, nullptr, (char **)argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      close(out[1]);
      if (spawned != 0) {
         close(out[0]);
         pid_ = -1;
         return false;
      }
      std::string line;
      char c;
      while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
         line += c;
      close(out[0]);
      size_t at = line.find("127.0.0.1:");
      port_ = at == std::string::npos ? 0 : atoi(line.c_str() + at + 10);
      return port_ > 0;
   }
   ~BoardProcess()
   {
      if (pid_ > 0) {
         kill(pid_, SIGKILL);
         waitpid(pid_, nullptr, 0);
      }
   }
   std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
   pid_t pid_ = -1;
   int port_ = 0;
};

bool status_line(const Picture &p, const std::string &text, const TextStyle &style)
{
   return text_at(p, text, p.width / 2 - text_width(text) / 2, STATUS_LINE_Y, style);
}

class Send : public GameTest {
protected:
   void set_address(const std::string &url)
   {
      write_file("dunecoil.cfg", "[board]\naddress = " + url + "\n");
   }

   // The fixture's table in the scores file, and the game in its table
   // screen at Normal pace and detail, its frames noted.
   void open_table()
   {
      std::string bytes = file_bytes(DUNECOIL_DATA_DIR "/../tests/data/table_v1.scores");
      write_file(SCORES, bytes);
      write_settings(WINDOWED_640X480X16);
      start_with_env({ "LD_PRELOAD=" DUNECOIL_FRAME_CLOCK,
                       "DUNECOIL_E2E_FRAMES=" + path(FRAMES_LOG) });
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
      tap("b");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) {
         return text_at(p, "The ten best at a Normal pace, with Normal detail",
                        p.width / 2 - text_width("The ten best at a Normal pace, with Normal detail") / 2,
                        40, WHITE_ON_BLACK);
      }));
   }

   // The frames' moments noted since `from_us` (monotonic microseconds).
   std::vector<long long> frames_since(long long from_us) const
   {
      std::vector<long long> moments;
      std::istringstream lines(read_file(FRAMES_LOG));
      long long us;
      while (lines >> us)
         if (us >= from_us)
            moments.push_back(us);
      return moments;
   }

   // Presses S and waits for the status line to show `answer`. Returns
   // how long it took in seconds, or -1; the longest gap between frames
   // while it waited lands in *gap_us.
   double send_and_wait(const std::string &answer, const TextStyle &style, int timeout_ms,
                        long long *gap_us)
   {
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long start_us = (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
      auto start = std::chrono::steady_clock::now();
      tap("s");
      sending_seen_ = false;
      bool shown = wait_for_picture([&](const Picture &p) {
         sending_seen_ = sending_seen_ || status_line(p, "Sending...", WHITE_ON_BLACK);
         return status_line(p, answer, style);
      }, timeout_ms);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      clock_gettime(CLOCK_MONOTONIC, &now);
      long long end_us = (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
      // From the first frame after the key, which shows "Sending...", to
      // the one that shows the answer: the table is drawn again only for a
      // key after that, and none comes.
      std::vector<long long> moments = frames_since(start_us);
      if (moments.empty())
         moments.push_back(end_us);
      long long gap = 0, last = moments.front();
      for (long long moment : moments) {
         gap = std::max(gap, moment - last);
         last = moment;
      }
      *gap_us = gap;
      return shown ? seconds : -1;
   }

   // Whether the last send_and_wait saw "Sending..." before the answer.
   bool sending_seen_ = false;

   void quit_from_table()
   {
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      EXPECT_EQ(wait_exit(), 0);
   }

   // Runs dunecoil --send on the file; its exit status.
   int headless_send(const std::string &file)
   {
      set_arguments({ "--send", file });
      start_without_display();
      return wait_exit();
   }

   void write_replay(const std::string &name, const Recording &game)
   {
      std::vector<unsigned char> bytes;
      replay_file_encode(&game, "test", &bytes);
      write_file(name, std::string(bytes.begin(), bytes.end()));
   }
};

// The status line of a failure, red on black.
bool pixel_status_red(uint32_t rgb)
{
   // The 16-bit colour of (255, 80, 80) comes back a little off.
   int r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
   return r > 215 && g > 60 && g < 100 && b > 60 && b < 100;
}
const TextStyle STATUS_RED = { pixel_status_red, pixel_black, 0, 7 };

// S sends the chosen game to a real board: its place shows, the row is
// marked sent, and the mark stays in the scores file; again, the board
// says it has it already.
TEST_F(Send, TheChosenGameShowsItsPlaceOnARealBoard)
{
   BoardProcess board;
   ASSERT_TRUE(board.start(path("board-state")));
   set_address(board.url());
   ASSERT_NO_FATAL_FAILURE(open_table());
   long long gap_us;
   double seconds = send_and_wait("Proved: 1st of 1 on the board, Normal pace, Normal detail",
                                  WHITE_ON_BLACK, STATE_TIMEOUT_MS, &gap_us);
   EXPECT_GE(seconds, 0);
   EXPECT_TRUE(text_find(capture(), "  sent", 0, 85, 640 - text_width("  sent"), 86, YELLOW_ON_BLACK));
   printf("send to a real board: answered in %.3f s, longest frame gap %.1f ms\n", seconds,
          gap_us / 1000.0);
   EXPECT_GE(send_and_wait("Already on the board", WHITE_ON_BLACK, STATE_TIMEOUT_MS, &gap_us), 0);
   ASSERT_NO_FATAL_FAILURE(quit_from_table());
   std::string saved = read_file(SCORES);
   Table table;
   ASSERT_TRUE(table_format_decode((const unsigned char *)saved.data(), saved.size(), &table));
   int sent = 0;
   for (const Recording &game : table.entries)
      sent += game.sent ? 1 : 0;
   EXPECT_EQ(sent, 1);
}

// With no address set, one line says how to set one, and nothing is sent.
TEST_F(Send, NoAddressSaysHowToSetOne)
{
   ASSERT_NO_FATAL_FAILURE(open_table());
   long long gap_us;
   EXPECT_GE(send_and_wait("No board is set: type its address (http://host:port) under Options, Board.",
                           STATUS_RED, STATE_TIMEOUT_MS, &gap_us), 0);
   ASSERT_NO_FATAL_FAILURE(quit_from_table());
}

// A closed port answers at once; a server that takes the request and
// never answers is given up after 10 s. Either way the frames go on,
// none later than 100 ms after the one before.
TEST_F(Send, ABoardOutOfReachIsToldWithTheFramesStillDrawn)
{
   struct Case {
      std::string url;
      std::string answer;
      double most_s;
      double least_s;
   };
   FakeServer silent("", 0);
   const Case CASES[] = {
      { "http://127.0.0.1:" + std::to_string(closed_port()),
        "The board could not be reached: the connection was refused", 2.0, 0.0 },
      { silent.url(), "The board could not be reached: it did not answer within 10 s", 12.5, 9.5 },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.url);
      set_address(c.url);
      ASSERT_NO_FATAL_FAILURE(open_table());
      pid_t game = pid();
      double cpu_before = cpu_time_of(game);
      long long gap_us;
      double seconds = send_and_wait(c.answer, STATUS_RED, 15000, &gap_us);
      double cpu = cpu_time_of(game) - cpu_before;
      printf("%s: answered in %.3f s, longest frame gap %.1f ms, processor %.3f s\n",
             c.answer.c_str(), seconds, gap_us / 1000.0, cpu);
      EXPECT_GE(seconds, c.least_s);
      EXPECT_LE(seconds, c.most_s);
      EXPECT_LE(gap_us, FRAME_GAP_MOST_US);
      if (c.least_s > 0) {
         EXPECT_TRUE(sending_seen_);
      }
      ASSERT_NO_FATAL_FAILURE(quit_from_table());
   }
}

// --send: 0 for a game ranked (now or before), 1 for one the board
// refuses, 2 for no address, a file that is no replay, a closed port, a
// server that answers garbage or a huge body.
TEST_F(Send, TheHeadlessSendsStatuses)
{
   BoardProcess board;
   ASSERT_TRUE(board.start(path("board-state")));
   Table table = fixture_table();
   ASSERT_GE(table.entries.size(), 4u);
   write_replay("good.dcreplay", table.entries[1]);
   // The pick before the longest wait moved to the moon's other side:
   // still a replay file, but not the game it says.
   Recording wrong = table.entries[3];
   size_t longest = 0;
   for (size_t i = 0; i + 1 < wrong.picks.size(); i++)
      if (wrong.picks[i + 1].step - wrong.picks[i].step >
          wrong.picks[longest + 1].step - wrong.picks[longest].step)
         longest = i;
   wrong.picks[longest].result.face = (wrong.picks[longest].result.face + 2560) % 5120;
   write_replay("wrong.dcreplay", wrong);
   write_file("bad.dcreplay", "no replay at all");

   EXPECT_EQ(headless_send("good.dcreplay"), 2);
   EXPECT_NE(game_output().find("no board is set"), std::string::npos);

   set_address(board.url());
   EXPECT_EQ(headless_send("good.dcreplay"), 0);
   EXPECT_NE(game_output().find("Proved: 1st of 1 on the board"), std::string::npos) << game_output();
   EXPECT_EQ(headless_send("good.dcreplay"), 0);
   EXPECT_NE(game_output().find("Already on the board"), std::string::npos);
   EXPECT_EQ(headless_send("wrong.dcreplay"), 1);
   EXPECT_NE(game_output().find("Refused by the board: "), std::string::npos);
   EXPECT_EQ(headless_send("bad.dcreplay"), 2);
   EXPECT_NE(game_output().find("cannot send bad.dcreplay: it is not a replay file"), std::string::npos);

   FakeServer garbage("HTTP/1.1 201 Created\r\nContent-Length: 9\r\nConnection: close\r\n\r\n{garbage}", 1);
   std::string huge_head = "HTTP/1.1 201 Created\r\nConnection: close\r\n\r\n";
   FakeServer huge(huge_head + std::string(64 * 1024, ' '), 64);
   const struct { std::string url; const char *said; } FAILING[] = {
      { "http://127.0.0.1:" + std::to_string(closed_port()), "the connection was refused" },
      { garbage.url(), "its answer could not be read" },
      { huge.url(), "its answer was larger than any board's" },
      { "ftp://127.0.0.1:21", "only http:// and https:// addresses are sent to" },
   };
   for (const auto &failing : FAILING) {
      SCOPED_TRACE(failing.url);
      set_address(failing.url);
      auto start = std::chrono::steady_clock::now();
      EXPECT_EQ(headless_send("good.dcreplay"), 2);
      EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
      EXPECT_NE(game_output().find(failing.said), std::string::npos) << game_output();
   }
}

// Types text as the keyboard would: ':' is Shift and ';' on the test's layout.
void type_text(GameTest *test, const std::string &text,
               const std::function<void(const char *)> &tap)
{
   (void)test;
   for (char c : text) {
      std::string keysym(1, c);
      if (c == '/')
         keysym = "slash";
      if (c == '.')
         keysym = "period";
      if (c == ':') {
         x_key_down("Shift_L");
         tap("semicolon");
         x_key_up("Shift_L");
         continue;
      }
      tap(keysym.c_str());
   }
}

// Options, Board: an address of another scheme is refused with its reason
// under the line and not kept; an http one is kept, shown on the button,
// and written under [board] in dunecoil.cfg.
TEST_F(Send, TheBoardOptionTakesAnHttpAddressOnly)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   auto press = [this](const char *keysym) { tap(keysym); };
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   Rect board = menu_button(640, 480, OPTION_BUTTONS, OPTION_BOARD_BUTTON);
   EXPECT_TRUE(button_shows(capture(), board, "Board: none"));
   tap("r");
   const std::string refusal = "only http:// and https:// addresses are sent to";
   type_text(this, "ftp://x", press);
   tap("Return");
   EXPECT_TRUE(wait_for_picture([&](const Picture &p) {
      return text_at(p, refusal, p.width / 2 - text_width(refusal) / 2, 480 - 36 + 12, STATUS_RED);
   }));
   tap("Escape");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return button_shows(p, board, "Board: none"); }));
   tap("r");
   for (int i = 0; i < 7; i++)
      tap("BackSpace");
   type_text(this, "http://127.0.0.1:9", press);
   tap("Return");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return button_shows(p, board, "Board: 127.0.0.1:9");
   }));
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   std::string config = read_file("dunecoil.cfg");
   EXPECT_NE(config.find("[board]\naddress = http://127.0.0.1:9\n"), std::string::npos) << config;
}

#ifdef DUNECOIL_SHIPPED_EXE
// What a send costs the game as it ships (Release, no sanitizers): the
// processor time of a headless send to a real board, and of the table
// screen while a send to a server that never answers waits its 10 s,
// beside the same screen left alone as long; the frames' longest gap.
TEST_F(Send, AShippedSendCostsLittleProcessorTime)
{
   BoardProcess board;
   ASSERT_TRUE(board.start(path("board-state")));
   set_address(board.url());
   Table table = fixture_table();
   write_replay("good.dcreplay", table.entries[4]);
   set_arguments({ "--send", "good.dcreplay" });
   rusage before, after;
   getrusage(RUSAGE_CHILDREN, &before);
   start_program(DUNECOIL_SHIPPED_EXE, { "DISPLAY=" });
   ASSERT_EQ(wait_exit(), 0);
   getrusage(RUSAGE_CHILDREN, &after);
   auto seconds = [](const timeval &t) { return (double)t.tv_sec + t.tv_usec / 1e6; };
   double headless = seconds(after.ru_utime) - seconds(before.ru_utime) +
                     seconds(after.ru_stime) - seconds(before.ru_stime);
   set_arguments({});

   FakeServer silent("", 0);
   set_address(silent.url());
   write_file(SCORES, file_bytes(DUNECOIL_DATA_DIR "/../tests/data/table_v1.scores"));
   write_settings(WINDOWED_640X480X16);
   start_program(DUNECOIL_SHIPPED_EXE, { "LD_PRELOAD=" DUNECOIL_FRAME_CLOCK,
                                          "DUNECOIL_E2E_FRAMES=" + path(FRAMES_LOG) });
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("b");
   std::this_thread::sleep_for(std::chrono::seconds(1));
   double idle_start = cpu_time_of(pid());
   std::this_thread::sleep_for(std::chrono::seconds(10));
   double idle = cpu_time_of(pid()) - idle_start;
   double waiting_start = cpu_time_of(pid());
   long long gap_us;
   double answered = send_and_wait("The board could not be reached: it did not answer within 10 s",
                                   STATUS_RED, 15000, &gap_us);
   double waiting = cpu_time_of(pid()) - waiting_start;
   printf("shipped: headless --send %.3f s of processor; the table alone %.3f s in 10 s, "
          "waiting on a send %.3f s in %.1f s; longest frame gap %.1f ms\n",
          headless, idle, waiting, answered, gap_us / 1000.0);
   EXPECT_LT(headless, 0.5);
   EXPECT_LE(gap_us, FRAME_GAP_MOST_US);
   // 25 frames a second of a still table, and a thread asleep on a
   // socket: little beside what the same screen costs left alone (whose
   // loop looks at the keys every 10 ms).
   EXPECT_LT(waiting - idle * answered / 10.0, 0.3);
   ASSERT_NO_FATAL_FAILURE(quit_from_table());
}
#endif

#ifdef DUNECOIL_STAGE_DIR
// Through the installed launcher, from another directory: the file named
// there is sent, with the address of the player's own dunecoil.cfg, and
// the board's answer and status come back as the program gave them.
TEST_F(Send, TheLauncherHandsTheSendThrough)
{
   BoardProcess board;
   ASSERT_TRUE(board.start(path("board-state")));
   Table table = fixture_table();
   write_replay("good.dcreplay", table.entries[2]);
   std::string game_dir = path("home/.local/share/dunecoil");
   ASSERT_EQ(system(("mkdir -p -m 700 '" + game_dir + "'").c_str()), 0);
   std::ofstream(game_dir + "/dunecoil.cfg") << "[board]\naddress = " << board.url() << "\n";
   set_arguments({ "--send", "good.dcreplay" });
   start_program(DUNECOIL_STAGE_DIR "/usr/games/dunecoil",
                 { "HOME=" + path("home"), "XDG_DATA_HOME=", "DISPLAY=" });
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_NE(game_output().find("Proved: 1st of 1 on the board"), std::string::npos)
      << game_output();
   set_arguments({ "--send=good.dcreplay" });
   start_program(DUNECOIL_STAGE_DIR "/usr/games/dunecoil",
                 { "HOME=" + path("home"), "XDG_DATA_HOME=", "DISPLAY=" });
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_NE(game_output().find("Already on the board"), std::string::npos) << game_output();
}
#endif

}  // namespace
