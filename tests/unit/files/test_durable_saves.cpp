// Durable saves, seen from outside: strace shows each file's copy synced before its rename and the directory after.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "history/table_file.h"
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

// Copies of the game ending their games together on a disk whose every
// sync takes half a second, each through the real saves of a game over
// and of a quit, with a quit signal in the middle of their saves or
// without. No game and no top score is lost: what a busy table could not
// take waits beside it, and the next save of any copy takes it in.
struct TogetherCase {
   int copies;
   bool quit_signal;
};

class EndingTogether : public ::testing::TestWithParam<TogetherCase> {};

// Starts a copy of the game's end for `score`, waiting on `gate`; it
// writes one byte to `ready` once it is set to go.
pid_t start_copy(int gate, int ready, int score, bool slow)
{
   pid_t pid = fork();
   if (pid != 0)
      return pid;
   dup2(gate, STDIN_FILENO);
   dup2(ready, STDOUT_FILENO);
   int quiet = open("/dev/null", O_WRONLY);
   dup2(quiet, STDERR_FILENO);
   if (slow)
      setenv("LD_PRELOAD", DUNECOIL_SLOW_SYNC, 1);
   setenv("ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0", 1);
   std::string arg = std::to_string(score);
   execl(DUNECOIL_END_A_GAME, "end_a_game", arg.c_str(), (char *)nullptr);
   _exit(127);
}

int run_to_end(pid_t pid)
{
   int status = -1;
   waitpid(pid, &status, 0);
   return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int> table_scores(const Table &table)
{
   std::vector<int> found;
   for (const Recording &r : table.entries)
      found.push_back(r.score);
   return found;
}

int pending_files(void)
{
   int count = 0;
   DIR *dir = opendir(".");
   while (struct dirent *entry = readdir(dir))
      if (strstr(entry->d_name, ".pending.")) {
         ADD_FAILURE() << "left: " << entry->d_name;
         count++;
      }
   closedir(dir);
   return count;
}

TEST_P(EndingTogether, NoGameAndNoTopScoreIsLost)
{
   const TogetherCase &c = GetParam();
   ScratchDir dir(false);
   int gate[2];
   // Only each copy's standard input stays open in it: the gate opens for all at once.
   ASSERT_EQ(pipe2(gate, O_CLOEXEC), 0);
   int ready[2];
   ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
   std::vector<pid_t> copies;
   std::vector<int> expected;
   for (int i = 0; i < c.copies; i++) {
      expected.insert(expected.begin(), 10 * (i + 1));
      copies.push_back(start_copy(gate[0], ready[1], 10 * (i + 1), true));
   }
   close(gate[0]);
   close(ready[1]);
   // Every copy handles the quit signals and has read the files as they
   // were at its start: a copy still starting on a busy machine would be
   // ended by the signal before it had a game to keep.
   char byte;
   for (int i = 0; i < c.copies; i++)
      ASSERT_EQ(read(ready[0], &byte, 1), 1) << "a copy ended before it was ready";
   close(ready[0]);
   close(gate[1]);
   if (c.quit_signal) {
      // Each is asked to quit while the others hold the lock.
      usleep(700 * 1000);
      for (pid_t pid : copies)
         kill(pid, SIGTERM);
   }
   for (pid_t pid : copies)
      EXPECT_EQ(run_to_end(pid), 0);
   // Each game is in the table or waits beside it, and so does the best
   // top score.
   Table kept;
   ASSERT_EQ(table_file_load(&kept), 0);
   table_file_load_pending(&kept);
   EXPECT_EQ(table_scores(kept), expected);
   settings_load();
   EXPECT_EQ(settings.top_score, expected.front());
   // The next copy's saves take in whatever waited.
   int gate_next[2];
   ASSERT_EQ(pipe2(gate_next, O_CLOEXEC), 0);
   int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
   pid_t next = start_copy(gate_next[0], nowhere, 0, false);
   close(nowhere);
   close(gate_next[0]);
   close(gate_next[1]);
   EXPECT_EQ(run_to_end(next), 0);
   Table on_disk;
   ASSERT_EQ(table_file_load(&on_disk), 0);
   EXPECT_EQ(table_scores(on_disk), expected);
   std::string opt = dir.read_file(SETTINGS_FILE);
   ASSERT_EQ(opt.size(), (size_t)SETTINGS_FILE_SIZE);
   EXPECT_EQ((unsigned char)opt[11], expected.front());
   EXPECT_EQ(pending_files(), 0);
}

INSTANTIATE_TEST_SUITE_P(Copies, EndingTogether, ::testing::Values(
   TogetherCase{ 3, false }, TogetherCase{ 5, false }, TogetherCase{ 5, true }),
   [](const ::testing::TestParamInfo<TogetherCase> &info) {
      return std::to_string(info.param.copies) +
             (info.param.quit_signal ? "WithAQuitSignal" : "WithoutASignal");
   });

}  // namespace
