// Processor time from /proc/PID/stat: the utime and stime fields, after the command's name.
#include "cpu_time.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

enum { STAT_FIRST_FIELD = 3, STAT_UTIME = 14, STAT_STIME = 15 };

double cpu_time_of(pid_t pid)
{
   std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
   std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
   // The name may hold blanks and parentheses: the fields start after the last ')'.
   size_t after_name = stat.rfind(')');
   if (after_name == std::string::npos)
      return -1.0;
   std::istringstream fields(stat.substr(after_name + 2));
   std::string field;
   unsigned long long utime = 0, stime = 0;
   for (int number = STAT_FIRST_FIELD; number <= STAT_STIME && fields >> field; number++) {
      if (number == STAT_UTIME)
         utime = std::stoull(field);
      if (number == STAT_STIME)
         stime = std::stoull(field);
   }
   return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}
