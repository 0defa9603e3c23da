// Safe saves: fresh locked temporary copies, the old file's permission bits, fsync and one rename.
#include "files/safe_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

// A temporary copy is the real name, this, and six characters of mkstemp.
// The word after the dot is the game's own mark: a file of the player's
// that merely looks like a copy ("notes.tmp.ABCDEF") is never taken for one.
#define SAFE_FILE_TEMP_TAG  ".tmp.saving-"
enum { SAFE_FILE_RANDOM_CHARS = 6 };

// No save lasts this long: a copy younger than this may belong to a save
// that has made it and not yet locked it, and is left alone.
enum { SAFE_FILE_STALE_SECONDS = 60 };

// A fresh file is readable by everyone, like any other file the player
// makes; a save keeps the permission bits the old one had, never its
// set-id or sticky bits.
enum { SAFE_FILE_NEW_MODE = 0644, SAFE_FILE_PERMISSION_BITS = 0777 };

// What the game itself leaves when a save dies: one plain file of this
// user's, with one name, older than any save that is still going.
static bool safe_file_is_own_leftover(const struct stat *held)
{
   return S_ISREG(held->st_mode) && held->st_nlink == 1 && held->st_uid == geteuid() &&
          held->st_mtime + SAFE_FILE_STALE_SECONDS <= time(NULL);
}

// A copy whose save was cut short by a crash lost its lock with its
// process: one that can be locked belongs to nobody.
static bool safe_file_is_stale(const char *entry)
{
   int fd = open(entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
   if (fd < 0)
      return false;
   struct stat held, named;
   bool stale = fstat(fd, &held) == 0 && safe_file_is_own_leftover(&held) &&
                flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                lstat(entry, &named) == 0 && named.st_ino == held.st_ino &&
                named.st_dev == held.st_dev;
   close(fd);
   return stale;
}

static void safe_file_remove_stale(const char *name)
{
   char prefix[SAFE_FILE_MAX_NAME + sizeof SAFE_FILE_TEMP_TAG];
   snprintf(prefix, sizeof prefix, "%s%s", name, SAFE_FILE_TEMP_TAG);
   size_t prefix_length = strlen(prefix);
   DIR *dir = opendir(".");
   if (!dir)
      return;
   while (struct dirent *entry = readdir(dir)) {
      if (strncmp(entry->d_name, prefix, prefix_length) != 0 ||
          strlen(entry->d_name) != prefix_length + SAFE_FILE_RANDOM_CHARS)
         continue;
      if (safe_file_is_stale(entry->d_name))
         unlink(entry->d_name);
   }
   closedir(dir);
}

// The process's file-creation mask, which only umask itself can tell.
static mode_t safe_file_umask(void)
{
   mode_t mask = umask(0);
   umask(mask);
   return mask;
}

int safe_file_begin(SafeFile *file, const char *name)
{
   file->fd = -1;
   file->temp[0] = '\0';
   if (strlen(name) > SAFE_FILE_MAX_NAME || strchr(name, '/'))
      return ENAMETOOLONG;
   snprintf(file->name, sizeof file->name, "%s", name);
   safe_file_remove_stale(name);
   snprintf(file->temp, sizeof file->temp, "%s%sXXXXXX", name, SAFE_FILE_TEMP_TAG);
   // mkstemp creates with O_EXCL: a name taken by anything, a planted link
   // among them, is never opened.
   int fd = mkostemp(file->temp, O_CLOEXEC);
   if (fd < 0) {
      file->temp[0] = '\0';
      return errno;
   }
   // Locked before anything is written, so that a cleaner of another copy
   // passes it over from now on.
   if (flock(fd, LOCK_EX) != 0 ||
       fchmod(fd, SAFE_FILE_NEW_MODE & ~safe_file_umask()) != 0) {
      int error = errno;
      close(fd);
      unlink(file->temp);
      file->temp[0] = '\0';
      return error;
   }
   file->fd = fd;
   return 0;
}

// The copy takes the bits of the file it replaces, when that is a file.
static int safe_file_take_mode(const SafeFile *file)
{
   struct stat old;
   if (lstat(file->name, &old) != 0 || !S_ISREG(old.st_mode))
      return 0;
   if (fchmod(file->fd, old.st_mode & SAFE_FILE_PERMISSION_BITS) != 0)
      return errno;
   return 0;
}

// The rename is only durable once the directory that holds both names is
// on disk too.
static void safe_file_sync_directory(void)
{
   int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   if (dir < 0)
      return;
   fsync(dir);
   close(dir);
}

// A file the game cannot read may hold what it could not see: a save
// over it would lose that for good.
static int safe_file_check_readable(const SafeFile *file)
{
   struct stat old;
   if (stat(file->name, &old) != 0 || !S_ISREG(old.st_mode))
      return 0;
   return access(file->name, R_OK) == 0 ? 0 : errno;
}

int safe_file_commit(SafeFile *file, bool durable)
{
   if (file->fd < 0)
      return EBADF;
   int error = safe_file_check_readable(file);
   if (error == 0)
      error = safe_file_take_mode(file);
   if (error == 0 && durable && fsync(file->fd) != 0)
      error = errno;
   if (error == 0 && rename(file->temp, file->name) != 0)
      error = errno;
   // The lock is let go only now, with the copy in place or given up.
   if (close(file->fd) != 0 && error == 0)
      error = errno;
   file->fd = -1;
   if (error != 0) {
      unlink(file->temp);
      file->temp[0] = '\0';
      return error;
   }
   file->temp[0] = '\0';
   if (durable)
      safe_file_sync_directory();
   return 0;
}

// Gives the copy a second name only where none is: a file system that
// cannot rename that way still makes a link only to a free name.
static int safe_file_take_free_name(const char *temp, const char *name)
{
   if (renameat2(AT_FDCWD, temp, AT_FDCWD, name, RENAME_NOREPLACE) == 0)
      return 0;
   if (errno != EINVAL && errno != ENOSYS)
      return errno;
   if (link(temp, name) != 0)
      return errno;
   unlink(temp);
   return 0;
}

int safe_file_commit_new(SafeFile *file, const char *name)
{
   if (file->fd < 0)
      return EBADF;
   if (strlen(name) > SAFE_FILE_MAX_NAME || strchr(name, '/'))
      return ENAMETOOLONG;
   int error = fsync(file->fd) == 0 ? safe_file_take_free_name(file->temp, name) : errno;
   if (error == EEXIST)
      return EEXIST;
   // The lock is let go only now, with the copy in place or given up.
   if (close(file->fd) != 0 && error == 0)
      error = errno;
   file->fd = -1;
   if (error != 0)
      unlink(file->temp);
   file->temp[0] = '\0';
   if (error == 0)
      safe_file_sync_directory();
   return error;
}

void safe_file_abort(SafeFile *file)
{
   if (file->fd >= 0)
      close(file->fd);
   if (file->temp[0])
      unlink(file->temp);
   file->fd = -1;
   file->temp[0] = '\0';
}

int safe_file_write_all(int fd, const void *bytes, size_t size)
{
   const unsigned char *at = (const unsigned char *)bytes;
   while (size > 0) {
      ssize_t written = write(fd, at, size);
      if (written < 0 && errno == EINTR)
         continue;
      if (written < 0)
         return errno;
      if (written == 0)
         return ENOSPC;
      at += written;
      size -= (size_t)written;
   }
   return 0;
}

int safe_file_set_aside(const char *name, bool move, char *aside)
{
   if (strlen(name) > SAFE_FILE_MAX_NAME || strchr(name, '/'))
      return ENAMETOOLONG;
   for (int n = 0; n < SAFE_FILE_ASIDE_MAX; n++) {
      if (n == 0)
         snprintf(aside, SAFE_FILE_ASIDE_BYTES, "%s.bad", name);
      else
         snprintf(aside, SAFE_FILE_ASIDE_BYTES, "%s.bad.%d", name, n);
      // A link never takes a name that is there, as a rename would.
      if (link(name, aside) != 0) {
         if (errno == EEXIST)
            continue;
         return errno;
      }
      if (move && unlink(name) != 0) {
         int error = errno;
         unlink(aside);
         return error;
      }
      return 0;
   }
   return EEXIST;
}

// The poll of a lock held elsewhere: short enough to be no visible wait.
enum { SAFE_FILE_LOCK_POLL_MS = 10 };

volatile sig_atomic_t safe_file_hurry = 0;

int safe_file_lock_directory(int dir)
{
   for (int waited = 0;; waited += SAFE_FILE_LOCK_POLL_MS) {
      if (flock(dir, LOCK_EX | LOCK_NB) == 0)
         return 0;
      if (errno != EWOULDBLOCK && errno != EINTR)
         return errno;
      // A quit shortens the wait, even one under way; it never skips it.
      if (waited >= (safe_file_hurry ? SAFE_FILE_HURRY_WAIT_MS : SAFE_FILE_LOCK_WAIT_MS))
         break;
      usleep(SAFE_FILE_LOCK_POLL_MS * 1000);
   }
   return SAFE_FILE_LOCK_TIMEOUT;
}

static int safe_file_write_once(const char *name, const void *bytes, size_t size)
{
   SafeFile file;
   int error = safe_file_begin(&file, name);
   if (error != 0)
      return error;
   error = safe_file_write_all(file.fd, bytes, size);
   if (error != 0) {
      safe_file_abort(&file);
      return error;
   }
   return safe_file_commit(&file, true);
}

int safe_file_write(const char *name, const void *bytes, size_t size)
{
   int error = safe_file_write_once(name, bytes, size);
   // Another copy's cleaner can take a copy in the moment between its
   // making and its lock: then it is gone at the rename, and once more
   // does it.
   if (error == ENOENT)
      error = safe_file_write_once(name, bytes, size);
   return error;
}
