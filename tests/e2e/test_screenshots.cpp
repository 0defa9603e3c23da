// F12 when the picture cannot be written: one line at the foot of the frame and on stderr, and play goes on.
#include "game_test.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// Far below a 640x480 picture (900 KB at 24 bits), far above the game's other files.
const rlim_t FILE_SIZE_LIMIT = 128 * 1024;

const char *const FAILURE = "Couldn't save screen.bmp: File too large";

class Screenshots : public GameTest {};

// Under a file size limit, holding F12 in play writes no picture; the frame says why at its
// foot for a few seconds, stderr says it once, and the game plays on.
TEST_F(Screenshots, AFailedWriteIsToldInOneLine)
{
   struct rlimit old_limit;
   ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
   struct rlimit limit = old_limit;
   limit.rlim_cur = FILE_SIZE_LIMIT;
   // The game inherits the limit; the test itself writes nothing so large meanwhile.
   void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
   ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
   start_in_main_menu(WINDOWED_640X480X16);
   setrlimit(RLIMIT_FSIZE, &old_limit);
   signal(SIGXFSZ, old_handler);
   ASSERT_TRUE(running());

   tap("p");
   ASSERT_TRUE(wait_playing());
   park_pointer();
   x_focus(window);
   x_key_down("F12");
   std::this_thread::sleep_for(std::chrono::milliseconds(500));
   x_key_up("F12");
   bool shown = wait_for_picture([](const Picture &p) {
      return text_find(p, FAILURE, 0, p.height - 14, p.width - text_width(FAILURE), p.height - 8,
                       WHITE_ON_BLACK);
   });
   EXPECT_TRUE(shown);
   std::string line = std::string("dunecoil: ") + FAILURE + "\n";
   std::string out = game_output();
   EXPECT_NE(out.find(line), std::string::npos) << out;
   EXPECT_EQ(out.find(line), out.rfind(line)) << "told more than once: " << out;
   EXPECT_FALSE(file_exists("screen.bmp"));
   EXPECT_TRUE(wait_playing());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

}  // namespace
