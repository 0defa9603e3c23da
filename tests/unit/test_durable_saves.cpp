// Durable saves, seen from outside: strace shows each file's copy synced before its rename and the directory after.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// One call of the trace that matters here.
struct SyncCall {
   std::string call;   // "fsync", "fdatasync" or "rename"
   std::string path;   // the file synced (strace -y names it), or the rename's new name
   std::string from;   // the rename's old name
};

// The quoted strings of a line, in order.
std::vector<std::string> quoted_names(const std::string &line)
{
   std::vector<std::string> found;
   size_t at = 0;
   while ((at = line.find('"', at)) != std::string::npos) {
      size_t end = line.find('"', at + 1);
      if (end == std::string::npos)
         break;
      found.push_back(line.substr(at + 1, end - at - 1));
      at = end + 1;
   }
   return found;
}

bool succeeded(const std::string &line)
{
   return line.size() >= 4 && line.compare(line.size() - 4, 4, " = 0") == 0;
}

// The calls of the trace in order, read from strace's lines such as
// fsync(3</dir/dunecoil.opt.tmp.saving-AbCdEf>) = 0 or
// rename("dunecoil.opt.tmp.saving-AbCdEf", "dunecoil.opt") = 0.
std::vector<SyncCall> read_trace(const std::string &file)
{
   std::vector<SyncCall> calls;
   std::ifstream in(file);
   std::string line;
   while (std::getline(in, line)) {
      if (!succeeded(line))
         continue;
      size_t sync = line.find("sync(");
      size_t open = line.find('<');
      size_t close = line.find(">)");
      std::vector<std::string> names = quoted_names(line);
      if (line.find("rename") != std::string::npos && names.size() == 2)
         calls.push_back(SyncCall{ "rename", names[1], names[0] });
      else if (sync != std::string::npos && open != std::string::npos && close > open)
         calls.push_back(SyncCall{ "fsync", line.substr(open + 1, close - open - 1), "" });
   }
   return calls;
}

std::string base_name(const std::string &path)
{
   size_t slash = path.rfind('/');
   return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For `name`: the rename that puts it in place, the sync of its copy
// before it and of the directory after it, and no other rename of it.
void expect_durable(const std::vector<SyncCall> &calls, const std::string &dir,
                    const std::string &name)
{
   SCOPED_TRACE(name);
   int renames = 0;
   for (size_t i = 0; i < calls.size(); i++) {
      if (calls[i].call != "rename" || base_name(calls[i].path) != name)
         continue;
      renames++;
      std::string copy = base_name(calls[i].from);
      EXPECT_EQ(copy.rfind(name + ".tmp.", 0), 0u) << copy;
      // The copy is synced before it is renamed, after any other rename.
      bool copy_synced = false;
      for (size_t j = i; j-- > 0 && calls[j].call != "rename";)
         if (base_name(calls[j].path) == copy)
            copy_synced = true;
      EXPECT_TRUE(copy_synced) << "no sync of " << copy << " before its rename";
      // The directory is synced after the rename, before the next one.
      bool dir_synced = false;
      for (size_t j = i + 1; j < calls.size() && calls[j].call != "rename"; j++)
         if (calls[j].path == dir)
            dir_synced = true;
      EXPECT_TRUE(dir_synced) << "no sync of the directory after the rename";
   }
   EXPECT_EQ(renames, 1);
}

TEST(DurableSaves, EachFileIsSyncedBeforeItsRenameAndTheDirectoryAfter)
{
   ScratchDir dir(false);
   std::string trace = dir.path() + "/trace";
   // The leak checker cannot run under a tracer.
   std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -o '" + trace +
                         "' -e trace=fsync,fdatasync,rename,renameat,renameat2 '" +
                         DUNECOIL_SAVE_EACH_FILE + "'";
   ASSERT_EQ(system(command.c_str()), 0) << "is strace installed?";
   std::vector<SyncCall> calls = read_trace(trace);
   // strace -y names the directory by its real path.
   char *real = realpath(dir.path().c_str(), NULL);
   ASSERT_NE(real, nullptr);
   std::string where = real;
   free(real);
   for (const char *name : { "dunecoil.opt", "dunecoil.scores", "dunecoil.cfg" })
      expect_durable(calls, where, name);
}

}  // namespace
