// Pending saves: one file per copy of the game, named by its process, claimed by rename before its contents are merged.
#include "files/pending_file.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "files/regular_file.h"
#include "files/safe_file.h"

#define PENDING_TAG  ".pending."

// A safe save's own temporary copies carry this: they are no pending file.
#define PENDING_TEMP_MARK  ".tmp."

// This copy's name among the pending files: its process and the moment
// it first needed one, so that a later process with the same number never
// takes its name.
static const char *pending_file_id(void)
{
   static char id[48];
   if (id[0] == '\0') {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      snprintf(id, sizeof id, "%ld-%lx%lx", (long)getpid(), (unsigned long)now.tv_sec,
               (unsigned long)now.tv_nsec);
   }
   return id;
}

static std::string pending_file_own(const char *base)
{
   return std::string(base) + PENDING_TAG + pending_file_id();
}

int pending_file_write(const char *base, const void *bytes, size_t size)
{
   if (strlen(base) > PENDING_FILE_MAX_BASE)
      return ENAMETOOLONG;
   return safe_file_write(pending_file_own(base).c_str(), bytes, size);
}

void pending_file_drop(const char *base)
{
   unlink(pending_file_own(base).c_str());
}

// Reads a whole pending file of at most `most` bytes. False when it
// cannot be read, or is longer.
static bool pending_file_read(const std::string &name, size_t most,
                              std::vector<unsigned char> *bytes)
{
   long long length;
   int fd = regular_file_open(name.c_str(), &length);
   if (fd < 0)
      return false;
   bool fits = length >= 0 && (unsigned long long)length <= most;
   bytes->resize(fits ? (size_t)length : 0);
   ssize_t got = fits ? regular_file_read(fd, bytes->data(), bytes->size()) : -1;
   close(fd);
   return fits && got == (ssize_t)bytes->size();
}

// The names of the pending files for `base` now in the directory.
static std::vector<std::string> pending_file_list(const char *base)
{
   std::vector<std::string> names;
   std::string prefix = std::string(base) + PENDING_TAG;
   DIR *dir = opendir(".");
   if (!dir)
      return names;
   while (struct dirent *entry = readdir(dir)) {
      if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
          !strstr(entry->d_name, PENDING_TEMP_MARK))
         names.push_back(entry->d_name);
   }
   closedir(dir);
   return names;
}

void pending_file_claim(const char *base, size_t most, PendingClaim *claim)
{
   claim->names.clear();
   claim->bytes.clear();
   static unsigned claims;
   for (const std::string &name : pending_file_list(base)) {
      // The claim is itself a pending file's name: a copy that dies
      // before its save leaves it for the next one.
      char claimed[PENDING_FILE_MAX_BASE + 96];
      snprintf(claimed, sizeof claimed, "%s" PENDING_TAG "%s-c%u", base, pending_file_id(),
               claims++);
      if (rename(name.c_str(), claimed) != 0)
         continue;
      std::vector<unsigned char> bytes;
      if (!pending_file_read(claimed, most, &bytes))
         continue;
      claim->names.push_back(claimed);
      claim->bytes.push_back(bytes);
   }
}

void pending_file_release(PendingClaim *claim)
{
   for (const std::string &name : claim->names)
      unlink(name.c_str());
   claim->names.clear();
   claim->bytes.clear();
}

void pending_file_peek(const char *base, size_t most, std::vector<std::vector<unsigned char>> *all)
{
   all->clear();
   for (const std::string &name : pending_file_list(base)) {
      std::vector<unsigned char> bytes;
      if (pending_file_read(name, most, &bytes))
         all->push_back(bytes);
   }
}
