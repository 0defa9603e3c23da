// Check worker: reads the upload, replays it with the game's own check and says what it found as JSON.
#include "board/check_worker.h"

#include <errno.h>
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include <nlohmann/json.hpp>

#include "replay/replay_check.h"
#include "board/limits.h"

// Reads standard input to its end, but never more than one byte past an
// upload's limit: the check then refuses the file as too large.
static bool read_upload(std::string *bytes)
{
   char buffer[4096];
   while (bytes->size() <= BOARD_BODY_MAX_BYTES) {
      ssize_t n = read(0, buffer, sizeof buffer);
      if (n == 0)
         return true;
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0)
         return false;
      bytes->append(buffer, (size_t)n);
   }
   bytes->resize(BOARD_BODY_MAX_BYTES + 1);
   return true;
}

int check_worker_main(int cpu_seconds)
{
   struct rlimit limit = { (rlim_t)cpu_seconds, (rlim_t)cpu_seconds + 1 };
   if (cpu_seconds < 1 || setrlimit(RLIMIT_CPU, &limit) != 0)
      return 1;
   std::string bytes;
   if (!read_upload(&bytes))
      return 1;
   replay_check_init();
   ReplayCheck check = ReplayCheck();
   replay_check_bytes((const unsigned char *)bytes.data(), bytes.size(), &check);
   check.reason[sizeof check.reason - 1] = '\0';
   check.name[sizeof check.name - 1] = '\0';
   nlohmann::json json = {
      { "status", check.status }, { "reason", check.reason }, { "name", check.name },
      { "pace", check.pace }, { "lod", check.lod }, { "look", check.look }, { "view", check.view },
      { "score", check.score }, { "length", check.length },
      { "steps", check.steps }, { "seconds", check.seconds },
   };
   // A name that is not UTF-8 after all is shown with replacement marks.
   std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
   return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0 ? 0 : 1;
}
