// Preloaded into the game by the test of late quit signals: each one arrives once the process has nothing left to run but its end.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

// Exit handlers run last first: this one, registered before the game's
// main and the library's start, runs after them all, once the library
// has put back the handlers that were there before it.
static void late_quit_signals(void)
{
   kill(getpid(), SIGTERM);
   kill(getpid(), SIGHUP);
   kill(getpid(), SIGINT);
}

__attribute__((constructor)) static void late_quit_signals_install(void)
{
   atexit(late_quit_signals);
}
