// The library's background thread: it rests between its rounds instead of looking every millisecond.
#include "platform/library_thread.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/select.h>
#include <time.h>

#include <atomic>

#include <allegro.h>
#include <allegro/platform/aintunix.h>

enum {
   LIBRARY_LOOK_US  = 1000,    // the thread's look, as the library waits between looks
   LIBRARY_ROUND_US = 10000    // the time from one of its rounds to the next
};

// The library's background thread, once its first round after
// library_thread_calm has named it; set on that thread, read on any.
static std::atomic<bool> library_thread_known{false};
static pthread_t library_thread;
// When its last round ran, in microseconds of the monotonic clock; that
// thread alone writes and reads it.
static long long library_round_us;

static long long library_thread_now_us(void)
{
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   return (long long)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

// The first round tells which thread runs them, and each one when it ran.
void library_thread_round(int threaded)
{
   (void)threaded;
   library_round_us = library_thread_now_us();
   if (library_thread_known.load(std::memory_order_acquire))
      return;
   library_thread = pthread_self();
   library_thread_known.store(true, std::memory_order_release);
}

void library_thread_calm(void)
{
   if (_unix_bg_man && _unix_bg_man->multi_threaded)
      _unix_bg_man->register_func(library_thread_round);
}

bool library_thread_is_look(int nfds, const void *readfds, const void *writefds,
                            const void *exceptfds, const struct timeval *timeout)
{
   if (nfds != 0 || readfds || writefds || exceptfds || !timeout)
      return false;
   if (timeout->tv_sec != 0 || timeout->tv_usec != LIBRARY_LOOK_US)
      return false;
   return library_thread_known.load(std::memory_order_acquire) &&
          pthread_equal(pthread_self(), library_thread);
}

// Under 64-bit time on a 32-bit system the headers declare select with
// the assembler name __select64 (sys/select.h), so the stand-in below is
// emitted under that name, and a library built the same way calls it by
// that name too; the C library's select of that name takes the 64-bit
// timeval this file passes on. The plain select would read it as two
// 32-bit fields.
#if defined(__USE_TIME_BITS64)
#define LIBRARY_SELECT_NAME "__select64"
#else
#define LIBRARY_SELECT_NAME "select"
#endif

const char *library_thread_select_name(void)
{
   return LIBRARY_SELECT_NAME;
}

typedef int (*SelectFunction)(int, fd_set *, fd_set *, fd_set *, struct timeval *);

// The same wait by pselect, for a C library whose select cannot be found
// (the time left is not written back, which no caller here reads).
static int select_by_pselect(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
                             struct timeval *timeout)
{
   struct timespec most;
   if (timeout) {
      most.tv_sec = timeout->tv_sec;
      most.tv_nsec = timeout->tv_usec * 1000L;
   }
   return pselect(nfds, readfds, writefds, exceptfds, timeout ? &most : NULL, NULL);
}

// The C library's select, found past this one.
static SelectFunction select_next(void)
{
   static SelectFunction next = (SelectFunction)dlsym(RTLD_NEXT, LIBRARY_SELECT_NAME);
   return next ? next : select_by_pselect;
}

// Stands in for the C library's select in the whole process (the library
// calls it through the dynamic linker); every call but the thread's look
// goes on unchanged. The look rests until the next round falls due, and
// the thread then looks every millisecond as before: the rounds keep the
// library's own timing (the sound card's feed needs it even), only the
// looks in between go.
// Against a build of the library whose thread waits another way (usleep,
// a condition, a timeout other than 1 ms, or a library built with another
// time size, whose calls land on the other name), no call is taken for a
// look: every select goes straight on to the C library's, the thread wakes
// every millisecond as it did before this file, and nothing else changes;
// only the saving is lost.
extern "C" int select(int nfds, fd_set *readfds, fd_set *writefds, fd_set *exceptfds,
                      struct timeval *timeout)
{
   SelectFunction next = select_next();
   if (library_thread_is_look(nfds, readfds, writefds, exceptfds, timeout)) {
      long long until = library_round_us + LIBRARY_ROUND_US - library_thread_now_us();
      if (until > LIBRARY_LOOK_US) {
         struct timeval rest = { 0, (suseconds_t)(until - LIBRARY_LOOK_US) };
         return next(0, NULL, NULL, NULL, &rest);
      }
   }
   return next(nfds, readfds, writefds, exceptfds, timeout);
}
