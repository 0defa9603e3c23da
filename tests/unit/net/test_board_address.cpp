// The board's address: which are taken, and how it is kept in dunecoil.cfg beside the other settings.
#include <string>

#include <gtest/gtest.h>

#include "settings/config.h"
#include "net/board_address.h"
#include "support.h"

// Checks which board addresses are accepted and how the chosen one passes through dunecoil.cfg. A
// table runs addresses through board_address_check and compares the verdict and the refusal text.
// The other tests use a scratch directory and follow one path: set, save, load, get. The setting
// is shared state, so both call config_load before reading it and config_save before expecting a
// change in the file.
struct AddressCase {
   std::string address;
   bool taken;
   const char *reason;   // when refused
};

TEST(BoardAddress, OnlyHttpAndHttpsAddressesWithAHost)
{
   const AddressCase CASES[] = {
      { "http://127.0.0.1:8080",           true,  "" },
      { "https://board.example.org",       true,  "" },
      { "HTTP://Board.Example.org:80/",    true,  "" },
      { "https://board.example.org/base",  true,  "" },
      { "",                                false, "no address is set" },
      { "ftp://board.example.org",         false, "only http:// and https:// addresses are sent to" },
      { "file:///etc/passwd",              false, "only http:// and https:// addresses are sent to" },
      { "gopher://x",                      false, "only http:// and https:// addresses are sent to" },
      { "board.example.org:8080",          false, "only http:// and https:// addresses are sent to" },
      { "http:/x",                         false, "only http:// and https:// addresses are sent to" },
      { "http://",                         false, "the address names no host" },
      { "https:///path",                   false, "the address names no host" },
      { "http://a b",                      false, "the address holds a blank or a character that is not plain ASCII" },
      { "http://b\xc3\xa9",                false, "the address holds a blank or a character that is not plain ASCII" },
      { "http://" + std::string(193, 'a'), true,  "" },
      { "http://" + std::string(194, 'a'), false, "the address is longer than 200 characters" },
   };
   for (const AddressCase &c : CASES) {
      SCOPED_TRACE(c.address);
      char reason[BOARD_ADDRESS_REASON_BYTES] = "";
      EXPECT_EQ(board_address_check(c.address.c_str(), reason), c.taken);
      if (!c.taken) {
         EXPECT_STREQ(reason, c.reason);
      }
   }
}

// None by default; one typed is kept under [board] and read back at the
// next start; a refused one is never kept; a file's bad one counts as none.
TEST(BoardAddress, KeptUnderItsOwnSectionOfTheConfig)
{
   ScratchDir dir(false);
   config_load();
   EXPECT_STREQ(board_address_get(), "");
   char reason[BOARD_ADDRESS_REASON_BYTES];
   EXPECT_FALSE(board_address_set("ftp://x", reason));
   EXPECT_STREQ(board_address_get(), "");
   ASSERT_TRUE(board_address_set("http://127.0.0.1:9", reason));
   // Set so that the save has to carry another section's setting along with the address.
   config_set_int(CONFIG_MUTE, 1);
   ASSERT_EQ(config_save(), 0);
   config_load();
   EXPECT_STREQ(board_address_get(), "http://127.0.0.1:9");
   EXPECT_EQ(config_get_int(CONFIG_MUTE, 0), 1);
   // board_address_check refuses an empty string, but setting one succeeds: it clears the address.
   ASSERT_TRUE(board_address_set("", reason));
   EXPECT_STREQ(board_address_get(), "");

   // Writing the file directly skips board_address_set, so the bad scheme has to be caught on the
   // way back in.
   const std::string planted = "[dunecoil]\nmute = 0\n\n[board]\naddress = file:///etc/passwd\n";
   dir.write_file(CONFIG_FILE, planted.data(), planted.size());
   config_load();
   EXPECT_STREQ(board_address_get(), "");
}

// The section as the file shows it: a player may write it by hand.
TEST(BoardAddress, ReadFromAFileWrittenByHand)
{
   ScratchDir dir(false);
   const std::string text = "[dunecoil]\nmute = 1\n[Board]\n  Address=https://board.example.org:8443  \n";
   dir.write_file(CONFIG_FILE, text.data(), text.size());
   config_load();
   EXPECT_STREQ(board_address_get(), "https://board.example.org:8443");
   char reason[BOARD_ADDRESS_REASON_BYTES];
   ASSERT_TRUE(board_address_set("http://other:1", reason));
   ASSERT_EQ(config_save(), 0);
   // Only the value is replaced: the capital in [Board], the indent and the key's spelling stay,
   // and the blanks after the old value go.
   EXPECT_EQ(dir.read_file(CONFIG_FILE), "[dunecoil]\nmute = 1\n[Board]\n  Address=http://other:1\n");
}
