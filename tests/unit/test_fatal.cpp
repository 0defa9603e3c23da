// Fatal errors: status 1 and the exact message; the reason given for a picture that cannot be read.
#include <errno.h>

#include <gtest/gtest.h>

#include "shell/fatal.h"
#include "support.h"

// Checks how a fatal error ends the program and what picture_load prints or returns. Each
// EXPECT_EXIT block runs in a child process, which first routes messages to stderr, the stream
// gtest matches, and must then exit with status 1. The ^ and $ tie the pattern to the whole
// output, so nothing may come before or after it. The last two tests need no child, as they expect
// a normal return.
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

TEST(FatalError, LongTextIsCutToTheBuffer)
{
   // Of the 10000 characters exactly 4095 must come out, which with a closing null byte makes
   // 4096.
   std::string long_text(10000, 'x');
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      fatal_error("%s", long_text.c_str());
   }, ::testing::ExitedWithCode(1), "^x{4095}$");
}

TEST(PictureLoad, MissingFileNamesTheSystemError)
{
   ScratchDir dir(false);
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      picture_load("eye.bmp", "%s: %s");
   }, ::testing::ExitedWithCode(1), "^eye.bmp: No such file or directory$");
}

TEST(PictureLoad, UnreadableFilesGiveTheGamesOwnReasonNeverSuccess)
{
   // An empty file, a bare bitmap signature and plain text: each must end the program.
   const char *contents[] = { "", "BM", "not a bitmap at all, just some words" };
   for (const char *text : contents) {
      ScratchDir dir(false);
      dir.write_file("mars.bmp", text, strlen(text));
      EXPECT_EXIT({
         test_route_messages_to_stderr();
         errno = 0;
         picture_load("mars.bmp", "%s: %s\n");
      }, ::testing::ExitedWithCode(1),
         "^mars.bmp: not a picture the game can read\n$") << "contents: " << text;
   }
}

TEST(PictureLoad, StaleErrorNumberIsNotTakenAsTheReason)
{
   ScratchDir dir(false);
   // Junk is no system error, so the ENOMEM set beforehand must not turn up in the message.
   dir.write_file("eye.bmp", "junk", 4);
   EXPECT_EXIT({
      test_route_messages_to_stderr();
      errno = ENOMEM;
      picture_load("eye.bmp", "%s: %s");
   }, ::testing::ExitedWithCode(1), "^eye.bmp: not a picture the game can read$");
}

TEST(PictureLoad, AGoodPictureIsReturned)
{
   ScratchDir dir(false);
   test_set_depth(16);
   // The sides differ, so a picture loaded with width and height swapped would fail.
   BITMAP *made = create_bitmap(7, 5);
   clear_to_color(made, makecol(10, 200, 30));
   ASSERT_EQ(save_bitmap("eye.bmp", made, NULL), 0);
   destroy_bitmap(made);
   BITMAP *loaded = picture_load("eye.bmp", "%s: %s");
   ASSERT_NE(loaded, nullptr);
   EXPECT_EQ(loaded->w, 7);
   EXPECT_EQ(loaded->h, 5);
   destroy_bitmap(loaded);
}

TEST(PictureLoad, ReasonForAnErrorNumber)
{
   EXPECT_STREQ(picture_failure_reason(0), PICTURE_UNREADABLE);
   EXPECT_STREQ(picture_failure_reason(ENOENT), "No such file or directory");
}
