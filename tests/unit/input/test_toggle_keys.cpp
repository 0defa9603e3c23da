// Toggle keys: each press in the key buffer counts once, a tap too short for key[] too; repeats and keys held from before do not.
#include <allegro.h>
#include <gtest/gtest.h>

#include <vector>

#include "input/key_table.h"
#include "input/toggle_keys.h"

namespace {

// Feeds toggle_keys_take scripted looks at the keyboard and checks how many presses of mute and
// wireframe each look yields. One ToggleKeys goes through the looks of a case in order, so what an
// earlier look left in it decides whether a later scan code is a new press or a repeat. Key states
// are made up here, while the bindings come from the global key_table, which the second test
// changes and puts back.
struct Look {
   std::vector<int> buffer;     // scan codes, in order
   bool m_down, f11_down;       // key[] after them
   int mutes, wireframes;       // presses counted
};

struct ToggleCase {
   const char *what;
   // When true, a key that is down must be seen up at a look before its scan codes count.
   bool held_at_start;
   std::vector<Look> looks;
};

// Where key[] runs ahead of the buffer, M down with an empty buffer counts 0, the KEY_M at the
// next look counts 1, and the one after is a repeat. With two empty looks first, that KEY_M counts
// 0 until M has been up.
const ToggleCase TOGGLE_CASES[] = {
   { "a tap with no time between press and release", false,
     { { { KEY_M }, false, false, 1, 0 } } },
   { "a press seen held, then its repeats, then the release", false,
     { { { KEY_M }, true, false, 1, 0 }, { { KEY_M, KEY_M }, true, false, 0, 0 },
       { {}, false, false, 0, 0 }, { { KEY_M }, false, false, 1, 0 } } },
   { "two taps between two looks", false,
     { { { KEY_M, KEY_F11, KEY_M }, false, false, 2, 1 } } },
   { "M held from the menu: its repeats do nothing until it is let go", true,
     { { { KEY_M }, true, false, 0, 0 }, { { KEY_M }, true, false, 0, 0 },
       { {}, false, false, 0, 0 }, { { KEY_M }, true, false, 1, 0 } } },
   { "a key held from the menu does not hold back another", true,
     { { {}, true, false, 0, 0 }, { { KEY_F11, KEY_M }, true, true, 0, 1 } } },
   { "key[] shows the press before the buffer has it: it counts at the next look", false,
     { { {}, true, false, 0, 0 }, { { KEY_M }, true, false, 1, 0 },
       { { KEY_M }, true, false, 0, 0 } } },
   { "down at two looks with no press read: pressed before the game looked", false,
     { { {}, true, false, 0, 0 }, { {}, true, false, 0, 0 }, { { KEY_M }, true, false, 0, 0 },
       { {}, false, false, 0, 0 }, { { KEY_M }, false, false, 1, 0 } } },
   { "keys of no toggle", false,
     { { { KEY_A, KEY_Q, KEY_F12, 0 }, false, false, 0, 0 } } },
};

TEST(ToggleKeys, EachPressCountsOnceAndHeldKeysWait)
{
   for (const ToggleCase &c : TOGGLE_CASES) {
      SCOPED_TRACE(c.what);
      ToggleKeys toggles;
      toggle_keys_reset(&toggles, c.held_at_start);
      int n = 0;
      for (const Look &look : c.looks) {
         SCOPED_TRACE(n++);
         bool down[ACTION_COUNT] = {};
         down[ACTION_MUTE] = look.m_down;
         down[ACTION_WIREFRAME] = look.f11_down;
         // Left unset, so the call itself has to write the counts read below, zeros included.
         TogglePresses presses;
         toggle_keys_take(&toggles, look.buffer.data(), (int)look.buffer.size(), down, &presses);
         EXPECT_EQ(presses.count[ACTION_MUTE], look.mutes);
         EXPECT_EQ(presses.count[ACTION_WIREFRAME], look.wireframes);
         EXPECT_EQ(presses.count[ACTION_PAUSE], 0);
      }
   }
}

// A key chosen in Controls is the toggle's key from then on; the old one toggles nothing.
TEST(ToggleKeys, FollowTheKeyTable)
{
   KeyTable saved = key_table;
   KeyAction holder;
   ASSERT_EQ(key_table_choose(&key_table, ACTION_MUTE, KEY_N, &holder), KEY_CHOSEN);
   ToggleKeys toggles;
   toggle_keys_reset(&toggles, false);
   bool down[ACTION_COUNT] = {};
   const int buffer[] = { KEY_M, KEY_N };
   TogglePresses presses;
   toggle_keys_take(&toggles, buffer, 2, down, &presses);
   // Restored before the check, since the table is shared with other tests.
   key_table = saved;
   EXPECT_EQ(presses.count[ACTION_MUTE], 1);
}

}  // namespace
