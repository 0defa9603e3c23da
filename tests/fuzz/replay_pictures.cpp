// Replays picture files through the check and the library's reader, for a run under valgrind.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include <initializer_list>

#include <allegro.h>

#include "files/picture.h"

// Usage: replay_pictures FILE...; checks each file and loads every one the
// check accepts, at 16 and at 32 bits. Status 1 when an accepted file does
// not load at its header's size; the refused ones are only counted.
int main(int argc, char **argv)
{
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
      return 2;
   int accepted = 0, failed = 0;
   for (int i = 1; i < argc; i++) {
      PictureSize size;
      unsigned char *bytes;
      if (!picture_read(argv[i], &size, &bytes))
         continue;
      accepted++;
      for (int depth : { 16, 32 }) {
         set_color_depth(depth);
         // As the game loads them: from the bytes read once.
         BITMAP *picture = picture_decode(bytes, size.bytes);
         bool right = picture && picture->w == size.width && picture->h == size.height;
         if (!right) {
            fprintf(stderr, "%s: accepted as %dx%d but not loaded so at %d bits\n", argv[i],
                    size.width, size.height, depth);
            failed++;
         }
         if (picture)
            destroy_bitmap(picture);
      }
      free(bytes);
   }
   printf("%d of %d files accepted, %d loaded wrong\n", accepted, argc - 1, failed);
   return failed == 0 && accepted > 0 ? 0 : 1;
}
