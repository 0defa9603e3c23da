// Regular files only: opening without blocking, refusing what is no plain file, reading whole.
#include "files/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Opens a file and judges it through the descriptor, not the name, so the file checked is the one
// later read; the caller closes it.
int regular_file_open(const char *name, long long *length)
{
   int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
   if (fd < 0)
      return -1;
   struct stat st;
   if (fstat(fd, &st) != 0) {
      // close may overwrite errno, so the reason from fstat is saved first.
      int error = errno;
      close(fd);
      errno = error;
      return -1;
   }
   if (!S_ISREG(st.st_mode)) {
      close(fd);
      errno = 0;
      return -1;
   }
   *length = (long long)st.st_size;
   return fd;
}

int regular_file_open_failure(int error)
{
   // An error of 0, meaning no regular file, passes through as 0.
   return error == ENOENT ? 0 : error;
}

ssize_t regular_file_read(int fd, unsigned char *bytes, size_t size)
{
   size_t got = 0;
   while (got < size) {
      ssize_t n = read(fd, bytes + got, size - got);
      if (n < 0 && errno == EINTR)
         continue;
      if (n < 0)
         return -1;
      if (n == 0)
         break;
      // After 20 of 54 bytes, the next call asks for 34.
      got += (size_t)n;
   }
   return (ssize_t)got;
}
