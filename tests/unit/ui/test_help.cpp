// The help page: what it lists, and that its gases are worth what the game gives for them.
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "ui/help.h"
#include "snake/molecule.h"
#include "snake/movement.h"
#include "snake/snake.h"

#include "input/key_table.h"
#include "support.h"

namespace {

std::string whole_page()
{
   std::string page;
   for (int i = 0; i < help_line_count(); i++)
      page += std::string(help_line(i)) + "\n";
   return page;
}

TEST(HelpPage, NamesEveryControl)
{
   const char *const CONTROLS[] = {
      "click", "Left or A", "Right or D", "P or Pause", "\nM ", "\nF11 ", "\nF12 ",
      "\nEscape ", "\nF1 ", "close button", "\nAlt+Enter ",
   };
   std::string page = whole_page();
   EXPECT_EQ(page.rfind(HELP_TITLE, 0), 0u);
   for (const char *control : CONTROLS)
      EXPECT_NE(page.find(control), std::string::npos) << control;
   EXPECT_NE(page.find("H: 226 points, 15 segments"), std::string::npos);
   EXPECT_GE(HELP_GAS_COUNT, 3);
}

// The page fits the game's smallest usual screen, 640 pixels wide, and
// every line is in the 8-pixel font's printable characters.
TEST(HelpPage, FitsA640PixelScreen)
{
   test_set_depth(16);
   for (int i = 0; i < help_line_count(); i++) {
      EXPECT_LE(text_length(font, help_line(i)), 640 - 2 * 12 - 2) << help_line(i);
      for (const char *c = help_line(i); *c; c++)
         EXPECT_TRUE(*c >= ' ' && *c <= '~') << help_line(i);
   }
}

const Vec3 NORTH = { 0.0f, 0.0f, PLANET_RADIUS_SURFACE };
const Vec3 BELOW_NORTH = { 0.0f, 0.0f, 0.5f };   // aimed here the head holds still
const Vec3 SOUTH = { 0.0f, 0.0f, -PLANET_RADIUS_SURFACE };

// The points and segments a text gives: "H: 226 points, 15 segments",
// "N2: 1 point, no growth".
void read_gas_text(const char *text, std::string *name, int *points, int *segments)
{
   char formula[8] = "";
   ASSERT_EQ(sscanf(text, "%7[^:]: %d point", formula, points), 2) << text;
   *name = formula;
   const char *comma = strchr(text, ',');
   ASSERT_NE(comma, nullptr) << text;
   if (strcmp(comma, ", no growth") == 0)
      *segments = 0;
   else
      ASSERT_EQ(sscanf(comma, ", %d segments", segments), 1) << text;
}

// A snake holding still at the north pole eats one molecule put on its
// neck.
TEST(HelpPage, GasesAreWorthWhatTheGameGives)
{
   test_set_depth(16);
   for (int g = 0; g < HELP_GAS_COUNT; g++) {
      const HelpGas &gas = HELP_GASES[g];
      SCOPED_TRACE(gas.text);
      std::string name;
      int points = -1, segments = -1;
      ASSERT_NO_FATAL_FAILURE(read_gas_text(gas.text, &name, &points, &segments));
      EXPECT_EQ(name, GAS_NAMES[gas.kind]);

      std::unique_ptr<Snake> snake(new Snake());
      for (Molecule &m : snake->molecules) {
         m.kind = 0;
         m.pos = SOUTH;
         m.label = create_bitmap(8, 12);
      }
      snake->molecules[0].kind = gas.kind;
      snake->molecules[0].pos = NORTH;
      SnakeBody &body = snake->body[0];
      body.length = 2;
      body.pos[0] = NORTH;
      body.pos[1] = NORTH;
      body_grid_file(&body);
      // The new segments pile up on the head, so a growing snake bites
      // itself at once: the step then gives the score with the meal in it.
      int result = snake_step(snake.get(), &BELOW_NORTH, true);
      EXPECT_EQ(result, segments > 0 ? points : -1);
      EXPECT_EQ(snake->score, points);
      EXPECT_EQ(body.length, 2 + segments);
      for (Molecule &m : snake->molecules)
         destroy_bitmap(m.label);
   }
}

}  // namespace

// The page shows the keys in force: a key chosen for an action replaces today's on its line.
TEST(HelpPage, ShowsTheKeysInForce)
{
   KeyTable saved = key_table;
   KeyAction holder;
   ASSERT_EQ(key_table_choose(&key_table, ACTION_TURN_LEFT, KEY_J, &holder), KEY_CHOSEN);
   ASSERT_EQ(key_table_choose(&key_table, ACTION_MUTE, KEY_F5, &holder), KEY_CHOSEN);
   std::string page = whole_page();
   key_table = saved;
   EXPECT_NE(page.find("\nJ                   turn left while held\n"), std::string::npos) << page;
   EXPECT_NE(page.find("\nF5                  sound off and on\n"), std::string::npos) << page;
   EXPECT_EQ(page.find("Left or A"), std::string::npos);
   EXPECT_NE(page.find("\nRight or D          turn right while held\n"), std::string::npos);
   EXPECT_EQ(whole_page().find("\nLeft or A           turn left while held\n") != std::string::npos, true);
}
