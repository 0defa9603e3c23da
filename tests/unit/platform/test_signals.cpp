// Signals against the files: quit handlers that let interrupted calls carry on, through storms during saves and picture loads, and a size limit that only fails a save.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/picture.h"
#include "files/safe_file.h"
#include "platform/quit.h"
#include "settings/settings.h"
#include "support.h"

namespace {

const int QUIT_SIGNALS[] = { SIGINT, SIGTERM, SIGHUP };

class Signals : public ::testing::Test {
protected:
   void SetUp() override { quit_signals_install(); }
   void TearDown() override
   {
      for (int number : QUIT_SIGNALS)
         signal(number, SIG_DFL);
      signal(SIGXFSZ, SIG_DFL);
      close_requested = false;
      safe_file_hurry = 0;
   }

   // A child that sends `number` to this process every few microseconds
   // until stopped.
   pid_t start_storm(int number)
   {
      pid_t target = getpid();
      pid_t pid = fork();
      if (pid == 0) {
         for (;;) {
            if (kill(target, number) != 0)
               _exit(0);
            usleep(20);
         }
      }
      return pid;
   }

   void stop_storm(pid_t pid)
   {
      kill(pid, SIGKILL);
      waitpid(pid, NULL, 0);
   }
};

// An interrupted read or write goes on where it was, instead of failing
// with EINTR in the middle of a save.
TEST_F(Signals, QuitHandlersRestartInterruptedCalls)
{
   for (int number : QUIT_SIGNALS) {
      SCOPED_TRACE(strsignal(number));
      struct sigaction action;
      ASSERT_EQ(sigaction(number, NULL, &action), 0);
      EXPECT_NE(action.sa_handler, SIG_DFL);
      EXPECT_NE(action.sa_handler, SIG_IGN);
      EXPECT_TRUE(action.sa_flags & SA_RESTART);
   }
   struct sigaction size_limit;
   ASSERT_EQ(sigaction(SIGXFSZ, NULL, &size_limit), 0);
   EXPECT_EQ(size_limit.sa_handler, SIG_IGN);
}

// Under a storm of quit signals every byte of a large save is written,
// and every byte of a picture read.
TEST_F(Signals, AStormLosesNoByteOfASaveOrAPicture)
{
   ScratchDir dir(true);
   std::vector<unsigned char> bytes(4 * 1024 * 1024);
   for (size_t i = 0; i < bytes.size(); i++)
      bytes[i] = (unsigned char)(i * 2654435761u >> 13);
   PictureSize size;
   unsigned char *calm = NULL;
   ASSERT_TRUE(picture_read("mars.bmp", &size, &calm));
   std::string calm_picture((const char *)calm, (size_t)size.bytes);
   free(calm);

   for (int number : QUIT_SIGNALS) {
      SCOPED_TRACE(strsignal(number));
      pid_t storm = start_storm(number);
      for (int round = 0; round < 8; round++) {
         ASSERT_EQ(safe_file_write("big.dat", bytes.data(), bytes.size()), 0);
         EXPECT_EQ(dir.read_file("big.dat"), std::string(bytes.begin(), bytes.end()));
         unsigned char *read = NULL;
         ASSERT_TRUE(picture_read("mars.bmp", &size, &read));
         EXPECT_EQ(std::string((const char *)read, (size_t)size.bytes), calm_picture);
         free(read);
      }
      stop_storm(storm);
      // The storm was heard: the handler ran, and the process lives.
      EXPECT_TRUE(close_requested);
      close_requested = false;
   }
}

// A save past the file size limit fails with EFBIG and says so; the
// process goes on, and no temporary copy is left.
TEST_F(Signals, ASizeLimitOnlyFailsTheSave)
{
   ScratchDir dir(false);
   pid_t pid = fork();
   if (pid == 0) {
      struct rlimit limit = { 10, RLIM_INFINITY };
      if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
         _exit(100);
      limit.rlim_cur = 10;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
         _exit(101);
      _exit(settings_save() == EFBIG ? 0 : 1);
   }
   int status = -1;
   ASSERT_EQ(waitpid(pid, &status, 0), pid);
   EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
   EXPECT_EQ(WEXITSTATUS(status), 0);
   bool there = true;
   dir.read_file(SETTINGS_FILE, &there);
   EXPECT_FALSE(there);
}

}  // namespace
