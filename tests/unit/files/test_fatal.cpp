// Fatal errors: status 1 and the exact message.
#include <gtest/gtest.h>

#include "files/fatal.h"
#include "support.h"

// The block runs in a child process, and the pattern is matched against its standard error, so the
// message must be routed there first.
TEST(FatalError, EndsWithStatusOneAndTheFormattedMessage)
{
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      fatal_error("Error setting %dx%dx%d graphics mode:\n%s", 800, 600, 16, "no driver");
   }, ::testing::ExitedWithCode(1), "^Error setting 800x600x16 graphics mode:\nno driver$");
}

TEST(FatalError, APercentInTheTextIsShownAsItIs)
{
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      fatal_error("%s", "disk 100% full, %d %s");
   }, ::testing::ExitedWithCode(1), "^disk 100% full, %d %s$");
}

// Of 10000 characters 4095 remain, which with the closing null make 4096; the anchors refuse one
// more or less.
TEST(FatalError, LongTextIsCutToTheBuffer)
{
   std::string long_text(10000, 'x');
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      fatal_error("%s", long_text.c_str());
   }, ::testing::ExitedWithCode(1), "^x{4095}$");
}
