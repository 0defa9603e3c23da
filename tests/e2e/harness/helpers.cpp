// Small helpers the end-to-end tests share: pauses, waits on a condition, whole files and a command's output.
#include "helpers.h"

#include <stdio.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

// Two kinds of help: waiting, where wait_until pauses through sleep_ms between its questions, and
// gathering a file's or a command's bytes whole into a string.
void sleep_ms(int ms)
{
   std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool wait_until(const std::function<bool()> &done, int timeout_ms, int poll_ms)
{
   auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
   while (!done()) {
      // The deadline is checked after a failed question, so even a zero timeout asks once, and the
      // last sleep is followed by one more question.
      if (std::chrono::steady_clock::now() > end)
         return false;
      sleep_ms(poll_ms);
   }
   return true;
}

std::string file_bytes(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::ostringstream bytes;
   bytes << in.rdbuf();
   return bytes.str();
}

std::string command_output(const std::string &command)
{
   std::string out;
   FILE *p = popen(command.c_str(), "r");
   if (!p)
      return out;
   char buffer[4096];
   size_t n;
   // Appending by count keeps zero bytes in the output.
   while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
      out.append(buffer, n);
   pclose(p);
   return out;
}
