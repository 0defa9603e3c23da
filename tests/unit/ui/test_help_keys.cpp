// The help page and the key buffer: what was typed before the page opened never closes it.
#include <string.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <allegro.h>

#include "ui/help.h"
#include "platform/quit.h"

#include "support.h"

namespace {

enum { SCREEN_WIDE = 640, SCREEN_HIGH = 480 };

// Long enough for a page that closes at once to have closed.
const int OPEN_MS = 300;

// Headless there is no screen: the page is shown on a memory bitmap lent
// as the screen, beside a driver record that only carries its size.
// Without a keyboard driver the library reads its key buffer only through
// a hook, which is asked for a key only when the buffer is empty.
class HelpKeys : public ::testing::Test {
protected:
   GFX_DRIVER sized;
   GFX_DRIVER *old_driver = nullptr;
   BITMAP *old_screen = nullptr;
   static int no_key(void) { return 0; }

   void SetUp() override
   {
      test_set_depth(16);
      memset(&sized, 0, sizeof sized);
      sized.w = SCREEN_WIDE;
      sized.h = SCREEN_HIGH;
      old_driver = gfx_driver;
      old_screen = screen;
      gfx_driver = &sized;
      screen = create_bitmap(SCREEN_WIDE, SCREEN_HIGH);
      ASSERT_NE(screen, nullptr);
      install_keyboard_hooks(nullptr, no_key);
      clear_keybuf();
      close_requested = false;
   }

   void TearDown() override
   {
      destroy_bitmap(screen);
      screen = old_screen;
      gfx_driver = old_driver;
      install_keyboard_hooks(nullptr, nullptr);
      clear_keybuf();
      close_requested = false;
   }

   // Shows the page with `before` in the key buffer (0: nothing), types
   // `typed` (0: nothing) after a tenth of OPEN_MS, and asks the window
   // to close once OPEN_MS have gone by. Returns whether the page was
   // still up then.
   bool open_after(int before, int typed)
   {
      std::atomic<bool> closed{false};
      bool open_then = false;
      if (before)
         simulate_keypress(before << 8);
      std::thread other([&] {
         std::this_thread::sleep_for(std::chrono::milliseconds(OPEN_MS / 10));
         if (typed)
            simulate_keypress(typed << 8);
         std::this_thread::sleep_for(std::chrono::milliseconds(OPEN_MS));
         open_then = !closed;
         close_requested = true;
      });
      help_show();
      closed = true;
      other.join();
      return open_then;
   }
};

// The F1 that opened the page may still wait in the buffer (in play the
// page opens on F1 held, not on F1 read): the page stays up for the next
// key, and what it covered comes back after.
TEST_F(HelpKeys, TheF1ThatOpenedThePageDoesNotCloseIt)
{
   int backdrop = makecol(20, 40, 60);
   clear_to_color(screen, backdrop);
   EXPECT_TRUE(open_after(KEY_F1, 0)) << "closed by the F1 that opened it";
   EXPECT_EQ(getpixel(screen, SCREEN_WIDE / 2, SCREEN_HIGH / 2), backdrop);
}

// Typed while the page is up, F1 or Escape closes it: the keys fed here
// reach the page.
TEST_F(HelpKeys, AnF1OrEscapeTypedOnThePageClosesIt)
{
   EXPECT_FALSE(open_after(0, KEY_F1));
   EXPECT_FALSE(open_after(KEY_F1, KEY_ESC));
}

}  // namespace
