// The key table: choosing keys and the refusals, the defaults, and the section of dunecoil.cfg with crafted lines.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "settings/config.h"
#include "input/key_table.h"
#include "input/turn_keys.h"
#include "world/world.h"
#include "support.h"

extern "C" char *_keyboard_common_names[];

namespace {

// An action's keys by the library's own names (no keyboard is installed here: the file uses
// them too).
std::string named(const KeyTable &table, KeyAction action)
{
   std::string text;
   for (int k : table.keys[action])
      if (k != 0)
         text += (text.empty() ? "" : ", ") + std::string(_keyboard_common_names[k]);
   return text;
}

TEST(KeyTable, DefaultsAreTodaysKeys)
{
   KeyTable t;
   key_table_defaults(&t);
   const struct { KeyAction action; const char *shown; } CASES[] = {
      { ACTION_TURN_LEFT,   "Left or A"  },
      { ACTION_TURN_RIGHT,  "Right or D" },
      { ACTION_PAUSE,       "P or Pause" },
      { ACTION_MUTE,        "M"          },
      { ACTION_WIREFRAME,   "F11"        },
      { ACTION_SCREENSHOT,  "F12"        },
      { ACTION_HELP,        "F1"         },
      { ACTION_FULL_SCREEN, "Alt+Enter"  },
   };
   for (const auto &c : CASES) {
      char shown[64];
      key_table_describe(&t, c.action, shown, sizeof shown);
      EXPECT_STREQ(shown, c.shown) << key_action_label(c.action);
   }
}

// Each choice in turn on a table of defaults: what it answers and what the action then has.
TEST(KeyTable, AChosenKeyIsTheActionsOrItIsRefusedWithTheHolder)
{
   const struct {
      KeyAction action;
      int scancode;
      KeyChoice answer;
      KeyAction holder;     // for KEY_TAKEN
      const char *after;    // the action's keys after the choice
   } CASES[] = {
      { ACTION_TURN_LEFT,   KEY_J,      KEY_CHOSEN,   ACTION_COUNT,      "J"         },
      { ACTION_TURN_LEFT,   KEY_A,      KEY_CHOSEN,   ACTION_COUNT,      "A"         },
      { ACTION_TURN_LEFT,   KEY_D,      KEY_TAKEN,    ACTION_TURN_RIGHT, "LEFT, A"   },
      { ACTION_MUTE,        KEY_PAUSE,  KEY_TAKEN,    ACTION_PAUSE,      "M"         },
      { ACTION_PAUSE,       KEY_F12,    KEY_TAKEN,    ACTION_SCREENSHOT, "P, PAUSE"  },
      { ACTION_MUTE,        KEY_ESC,    KEY_RESERVED, ACTION_COUNT,      "M"         },
      { ACTION_MUTE,        KEY_F1,     KEY_RESERVED, ACTION_COUNT,      "M"         },
      { ACTION_MUTE,        KEY_LSHIFT, KEY_RESERVED, ACTION_COUNT,      "M"         },
      { ACTION_MUTE,        KEY_ALT,    KEY_RESERVED, ACTION_COUNT,      "M"         },
      { ACTION_HELP,        KEY_H,      KEY_FIXED,    ACTION_COUNT,      "F1"        },
      { ACTION_FULL_SCREEN, KEY_F10,    KEY_CHOSEN,   ACTION_COUNT,      "F10"       },
      { ACTION_SCREENSHOT,  KEY_ENTER,  KEY_TAKEN,    ACTION_FULL_SCREEN, "F12"      },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(std::string(key_action_label(c.action)) + " " + _keyboard_common_names[c.scancode]);
      KeyTable t;
      key_table_defaults(&t);
      KeyTable before = t;
      KeyAction holder = ACTION_COUNT;
      EXPECT_EQ(key_table_choose(&t, c.action, c.scancode, &holder), c.answer);
      if (c.answer == KEY_TAKEN) {
         EXPECT_EQ(holder, c.holder);
      }
      EXPECT_EQ(named(t, c.action), c.after);
      // No other action changes.
      for (int a = 0; a < ACTION_COUNT; a++) {
         if (a != c.action) {
            EXPECT_EQ(named(t, (KeyAction)a), named(before, (KeyAction)a));
         }
      }
   }
}

TEST(KeyTable, DefaultsPutEveryKeyBack)
{
   KeyTable t, defaults;
   key_table_defaults(&t);
   key_table_defaults(&defaults);
   KeyAction holder;
   ASSERT_EQ(key_table_choose(&t, ACTION_TURN_LEFT, KEY_J, &holder), KEY_CHOSEN);
   ASSERT_EQ(key_table_choose(&t, ACTION_MUTE, KEY_A, &holder), KEY_CHOSEN);
   key_table_defaults(&t);
   for (int a = 0; a < ACTION_COUNT; a++)
      EXPECT_EQ(named(t, (KeyAction)a), named(defaults, (KeyAction)a));
}

class KeyTableFile : public ::testing::Test {
protected:
   ScratchDir dir{false};

   void write(const std::string &text) const
   {
      dir.write_file(CONFIG_FILE, text.data(), text.size());
   }
};

TEST_F(KeyTableFile, ChosenKeysComeBackAfterASave)
{
   config_load();
   KeyTable t;
   key_table_load(&t);
   KeyAction holder;
   ASSERT_EQ(key_table_choose(&t, ACTION_TURN_LEFT, KEY_J, &holder), KEY_CHOSEN);
   ASSERT_EQ(key_table_choose(&t, ACTION_PAUSE, KEY_SPACE, &holder), KEY_CHOSEN);
   ASSERT_EQ(key_table_choose(&t, ACTION_FULL_SCREEN, KEY_F10, &holder), KEY_CHOSEN);
   key_table_store(&t);
   ASSERT_EQ(config_save(), 0);
   config_load();
   EXPECT_STREQ(config_get_string(KEY_TABLE_SECTION, "turn_left", ""), "J");
   EXPECT_STREQ(config_get_string(KEY_TABLE_SECTION, "full_screen", ""), "F10");
   // Keys left as they were, and help's fixed key, take no line.
   EXPECT_STREQ(config_get_string(KEY_TABLE_SECTION, "turn_right", "none"), "none");
   EXPECT_STREQ(config_get_string(KEY_TABLE_SECTION, "help", "none"), "none");
   KeyTable back;
   key_table_load(&back);
   for (int a = 0; a < ACTION_COUNT; a++)
      EXPECT_EQ(named(back, (KeyAction)a), named(t, (KeyAction)a)) << key_action_label((KeyAction)a);
}

// Crafted sections: what each action ends with. Anything wrong gives that action its defaults,
// and the rest keep the player's keys.
TEST_F(KeyTableFile, CraftedSectionsGiveTheDefaultsForWhatTheyGetWrong)
{
   const struct {
      const char *what;
      std::string section;
      const char *left, *right, *pause, *mute;
   } CASES[] = {
      { "plain choices", "turn_left = J\nturn_right = L\nmute = N\n", "J", "L", "P, PAUSE", "N" },
      { "names in any spacing", "turn_left=  J ,K  \n", "J, K", "RIGHT, D", "P, PAUSE", "M" },
      { "a name of no key", "turn_left = JAY\nmute = N\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "N" },
      { "a raw number", "turn_left = 10\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "empty", "turn_left =\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "three keys", "turn_left = J, K, L\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "the same key twice", "turn_left = J, J\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "every action on one key",
        "turn_left = J\nturn_right = J\npause = J\nmute = J\nwireframe = J\nscreenshot = J\nfull_screen = J\n",
        "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "a key of another action's default", "mute = A\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "a swap, then a clash with a default", "turn_left = D\nturn_right = A\n",
        "D", "A", "P, PAUSE", "M" },
      { "Escape", "pause = ESC\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "F1", "mute = F1\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "help moved", "help = H\nmute = H\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "H" },
      { "a modifier", "mute = LSHIFT\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "a control character", "mute = N\x01\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "a very long line", "mute = " + std::string(5000, 'N') + "\n", "LEFT, A", "RIGHT, D", "P, PAUSE", "M" },
      { "names in lower case", "mute = n\npause = space\n", "LEFT, A", "RIGHT, D", "SPACE", "N" },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.what);
      write("[dunecoil]\nmute = 0\n[" KEY_TABLE_SECTION "]\n" + c.section);
      config_load();
      KeyTable t;
      key_table_load(&t);
      EXPECT_EQ(named(t, ACTION_TURN_LEFT), c.left);
      EXPECT_EQ(named(t, ACTION_TURN_RIGHT), c.right);
      EXPECT_EQ(named(t, ACTION_PAUSE), c.pause);
      EXPECT_EQ(named(t, ACTION_MUTE), c.mute);
      EXPECT_EQ(named(t, ACTION_HELP), "F1");
      // No key has two actions, whatever the file said.
      for (int a = 0; a < ACTION_COUNT; a++)
         for (int k : t.keys[a])
            for (int b = 0; b < ACTION_COUNT && k; b++) {
               if (b != a) {
                  EXPECT_FALSE(key_table_is(&t, (KeyAction)b, k)) << _keyboard_common_names[k];
               }
            }
      // The next save leaves every line the file had as the player wrote it, read or not: the
      // player changed no action.
      std::string lines[ACTION_COUNT];
      bool had[ACTION_COUNT];
      for (int a = 0; a < ACTION_COUNT; a++) {
         const char *line = config_get_string(KEY_TABLE_SECTION, key_action_id((KeyAction)a), NULL);
         had[a] = line != NULL;
         lines[a] = line ? line : "";
      }
      key_table_store(&t);
      ASSERT_EQ(config_save(), 0);
      config_load();
      for (int a = 0; a < ACTION_COUNT; a++) {
         const char *line = config_get_string(KEY_TABLE_SECTION, key_action_id((KeyAction)a), NULL);
         EXPECT_EQ(line != NULL, had[a]) << key_action_id((KeyAction)a);
         EXPECT_EQ(line ? std::string(line) : "", lines[a]) << key_action_id((KeyAction)a);
      }
      KeyTable again;
      key_table_load(&again);
      for (int a = 0; a < ACTION_COUNT; a++)
         EXPECT_EQ(named(again, (KeyAction)a), named(t, (KeyAction)a));
   }
}

// Lines the game cannot read stay as the player wrote them through any number of runs, until the
// player changes that very action; the others' lines are kept with it.
TEST_F(KeyTableFile, LinesTheGameCannotReadStayUntilThatActionIsChanged)
{
   const std::string section = "[" KEY_TABLE_SECTION "]\r\nturn_right = j, k, l\r\npause = ESC\r\nmute = N\r\n";
   write("[dunecoil]\r\nmute = 0\r\n" + section);
   for (int run = 0; run < 2; run++) {
      config_load();
      KeyTable t;
      key_table_load(&t);
      EXPECT_EQ(named(t, ACTION_TURN_RIGHT), "RIGHT, D");
      EXPECT_EQ(named(t, ACTION_PAUSE), "P, PAUSE");
      key_table_store(&t);
      ASSERT_EQ(config_save(), 0);
      EXPECT_EQ(dir.read_file(CONFIG_FILE), "[dunecoil]\r\nmute = 0\r\n" + section);
   }
   // Pause changed in Controls: its line names the new key, the line of turning right stays.
   config_load();
   KeyTable t;
   key_table_load(&t);
   KeyAction holder;
   ASSERT_EQ(key_table_choose(&t, ACTION_PAUSE, KEY_SPACE, &holder), KEY_CHOSEN);
   key_table_store(&t);
   ASSERT_EQ(config_save(), 0);
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[dunecoil]\r\nmute = 0\r\n[" KEY_TABLE_SECTION
             "]\r\nturn_right = j, k, l\r\npause = SPACE\r\nmute = N\r\n");
}

// A turning key chosen as a letter follows the letter the layout types, as A and D do.
TEST(KeyTableTurning, AChosenLetterTurnsWhereTheLayoutTypesIt)
{
   KeyTable saved = key_table;
   key_table_defaults(&key_table);
   KeyAction holder;
   ASSERT_EQ(key_table_choose(&key_table, ACTION_TURN_LEFT, KEY_J, &holder), KEY_CHOSEN);
   ASSERT_EQ(key_table_choose(&key_table, ACTION_TURN_RIGHT, KEY_F5, &holder), KEY_CHOSEN);
   auto held = [](int scancode) {
      key[scancode] = 1;
      uint8_t keys = turn_keys_read();
      key[scancode] = 0;
      return keys;
   };
   EXPECT_EQ(held(KEY_J), STEER_LEFT);
   EXPECT_EQ(held(KEY_F5), STEER_RIGHT);
   EXPECT_EQ(held(KEY_LEFT), 0);
   EXPECT_EQ(held(KEY_A), 0);
   // The key a US keyboard calls K types "j" here.
   turn_keys_typed('j', KEY_K);
   EXPECT_EQ(held(KEY_K), STEER_LEFT);
   EXPECT_EQ(held(KEY_J), 0);
   turn_keys_typed('j', KEY_J);
   turn_keys_typed('k', KEY_K);
   EXPECT_EQ(held(KEY_J), STEER_LEFT);
   key_table = saved;
}

}  // namespace
