// The window's identity on the desktop: the X class, the name and the icons, set on whichever window the library shows.
#include "platform/window_identity.h"

#include <string.h>
#include <unistd.h>

#include <allegro.h>
#include <xalleg.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

// The icon as XPM data, made by tools/make_pictures.cpp beside the desktop icons.
#include "../../data/icons/dunecoil-48.xpm"
// The same icon at three sizes as _NET_WM_ICON words, made there too.
#include "../../data/icons/dunecoil-net-icons.h"

// The library's X11 driver reads this for the window's icon when it makes the window. Its
// headers do not declare it; the shared library exports it.
extern "C" void *allegro_icon;

void window_identity_set(void)
{
   allegro_icon = const_cast<char **>(dunecoil_icon_xpm);
   xwin_set_window_name(WINDOW_CLASS_NAME, WINDOW_CLASS_GROUP);
}

static void set_class(Display *display, Window window)
{
   XClassHint hint;
   hint.res_name = const_cast<char *>(WINDOW_CLASS_NAME);
   hint.res_class = const_cast<char *>(WINDOW_CLASS_GROUP);
   XSetClassHint(display, window, &hint);
}

static void set_names(Display *display, Window window)
{
   XStoreName(display, window, WINDOW_TITLE);
   XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                   XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                   (const unsigned char *)WINDOW_TITLE, (int)strlen(WINDOW_TITLE));
}

// Xlib takes 32-bit properties as longs, whatever their width.
static void set_net_icons_and_pid(Display *display, Window window)
{
   XChangeProperty(display, window, XInternAtom(display, "_NET_WM_ICON", False), XA_CARDINAL, 32,
                   PropModeReplace, (const unsigned char *)dunecoil_net_icons,
                   (int)(sizeof dunecoil_net_icons / sizeof dunecoil_net_icons[0]));
   unsigned long pid = (unsigned long)getpid();
   XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                   PropModeReplace, (const unsigned char *)&pid, 1);
}

// The library gives its icon to the managed window only: a full-screen one borrows it.
static void share_old_icon(Display *display, Window window)
{
   if (_xwin.wm_window == None || _xwin.wm_window == window)
      return;
   XWMHints *hints = XGetWMHints(display, _xwin.wm_window);
   if (!hints)
      return;
   XSetWMHints(display, window, hints);
   XFree(hints);
}

static void identify(Display *display, Window window)
{
   set_class(display, window);
   set_names(display, window);
   set_net_icons_and_pid(display, window);
   share_old_icon(display, window);
}

void window_identity_apply(void)
{
   if (system_driver == NULL || system_driver->id != SYSTEM_XWINDOWS)
      return;
   // The library keeps its own copy of the title, which it gives the window it makes next.
   set_window_title(WINDOW_TITLE);
   XLOCK();
   Display *display = _xwin.display;
   // The library draws into a child of the top-level window: the managed one in a window, its
   // own override-redirect one in full screen. A desktop may look at either top level.
   const Window windows[] = { _xwin.wm_window, _xwin.fs_window };
   if (display) {
      for (Window window : windows)
         if (window != None)
            identify(display, window);
      XFlush(display);
   }
   XUNLOCK();
}

// Stands in for the library's window defaults once the window is going for good.
static void window_left_as_it_is(void)
{
}

void window_identity_leave(void)
{
   if (system_driver == NULL || system_driver->id != SYSTEM_XWINDOWS)
      return;
   XLOCK();
   _xwin_window_defaultor = window_left_as_it_is;
   XUNLOCK();
}

// Whether `window` is one of the game's top-level windows or lies inside one.
static bool window_is_the_games(Display *display, Window window)
{
   const Window own[] = { _xwin.wm_window, _xwin.fs_window, _xwin.window };
   Window root = DefaultRootWindow(display);
   while (window != None && window != root) {
      for (Window w : own)
         if (w != None && w == window)
            return true;
      Window parent, window_root;
      Window *children = NULL;
      unsigned int count = 0;
      if (!XQueryTree(display, window, &window_root, &parent, &children, &count))
         return false;
      if (children)
         XFree(children);
      window = parent;
   }
   return false;
}

bool window_identity_has_focus(void)
{
   if (system_driver == NULL || system_driver->id != SYSTEM_XWINDOWS)
      return true;
   XLOCK();
   bool ours = true;
   if (_xwin.display) {
      Window focus = None;
      int revert;
      XGetInputFocus(_xwin.display, &focus, &revert);
      // Between the old window going and the new one taking the focus, no window has it: that
      // is no other program's window either.
      ours = focus == None || focus == PointerRoot || focus == DefaultRootWindow(_xwin.display) ||
             window_is_the_games(_xwin.display, focus);
   }
   XUNLOCK();
   return ours;
}
