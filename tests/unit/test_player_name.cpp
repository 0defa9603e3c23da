// Tests of the player's name: what a name may hold, the account's name at first, the last one kept across a save.
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "files/config.h"
#include "files/player_name.h"
#include "support.h"

namespace {

// Checks player names against tables of text and expected results, from the bare rules of cleaning
// and validity to the name offered at the start. Each cleaned text must also pass the validity
// check, which ties the two rules together. The account's name doubles as the fallback expected
// when the config file holds no usable one. The file tests write and load a config file through
// their fixture.
TEST(PlayerName, AnyTextBecomesANameWithinTheLimits)
{
   struct Case { const char *text; const char *name; };
   const Case CASES[] = {
      { "", "" },
      { "Ann", "Ann" },
      { "  Ann Lee  ", "Ann Lee" },
      { "Ann, Room 4", "Ann, Room 4" },            // typed commas stay
      { "Sixteen letters.", "Sixteen letters." },
      { "Seventeen letters", "Seventeen letter" },
      { "Fifteen letters +", "Fifteen letters" },  // cut, then its end's space dropped
      { "tab\there\n", "tabhere" },
      { "caf\xc3\xa9 au lait", "caf au lait" },
      { "\x1b[2J\x7f", "[2J" },
      { "%s%n%d", "%s%n%d" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.text);
      char out[PLAYER_NAME_MAX + 1];
      // With no zero byte left in the buffer, a missing terminator shows up even for the empty
      // name.
      memset(out, 'x', sizeof out);
      player_name_clean(c.text, out);
      EXPECT_STREQ(out, c.name);
      EXPECT_TRUE(player_name_valid(out));
   }
}

TEST(PlayerName, OnlyTrimmedPrintableNamesAreValid)
{
   // Validity refuses and does not repair: the 17 letters that cleaning cuts to 16 are invalid
   // here.
   struct Case { const char *name; bool valid; };
   const Case CASES[] = {
      { "", true }, { "Bob", true }, { "a b", true }, { "Sixteen letters.", true },
      { "Seventeen letters", false }, { " Bob", false }, { "Bob ", false },
      { "B\tob", false }, { "B\x7f", false }, { "\xc3\xa9", false },
   };
   for (const Case &c : CASES)
      EXPECT_EQ(player_name_valid(c.name), c.valid) << c.name;
}

// The account's name: the full name's first part, else the login.
TEST(PlayerName, TheFirstOfferIsTheAccountsName)
{
   char out[PLAYER_NAME_MAX + 1];
   player_name_of_account(out);
   EXPECT_TRUE(player_name_valid(out));
   // getpwuid may reuse static storage, so the entry is fetched only after player_name_of_account
   // has returned.
   struct passwd *entry = getpwuid(getuid());
   ASSERT_NE(entry, nullptr);
   std::string full = entry->pw_gecos ? entry->pw_gecos : "";
   full = full.substr(0, full.find(','));
   char expected[PLAYER_NAME_MAX + 1];
   player_name_clean(full.c_str(), expected);
   if (expected[0] == '\0')
      player_name_clean(entry->pw_name, expected);
   EXPECT_STREQ(out, expected);
   EXPECT_NE(out[0], '\0');
}

class PlayerNameFile : public ::testing::Test {
protected:
   ScratchDir dir{false};
   void write(const std::string &text) const
   {
      dir.write_file(CONFIG_FILE, text.data(), text.size());
      config_load();
   }
};

TEST_F(PlayerNameFile, TheLastNameKeptIsOfferedAndAnUnusableOneIsNot)
{
   char account[PLAYER_NAME_MAX + 1];
   player_name_of_account(account);
   struct Case { const char *file; const char *offered; };
   // A stored name of 17 letters is not cut to 16 but passed over for the account's.
   const Case CASES[] = {
      { "", account },
      { "[dunecoil]\nname = Zoe Q\n", "Zoe Q" },
      { "[dunecoil]\nname = Seventeen letters\n", account },
      { "[dunecoil]\nname =\n", account },
      { "[other]\nname = Zed\n", account },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.file);
      write(c.file);
      char out[PLAYER_NAME_MAX + 1];
      player_name_last(out);
      EXPECT_STREQ(out, c.offered);
   }
}

TEST_F(PlayerNameFile, AKeptNameComesBackAfterASave)
{
   // Characters that config syntax uses, such as # ; = and [, must survive; the third name is also
   // exactly 16 long.
   const char *const NAMES[] = { "Ann", "a#b;c=d [e]", "~!@$%^&*()_+{}|:", "x" };
   for (const char *name : NAMES) {
      SCOPED_TRACE(name);
      // The fresh file has no name, so the round before cannot make this one pass.
      write("[dunecoil]\nframes = 1\n");
      player_name_keep(name);
      player_name_keep("bad\nname");   // not kept: the one before stays
      ASSERT_EQ(config_save(), 0);
      config_load();
      char out[PLAYER_NAME_MAX + 1];
      player_name_last(out);
      EXPECT_STREQ(out, name);
      EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
   }
}

}  // namespace
