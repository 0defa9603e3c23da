// The X server going away: the X library's fatal-error hooks, and the library's X work stopped once the connection is dead.
#include "platform/lost_display.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include <allegro.h>
#include <xalleg.h>
#include <allegro/platform/aintunix.h>

#include "platform/quit.h"
#include "platform/wake.h"

enum { DISPLAY_NAME_SIZE = 256 };

// Set once, by whichever thread meets the broken connection; read by any.
static std::atomic<bool> display_lost{false};
// The display's name, kept at the start: the dead connection is not to be looked into.
static char display_name[DISPLAY_NAME_SIZE];
// The library's own screen update, which the game's stands in front of.
static void (*library_redrawer)(int x, int y, int w, int h);

// The X library calls this on the thread whose call met the broken connection, after marking
// the connection dead (every later call returns at once) and taking the display's lock for
// that thread. The lock goes back, or every other thread's next X call would wait for ever; the
// main thread is told to wind down, and the thread goes back to what it was doing. Returning is
// allowed once the exit hook below is set; blocking here instead would keep the library's own
// X lock too (its input thread holds it for each round), and the main thread's next screen
// update would wait for it for ever.
static int display_connection_broke(Display *display)
{
   XUnlockDisplay(display);
   if (!display_lost.exchange(true)) {
      close_requested = true;
      wake_input();
   }
   return 0;
}

// Called after the handler above; by default it would end the process there and then, on
// whatever thread, with nothing saved.
static void display_exit_refused(Display *display, void *data)
{
   (void)display;
   (void)data;
}

// The library's rounds of X input (its background thread, every 10 ms): nothing is to be
// read from a dead connection, and its requests would pile up unsent.
static void input_unless_lost(void)
{
   if (!display_lost.load())
      _xwin_private_handle_input();
}

// Each change to the screen is copied to the window through here; the menus still draw as
// they close after the loss, and nothing of it can be sent.
static void redraw_unless_lost(int x, int y, int w, int h)
{
   if (!display_lost.load())
      library_redrawer(x, y, w, h);
}

// Any other exit after the loss (a first-run dialog cancelled as it closes, a failure that
// ends the game) ends the same way. Registered after allegro_init, so it runs before the
// library's own exit.
static void end_if_lost(void)
{
   if (display_lost.load())
      lost_display_end();
}

void lost_display_watch(void)
{
   if (system_driver == NULL || system_driver->id != SYSTEM_XWINDOWS)
      return;
   atexit(end_if_lost);
   XLOCK();
   if (_xwin.display) {
      snprintf(display_name, sizeof display_name, "%s", DisplayString(_xwin.display));
      XSetIOErrorHandler(display_connection_broke);
      XSetIOErrorExitHandler(_xwin.display, display_exit_refused, NULL);
      _xwin_input_handler = input_unless_lost;
      library_redrawer = _xwin_window_redrawer;
      _xwin_window_redrawer = redraw_unless_lost;
   }
   XUNLOCK();
}

bool lost_display_happened(void)
{
   return display_lost.load();
}

void lost_display_end(void)
{
   fprintf(stderr, "dunecoil: lost the connection to the X display %s; the game ended as at a quit\n",
           display_name);
   fflush(stdout);
   _exit(1);
}
