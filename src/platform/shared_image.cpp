// The shared picture the library hands to the X server: marked for removal once both have it.
#include "platform/shared_image.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <allegro.h>
#include <xalleg.h>

void shared_image_release_at_end(void)
{
#ifdef ALLEGRO_XWINDOWS_WITH_SHM
   XLOCK();
   bool shared = _xwin.display && _xwin.use_shm && _xwin.shminfo.shmid >= 0;
   if (shared) {
      // The server attaches when it handles the library's request: the
      // round trip makes sure it has, since a removed segment can no
      // longer be found by its id.
      XSync(_xwin.display, False);
      shmctl(_xwin.shminfo.shmid, IPC_RMID, NULL);
   }
   XUNLOCK();
#endif
}
