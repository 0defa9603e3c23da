// Tests of the player's name: what a name may hold, the account's name at first, the last one kept across a save.
#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "settings/config.h"
#include "settings/player_name.h"
#include "support.h"

namespace {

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
      { "caf\xc3\xa9 au lait", "caf\u00e9 au lait" },
      { "\x1b[2J\x7f", "[2J" },
      { "%s%n%d", "%s%n%d" },
      // Letters are counted as characters, not bytes.
      { "Zo\u00eb \u0141ukasiewicz-Nowak", "Zo\u00eb \u0141ukasiewicz-" },
      { "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac",
        "\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac" },
      // What the font cannot draw is left out whole; broken bytes alone.
      { "\u0416\u0435\u043d\u044f Li", "Li" },
      { "\u00a0Ann\u00a0", "Ann" },
      { "J\xfcrgen", "Jrgen" },
      { "caf\xc3", "caf" },
      { "\xc1\xa9t\xed\xa0\x80" "e", "te" },
      { "a\xc2\x85" "b", "ab" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.text);
      char out[PLAYER_NAME_BYTES + 1];
      memset(out, 'x', sizeof out);
      player_name_clean(c.text, out);
      EXPECT_STREQ(out, c.name);
      EXPECT_TRUE(player_name_valid(out));
   }
}

TEST(PlayerName, OnlyTrimmedPrintableNamesAreValid)
{
   struct Case { const char *name; bool valid; };
   const Case CASES[] = {
      { "", true }, { "Bob", true }, { "a b", true }, { "Sixteen letters.", true },
      { "Seventeen letters", false }, { " Bob", false }, { "Bob ", false },
      { "B\tob", false }, { "B\x7f", false }, { "\xc3\xa9", true },
      { "Zo\u00eb \u0141ukasiewicz", true }, { "\u20ac", true }, { "\u00e9 ", false },
      { "\xe9", false }, { "\u0416", false }, { "\u00a0", false },
      { "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", false },
   };
   for (const Case &c : CASES)
      EXPECT_EQ(player_name_valid(c.name), c.valid) << c.name;
}

// The account's name: the full name's first part, else the login.
TEST(PlayerName, TheFirstOfferIsTheAccountsName)
{
   char out[PLAYER_NAME_BYTES + 1];
   player_name_of_account(out);
   EXPECT_TRUE(player_name_valid(out));
   struct passwd *entry = getpwuid(getuid());
   ASSERT_NE(entry, nullptr);
   std::string full = entry->pw_gecos ? entry->pw_gecos : "";
   full = full.substr(0, full.find(','));
   char expected[PLAYER_NAME_BYTES + 1];
   player_name_clean(full.c_str(), expected);
   if (expected[0] == '\0')
      player_name_clean(entry->pw_name, expected);
   EXPECT_STREQ(out, expected);
   EXPECT_NE(out[0], '\0');
}

// The account's entry in the password database, made a name: letters
// kept whatever the locale, as long as the bytes are UTF-8.
TEST(PlayerName, TheAccountsNameKeepsItsLetters)
{
   struct Case { const char *gecos, *login, *name; };
   const Case CASES[] = {
      { "Zo\u00eb \u0141ukasiewicz,Room 4,,", "zoe", "Zo\u00eb \u0141ukasiewicz" },
      { "Jos\u00e9 N\u00fa\u00f1ez", "jose", "Jos\u00e9 N\u00fa\u00f1ez" },
      { "", "\u00f8rjan", "\u00f8rjan" },
      { nullptr, "ann", "ann" },
      { ",Room 4", "ann", "ann" },
      { "\u738b\u5c0f\u660e", "wang", "wang" },                 // no letter the font draws
      { "J\xfcrgen M\xfcller", "juergen", "Jrgen Mller" },      // Latin-1 bytes: not UTF-8
      { "  ", nullptr, "" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.name);
      char out[PLAYER_NAME_BYTES + 1];
      memset(out, 'x', sizeof out);
      player_name_from_account(c.gecos, c.login, out);
      EXPECT_STREQ(out, c.name);
   }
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
   char account[PLAYER_NAME_BYTES + 1];
   player_name_of_account(account);
   struct Case { const char *file; const char *offered; };
   const Case CASES[] = {
      { "", account },
      { "[dunecoil]\nname = Zoe Q\n", "Zoe Q" },
      { "[dunecoil]\nname = Zo\u00eb \u0141ukasiewicz\n", "Zo\u00eb \u0141ukasiewicz" },
      // Quotes hold a name the file could not hold bare; other quotes
      // are the name's own, as they always were.
      { "[dunecoil]\nname = \"=Bob\"\n", "=Bob" },
      { "[dunecoil]\nname = \"Bob\"\n", "\"Bob\"" },
      { "[dunecoil]\nname = \"\"\n", "\"\"" },
      { "[dunecoil]\nname = =Bob\n", "Bob" },
      { "[dunecoil]\nname = Seventeen letters\n", account },
      { "[dunecoil]\nname =\n", account },
      { "[other]\nname = Zed\n", account },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.file);
      write(c.file);
      char out[PLAYER_NAME_BYTES + 1];
      player_name_last(out);
      EXPECT_STREQ(out, c.offered);
   }
}

TEST_F(PlayerNameFile, AKeptNameComesBackAfterASave)
{
   const char *const NAMES[] = { "Ann", "a#b;c=d [e]", "~!@$%^&*()_+{}|:", "x",
                                 "=Bob", "==", "\"=Bob\"", "\"\"=\"\"", "\"Bob\"", "\"", "\"\"",
                                 "#", "[x]", "Zo\u00eb \u0141ukasiewicz", "\u20ac=\u00e9" };
   for (const char *name : NAMES) {
      SCOPED_TRACE(name);
      write("[dunecoil]\nframes = 1\n");
      player_name_keep(name);
      player_name_keep("bad\nname");   // not kept: the one before stays
      ASSERT_EQ(config_save(), 0);
      config_load();
      char out[PLAYER_NAME_BYTES + 1];
      player_name_last(out);
      EXPECT_STREQ(out, name);
      EXPECT_EQ(config_get_int(CONFIG_FRAMES, 0), 1);
   }
   // Over a name the file held, on the player's own line.
   write("[dunecoil]\nname=Ann   # mine\n");
   player_name_keep("=Bob");
   ASSERT_EQ(config_save(), 0);
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[dunecoil]\nname=\"=Bob\"\n");
}

}  // namespace
