// A slow disk, preloaded into copies of the game's save code: every fsync and fdatasync waits before it goes to the disk.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

// How long each sync waits, in milliseconds: DUNECOIL_SYNC_MS, which only
// the tests set, or half a second, as a busy network home can take.
static void slow_sync_wait(void)
{
   const char *set = getenv("DUNECOIL_SYNC_MS");
   long ms = set ? strtol(set, nullptr, 10) : 500;
   usleep((useconds_t)ms * 1000);
}

extern "C" int fsync(int fd)
{
   static int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
   slow_sync_wait();
   return real(fd);
}

extern "C" int fdatasync(int fd)
{
   static int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
   slow_sync_wait();
   return real(fd);
}
