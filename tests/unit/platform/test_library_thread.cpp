// The library's thread: which select calls are its looks, and the stand-in for select that shortens them.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/library_thread.h"

typedef std::chrono::steady_clock Clock;

namespace {

// A thread that has run a round is the library's thread from then on, for
// the whole process: every question for it goes to this one thread, which
// lives as long as the test program.
class LibraryThread {
public:
   LibraryThread() : thread_([this] { serve(); }) { thread_.detach(); }

   // Runs `ask` on that thread and waits until it has.
   void on_it(const std::function<void()> &ask)
   {
      std::unique_lock<std::mutex> lock(mutex_);
      task_ = &ask;
      changed_.notify_all();
      changed_.wait(lock, [this] { return task_ == nullptr; });
   }

   static LibraryThread &the_one()
   {
      static LibraryThread *thread = new LibraryThread;
      return *thread;
   }

private:
   void serve()
   {
      library_thread_round(1);
      std::unique_lock<std::mutex> lock(mutex_);
      for (;;) {
         changed_.wait(lock, [this] { return task_ != nullptr; });
         (*task_)();
         task_ = nullptr;
         changed_.notify_all();
      }
   }

   std::mutex mutex_;
   std::condition_variable changed_;
   const std::function<void()> *task_ = nullptr;
   std::thread thread_;
};

struct LookCase {
   const char *what;
   int nfds;
   bool with_set;
   bool with_timeout;
   long timeout_us;
   bool look;
};

const LookCase LOOK_CASES[] = {
   // what                        nfds  set    timeout us     look
   { "the thread's look",         0,    false, true,   1000,  true  },
   { "a descriptor to wait for",  1,    false, true,   1000,  false },
   { "a set given",               0,    true,  true,   1000,  false },
   { "no timeout",                0,    false, false,  0,     false },
   { "a 2 ms wait",               0,    false, true,   2000,  false },
   { "a wait of no time",         0,    false, true,   0,     false },
};

}  // namespace

TEST(LibraryThread, TellsTheThreadsLookFromEveryOtherSelect)
{
   LibraryThread &library = LibraryThread::the_one();
   for (const LookCase &c : LOOK_CASES) {
      fd_set set;
      FD_ZERO(&set);
      struct timeval timeout = { 0, (suseconds_t)c.timeout_us };
      const void *sets = c.with_set ? &set : NULL;
      const struct timeval *wait = c.with_timeout ? &timeout : NULL;
      bool there = false;
      library.on_it([&] { there = library_thread_is_look(c.nfds, sets, NULL, NULL, wait); });
      EXPECT_EQ(there, c.look) << c.what << " on the library's thread";
      // Never on another thread, whatever it asks.
      EXPECT_FALSE(library_thread_is_look(c.nfds, sets, NULL, NULL, wait)) << c.what;
   }
}

TEST(LibraryThread, TheStandInIsWhatTheBuildsSelectReaches)
{
   const char *name = library_thread_select_name();
#if defined(__USE_TIME_BITS64)
   EXPECT_STREQ(name, "__select64");
#else
   EXPECT_STREQ(name, "select");
#endif
   // The program's own definition comes first for that name, so the
   // library's calls reach the stand-in; the C library has one past it.
   EXPECT_EQ(dlsym(RTLD_DEFAULT, name), (void *)&select);
   void *next = dlsym(RTLD_NEXT, name);
   ASSERT_NE(next, nullptr);
   EXPECT_NE(next, (void *)&select);
}

TEST(LibraryThread, OtherSelectsGoOnToTheCLibrary)
{
   int pipe_ends[2];
   ASSERT_EQ(pipe(pipe_ends), 0);
   ASSERT_EQ(write(pipe_ends[1], "x", 1), 1);
   fd_set readable;
   FD_ZERO(&readable);
   FD_SET(pipe_ends[0], &readable);
   struct timeval timeout = { 1, 0 };
   EXPECT_EQ(select(pipe_ends[0] + 1, &readable, NULL, NULL, &timeout), 1);
   EXPECT_TRUE(FD_ISSET(pipe_ends[0], &readable));
   close(pipe_ends[0]);
   close(pipe_ends[1]);
}

TEST(LibraryThread, TheLookRestsUntilTheNextRoundIsNear)
{
   // Right after a round, the library's 1 ms look waits most of the 10 ms
   // to the next one.
   LibraryThread &library = LibraryThread::the_one();
   double looked_ms = 0;
   library.on_it([&] {
      library_thread_round(1);
      struct timeval look = { 0, 1000 };
      Clock::time_point start = Clock::now();
      select(0, NULL, NULL, NULL, &look);
      looked_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
   });
   EXPECT_GE(looked_ms, 7.0);
}
