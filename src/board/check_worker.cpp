// Check worker: reads one upload after another, replays each with the game's own check and says what it found as JSON, one line each.
#include "board/check_worker.h"

#include <errno.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "replay/replay_check.h"
#include "board/limits.h"

// Digits of a request's length: enough for any length up to the limit.
enum { CHECK_WORKER_DIGITS_MAX = 10 };

std::string check_worker_request(const std::string &bytes)
{
   return std::to_string(bytes.size()) + "\n" + bytes;
}

// Reads `size` bytes from standard input; false when it ends or fails
// first. `ended` says whether it ended before a single byte.
static bool read_exactly(char *data, size_t size, bool *ended)
{
   size_t got = 0;
   *ended = false;
   while (got < size) {
      ssize_t n = read(0, data + got, size - got);
      if (n < 0 && errno == EINTR)
         continue;
      if (n <= 0) {
         *ended = n == 0 && got == 0;
         return false;
      }
      got += (size_t)n;
   }
   return true;
}

// Reads the next request's length line, byte by byte so that not a byte of
// the file is taken with it. Returns 1 with the length, 0 when the input
// ended between requests, -1 on anything malformed.
static int read_length(size_t *length)
{
   *length = 0;
   for (int digits = 0; digits <= CHECK_WORKER_DIGITS_MAX; digits++) {
      char c;
      bool ended;
      if (!read_exactly(&c, 1, &ended))
         return ended && digits == 0 ? 0 : -1;
      if (c == '\n')
         return digits > 0 && *length <= BOARD_BODY_MAX_BYTES ? 1 : -1;
      if (c < '0' || c > '9')
         return -1;
      *length = *length * 10 + (size_t)(c - '0');
   }
   return -1;
}

// Lets this check use `cpu_seconds` more than the checks before it (and a
// second for the rounding of what they used).
static bool limit_processor_time(int cpu_seconds)
{
   struct rusage used;
   struct rlimit limit;
   if (getrusage(RUSAGE_SELF, &used) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0)
      return false;
   rlim_t spent = (rlim_t)(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
   limit.rlim_cur = spent + (rlim_t)cpu_seconds + 1;
   if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max)
      return false;
   return setrlimit(RLIMIT_CPU, &limit) == 0;
}

static std::string verdict_line(const ReplayCheck &check)
{
   nlohmann::json json = {
      { "status", check.status }, { "reason", check.reason }, { "name", check.name },
      { "pace", check.pace }, { "lod", check.lod }, { "look", check.look }, { "view", check.view },
      { "score", check.score }, { "length", check.length },
      { "steps", check.steps }, { "seconds", check.seconds },
   };
   // A name that is not UTF-8 after all is shown with replacement marks.
   return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

static bool write_all(const std::string &text)
{
   size_t sent = 0;
   while (sent < text.size()) {
      ssize_t n = write(1, text.data() + sent, text.size() - sent);
      if (n < 0 && errno == EINTR)
         continue;
      if (n <= 0)
         return false;
      sent += (size_t)n;
   }
   return true;
}

int check_worker_main(int cpu_seconds)
{
   if (cpu_seconds < 1)
      return 1;
   replay_check_init();
   std::string bytes;
   for (;;) {
      size_t length = 0;
      int request = read_length(&length);
      if (request <= 0)
         return request == 0 ? 0 : 1;
      bytes.resize(length);
      bool ended;
      if (!read_exactly(&bytes[0], length, &ended) || !limit_processor_time(cpu_seconds))
         return 1;
      // The check starts every game from the file's own seed and keeps
      // nothing between games: what one file did cannot reach the next.
      ReplayCheck check = ReplayCheck();
      replay_check_bytes((const unsigned char *)bytes.data(), bytes.size(), &check);
      check.reason[sizeof check.reason - 1] = '\0';
      check.name[sizeof check.name - 1] = '\0';
      if (!write_all(verdict_line(check)))
         return 1;
   }
}
