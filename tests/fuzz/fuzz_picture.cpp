// Fuzz target: whatever the picture check takes, Allegro's reader must load at the size the header gives.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <allegro.h>

#include "files/picture.h"

// The library reads pictures only from files: each input goes to one
// file in a private directory, rewritten for every run.
static char picture_dir[256];
static char picture_path[300];

static void remove_picture_dir(void)
{
   unlink(picture_path);
   rmdir(picture_dir);
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      abort();
   // The depth the game's default mode runs at: pictures are converted to it.
   set_color_depth(16);
   const char *temp = getenv("TMPDIR");
   snprintf(picture_dir, sizeof picture_dir, "%s/dunecoil-fuzz-XXXXXX", temp ? temp : P_tmpdir);
   if (!mkdtemp(picture_dir))
      abort();
   snprintf(picture_path, sizeof picture_path, "%s/picture.bmp", picture_dir);
   atexit(remove_picture_dir);
   return 0;
}

static void write_picture(const uint8_t *data, size_t size)
{
   int fd = open(picture_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
   if (fd < 0)
      abort();
   while (size > 0) {
      ssize_t n = write(fd, data, size);
      if (n <= 0)
         abort();
      data += n;
      size -= (size_t)n;
   }
   close(fd);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
   write_picture(data, size);
   // The game's own way: the file read once, then loaded from memory.
   PictureSize expected;
   unsigned char *bytes;
   if (!picture_read(picture_path, &expected, &bytes))
      return 0;
   if (expected.bytes > (long long)size) {
      fprintf(stderr, "accepted %lld bytes of a file of %zu\n", expected.bytes, size);
      abort();
   }
   BITMAP *picture = picture_decode(bytes, expected.bytes);
   free(bytes);
   if (!picture) {
      fprintf(stderr, "accepted, but the library did not load it\n");
      abort();
   }
   if (picture->w != expected.width || picture->h != expected.height) {
      fprintf(stderr, "accepted as %dx%d, loaded as %dx%d\n", expected.width,
              expected.height, picture->w, picture->h);
      abort();
   }
   destroy_bitmap(picture);
   return 0;
}
