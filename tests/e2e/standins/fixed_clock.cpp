// A stand-in for the C library's time(), preloaded into the game so that a test knows the seed it draws from.
#include <stdlib.h>
#include <time.h>

// The game seeds its generator once with time(NULL). The value comes from
// DUNECOIL_E2E_TIME, which only the tests set; the game itself reads no
// environment. Without it the real clock answers.
extern "C" time_t time(time_t *out)
{
   const char *fixed = getenv("DUNECOIL_E2E_TIME");
   time_t now;
   if (fixed) {
      now = (time_t)strtoll(fixed, nullptr, 10);
   } else {
      struct timespec ts;
      clock_gettime(CLOCK_REALTIME, &ts);
      now = ts.tv_sec;
   }
   if (out)
      *out = now;
   return now;
}
