// The turning keys: the arrows, and A and D found by what the keys type.
#include <gtest/gtest.h>
#include <allegro.h>

#include "input/turn_keys.h"
#include "world/world.h"

#include "support.h"

namespace {

class TurnKeys : public ::testing::Test {
protected:
   // A US keyboard, as the game assumes until a key says otherwise.
   void SetUp() override
   {
      release_all();
      turn_keys_typed('a', KEY_A);
      turn_keys_typed('d', KEY_D);
   }
   void TearDown() override
   {
      release_all();
      SetUp();
   }
   static void release_all()
   {
      for (int k = 0; k < KEY_MAX; k++)
         key[k] = 0;
   }
   static uint8_t held(int scancode)
   {
      key[scancode] = 1;
      uint8_t keys = turn_keys_read();
      key[scancode] = 0;
      return keys;
   }
};

TEST_F(TurnKeys, ArrowsAndTheLettersOfAUsKeyboard)
{
   const struct { int scancode; uint8_t keys; } CASES[] = {
      { KEY_LEFT,  STEER_LEFT  },
      { KEY_A,     STEER_LEFT  },
      { KEY_RIGHT, STEER_RIGHT },
      { KEY_D,     STEER_RIGHT },
      { KEY_Q,     0           },
      { KEY_UP,    0           },
   };
   EXPECT_EQ(turn_keys_read(), 0);
   for (const auto &c : CASES)
      EXPECT_EQ(held(c.scancode), c.keys) << scancode_to_name(c.scancode);
   key[KEY_LEFT] = 1;
   key[KEY_D] = 1;
   EXPECT_EQ(turn_keys_read(), STEER_LEFT | STEER_RIGHT);
}

// On a French keyboard the key a US one calls Q types "a", and the one it
// calls A types "q"; capitals count the same.
TEST_F(TurnKeys, LettersGoWhereTheKeyboardTypesThem)
{
   turn_keys_typed('A', KEY_Q);
   turn_keys_typed('q', KEY_A);
   EXPECT_EQ(held(KEY_Q), STEER_LEFT);
   EXPECT_EQ(held(KEY_A), 0);
   EXPECT_EQ(held(KEY_D), STEER_RIGHT);
   // The arrows stay where they are whatever the letters do.
   EXPECT_EQ(held(KEY_LEFT), STEER_LEFT);

   // A layout where D sits elsewhere, and a key that types nothing turning.
   turn_keys_typed('d', KEY_E);
   turn_keys_typed('e', KEY_D);
   EXPECT_EQ(held(KEY_E), STEER_RIGHT);
   EXPECT_EQ(held(KEY_D), 0);

   // Back to the US layout: a key that now types another letter no
   // longer turns, even before the new places of A and D are known.
   turn_keys_typed('q', KEY_Q);
   turn_keys_typed('e', KEY_E);
   EXPECT_EQ(held(KEY_Q), 0);
   EXPECT_EQ(held(KEY_E), 0);
   turn_keys_typed('a', KEY_A);
   turn_keys_typed('d', KEY_D);
   EXPECT_EQ(held(KEY_A), STEER_LEFT);
   EXPECT_EQ(held(KEY_Q), 0);
   EXPECT_EQ(held(KEY_E), 0);
}

// A key that has typed nothing yet on this keyboard keeps its US letter;
// a key typing no character (an arrow, F1) teaches nothing.
TEST_F(TurnKeys, KeysWithoutACharacterTeachNothing)
{
   turn_keys_typed(0, KEY_LEFT);
   turn_keys_typed(0, KEY_F1);
   EXPECT_EQ(held(KEY_A), STEER_LEFT);
   EXPECT_EQ(held(KEY_F1), 0);
}

}  // namespace
