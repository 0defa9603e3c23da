// A slow X connection, preloaded into the game: each read of what the X server sends is held back a moment.
#include <dlfcn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>

// About what a reply takes from a busy X server, or over a link to another machine. Requests
// that wait for their answers one by one then cost this each, while the rest of the game's
// work runs at its own speed.
static const long REPLY_DELAY_NS = 1000000;

typedef ssize_t (*ReceiveFunction)(int, struct msghdr *, int);

// Whether the socket leads to an X server: the path or abstract name of its peer ends in
// ".X11-unix/X" and the display's number.
static bool leads_to_x(int fd)
{
   struct sockaddr_un peer;
   socklen_t size = sizeof peer;
   if (getpeername(fd, (struct sockaddr *)&peer, &size) != 0 || peer.sun_family != AF_UNIX ||
       size <= sizeof peer.sun_family + 1)
      return false;
   // An abstract name starts with a zero byte.
   const char *name = peer.sun_path[0] ? peer.sun_path : peer.sun_path + 1;
   return strstr(name, ".X11-unix/X") != nullptr;
}

// The X library reads everything the server sends through recvmsg.
extern "C" ssize_t recvmsg(int fd, struct msghdr *message, int flags)
{
   static ReceiveFunction next = (ReceiveFunction)dlsym(RTLD_NEXT, "recvmsg");
   ssize_t received = next(fd, message, flags);
   if (received > 0 && leads_to_x(fd)) {
      struct timespec delay = { 0, REPLY_DELAY_NS };
      nanosleep(&delay, nullptr);
   }
   return received;
}
