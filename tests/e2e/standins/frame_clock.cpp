// A witness of the frames, preloaded into the game: every copy onto the screen is noted with the moment it was made.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <allegro.h>

// Only with DUNECOIL_E2E_FRAMES naming the file, which only the tests
// set: each frame appends its moment there, in microseconds of the
// monotonic clock, one decimal number a line.
extern "C" void blit(BITMAP *source, BITMAP *dest, int source_x, int source_y, int dest_x,
                     int dest_y, int width, int height)
{
   typedef void (*BlitFunction)(BITMAP *, BITMAP *, int, int, int, int, int, int);
   static BlitFunction library_blit = (BlitFunction)dlsym(RTLD_NEXT, "blit");
   library_blit(source, dest, source_x, source_y, dest_x, dest_y, width, height);
   static int fd = -2;
   if (fd == -2) {
      const char *path = getenv("DUNECOIL_E2E_FRAMES");
      fd = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
   }
   if (fd < 0 || dest != screen || width < SCREEN_W / 2)
      return;
   struct timespec now;
   clock_gettime(CLOCK_MONOTONIC, &now);
   char line[32];
   int length = 0;
   long long us = (long long)now.tv_sec * 1000000LL + now.tv_nsec / 1000;
   char digits[24];
   int count = 0;
   do {
      digits[count++] = (char)('0' + us % 10);
      us /= 10;
   } while (us > 0);
   while (count > 0)
      line[length++] = digits[--count];
   line[length++] = '\n';
   ssize_t written = write(fd, line, (size_t)length);
   (void)written;
}
