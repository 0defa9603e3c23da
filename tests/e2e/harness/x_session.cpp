// The private X server: starting Xvfb, finding the window, fake input and screen captures.
#include "x_session.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// The screen is as large as any mode the tests choose (1920x1080 the
// largest); 24 bits like a desktop, so the first-run dialog offers the
// usual depths.
#define XVFB_SCREEN "1920x1200x24"

// How long a press is held: longer than a logic step (20 ms) and a frame.
static const std::chrono::milliseconds HOLD(70);
static const int XVFB_START_TIMEOUT_MS = 10000;

// How long openbox may take to announce itself on the root window.
static const int WINDOW_MANAGER_TIMEOUT_MS = 10000;

static pid_t xvfb_pid = -1;
static pid_t window_manager_pid = -1;
static Display *display = nullptr;
static std::string display_name;

// The game's window can vanish between a lookup and a request (a mode
// change, the end of the process); such errors are expected, not fatal.
static int ignore_x_error(Display *, XErrorEvent *)
{
   return 0;
}

static pid_t spawn_xvfb(int display_fd_out)
{
   pid_t pid = fork();
   if (pid != 0)
      return pid;
   // A test process that is killed takes its X server with it.
   prctl(PR_SET_PDEATHSIG, SIGTERM);
   int null_fd = open("/dev/null", O_RDWR);
   dup2(null_fd, STDOUT_FILENO);
   dup2(null_fd, STDERR_FILENO);
   dup2(display_fd_out, 3);
   execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", XVFB_SCREEN,
          "-nolisten", "tcp", (char *)nullptr);
   _exit(127);
}

// Xvfb writes the number of the display it took, then a newline.
static bool read_display_number(int fd, std::string *number)
{
   char c;
   for (;;) {
      struct pollfd p = { fd, POLLIN, 0 };
      if (poll(&p, 1, XVFB_START_TIMEOUT_MS) <= 0 || read(fd, &c, 1) != 1)
         return false;
      if (c == '\n')
         return !number->empty();
      *number += c;
   }
}

bool x_session_start(std::string *error)
{
   int fds[2];
   if (pipe(fds) != 0) {
      *error = "pipe failed";
      return false;
   }
   xvfb_pid = spawn_xvfb(fds[1]);
   close(fds[1]);
   std::string number;
   bool ok = read_display_number(fds[0], &number);
   close(fds[0]);
   if (!ok) {
      *error = "Xvfb did not start (is the xvfb package installed?)";
      return false;
   }
   display_name = ":" + number;
   display = XOpenDisplay(display_name.c_str());
   if (!display) {
      *error = "cannot connect to Xvfb on " + display_name;
      return false;
   }
   XSetErrorHandler(ignore_x_error);
   int event, err, major, minor;
   if (!XTestQueryExtension(display, &event, &err, &major, &minor)) {
      *error = "Xvfb has no XTest extension";
      return false;
   }
   return true;
}

static void end_child(pid_t *pid, int signal_number)
{
   if (*pid > 0) {
      kill(*pid, signal_number);
      waitpid(*pid, nullptr, 0);
   }
   *pid = -1;
}

void x_session_stop(void)
{
   end_child(&window_manager_pid, SIGTERM);
   if (display)
      XCloseDisplay(display);
   display = nullptr;
   end_child(&xvfb_pid, SIGTERM);
}

// A window manager that runs sets this on the root window (EWMH).
static bool window_manager_announced(void)
{
   Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
   Atom type;
   int format;
   unsigned long count, after;
   unsigned char *data = nullptr;
   bool set = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                 AnyPropertyType, &type, &format, &count, &after,
                                 &data) == Success && count == 1;
   if (data)
      XFree(data);
   return set;
}

bool x_session_start_window_manager(std::string *error)
{
   window_manager_pid = fork();
   if (window_manager_pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      setenv("DISPLAY", display_name.c_str(), 1);
      execlp("openbox", "openbox", "--sm-disable", (char *)nullptr);
      _exit(127);
   }
   for (int waited = 0; waited < WINDOW_MANAGER_TIMEOUT_MS; waited += 20) {
      if (window_manager_announced())
         return true;
      if (waitpid(window_manager_pid, nullptr, WNOHANG) == window_manager_pid) {
         window_manager_pid = -1;
         break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
   }
   *error = "openbox did not start (is the openbox package installed?)";
   return false;
}

void x_session_stop_window_manager(void)
{
   end_child(&window_manager_pid, SIGTERM);
}

bool x_session_kill_server(void)
{
   end_child(&window_manager_pid, SIGKILL);
   // The test's own connection goes first: Xlib would end this process at
   // its next request to a server that is gone.
   if (display)
      XCloseDisplay(display);
   display = nullptr;
   end_child(&xvfb_pid, SIGKILL);
   std::string ignored;
   return x_session_start(&ignored);
}

pid_t x_session_server_pid(void)
{
   return xvfb_pid;
}

const std::string &x_session_display(void)
{
   return display_name;
}

// The window a window manager manages inside `frame` (the one it gave a
// WM_STATE), or None: a bare server's windows have no frame.
static Window managed_client(Window frame, int depth)
{
   Atom state = XInternAtom(display, "WM_STATE", False);
   Atom type;
   int format;
   unsigned long count, after;
   unsigned char *data = nullptr;
   bool managed = XGetWindowProperty(display, frame, state, 0, 0, False, AnyPropertyType,
                                     &type, &format, &count, &after, &data) == Success &&
                  type != None;
   if (data)
      XFree(data);
   if (managed)
      return frame;
   Window root_return, parent, found = None;
   Window *children = nullptr;
   unsigned int n = 0;
   if (depth > 0 && XQueryTree(display, frame, &root_return, &parent, &children, &n))
      for (unsigned int i = 0; i < n && found == None; i++)
         found = managed_client(children[i], depth - 1);
   if (children)
      XFree(children);
   return found;
}

static GameWindow window_on_screen(Window window, const XWindowAttributes &attributes)
{
   GameWindow found;
   found.id = window;
   found.width = attributes.width;
   found.height = attributes.height;
   Window child;
   XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &found.x,
                         &found.y, &child);
   return found;
}

GameWindow x_find_window(void)
{
   GameWindow found, client;
   Window root_return, parent;
   Window *children = nullptr;
   unsigned int count = 0;
   if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent,
                   &children, &count))
      return found;
   // The last viewable child is the top of the stack; under a window
   // manager, the last frame that holds a client.
   for (unsigned int i = 0; i < count; i++) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) ||
          attributes.map_state != IsViewable)
         continue;
      found = window_on_screen(children[i], attributes);
      Window managed = managed_client(children[i], 2);
      if (managed != None && XGetWindowAttributes(display, managed, &attributes))
         client = window_on_screen(managed, attributes);
   }
   if (children)
      XFree(children);
   return client.id != 0 ? client : found;
}

bool x_window_full_screen(const GameWindow &window)
{
   XWindowAttributes attributes;
   return window.id != 0 && XGetWindowAttributes(display, window.id, &attributes) &&
          attributes.override_redirect;
}

static void pause_for_hold(void)
{
   std::this_thread::sleep_for(HOLD);
}

void x_pointer_move(int x, int y)
{
   XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
   XSync(display, False);
   pause_for_hold();
}

void x_pointer_where(int *x, int *y)
{
   Window root, child;
   int window_x, window_y;
   unsigned int buttons;
   XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y,
                 &window_x, &window_y, &buttons);
}

void x_click(int x, int y)
{
   x_pointer_move(x, y);
   XTestFakeButtonEvent(display, Button1, True, CurrentTime);
   XSync(display, False);
   pause_for_hold();
   XTestFakeButtonEvent(display, Button1, False, CurrentTime);
   XSync(display, False);
   pause_for_hold();
}

void x_button(bool down)
{
   XTestFakeButtonEvent(display, Button1, down ? True : False, CurrentTime);
   XSync(display, False);
}

// The keys x_keys_add gave a symbol: this connection's copy of the map
// is not told of the change.
static std::map<KeySym, KeyCode> added_keys;

static void key_event(const char *keysym, bool down)
{
   KeySym sym = XStringToKeysym(keysym);
   auto added = added_keys.find(sym);
   KeyCode code = added != added_keys.end() ? added->second : XKeysymToKeycode(display, sym);
   XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
   XSync(display, False);
}

void x_key_down(const char *keysym)
{
   key_event(keysym, true);
}

void x_key_up(const char *keysym)
{
   key_event(keysym, false);
}

void x_key_tap(const char *keysym)
{
   key_event(keysym, true);
   pause_for_hold();
   key_event(keysym, false);
   pause_for_hold();
}

bool x_keys_add(const std::vector<std::string> &keysyms)
{
   int first, last, per_code;
   XDisplayKeycodes(display, &first, &last);
   KeySym *map = XGetKeyboardMapping(display, (KeyCode)first, last - first + 1, &per_code);
   if (!map)
      return false;
   int code = first;
   bool ok = true;
   for (const std::string &name : keysyms) {
      KeySym sym = XStringToKeysym(name.c_str());
      if (sym == NoSymbol || added_keys.count(sym) || XKeysymToKeycode(display, sym) != 0)
         continue;
      // The next key with no symbol at any level.
      auto is_free = [&](int c) {
         for (int level = 0; level < per_code; level++)
            if (map[(c - first) * per_code + level] != NoSymbol)
               return false;
         return true;
      };
      while (code <= last && !is_free(code))
         code++;
      if (code > last) {
         ok = false;
         break;
      }
      std::vector<KeySym> levels((size_t)per_code, NoSymbol);
      levels[0] = sym;
      XChangeKeyboardMapping(display, code, per_code, levels.data(), 1);
      added_keys[sym] = (KeyCode)code;
      code++;
   }
   XFree(map);
   XSync(display, False);
   return ok;
}

void x_focus(const GameWindow &window)
{
   // Reverting to the pointer's window keeps keys working after the game
   // replaces its window.
   XSetInputFocus(display, window.id, RevertToPointerRoot, CurrentTime);
   XSync(display, False);
}

void x_focus_elsewhere(void)
{
   Window other = (Window)x_focus_other();
   std::this_thread::sleep_for(std::chrono::milliseconds(300));
   XDestroyWindow(display, other);
   XSync(display, False);
}

unsigned long x_focus_other(void)
{
   // In the far corner, below the game's window in the stack, so that the
   // lookup of the game's window and every capture stay as they were.
   Window other = XCreateSimpleWindow(display, DefaultRootWindow(display), 1200, 940, 60, 60,
                                      0, 0, 0);
   XMapWindow(display, other);
   XLowerWindow(display, other);
   XSync(display, False);
   for (int tries = 0; tries < 100; tries++) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, other, &attributes) &&
          attributes.map_state == IsViewable)
         break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
   }
   XSetInputFocus(display, other, RevertToPointerRoot, CurrentTime);
   XSync(display, False);
   return other;
}

void x_close_other(unsigned long other)
{
   XDestroyWindow(display, other);
   XSync(display, False);
}

void x_button_down(int x, int y)
{
   x_pointer_move(x, y);
   XTestFakeButtonEvent(display, Button1, True, CurrentTime);
   XSync(display, False);
   pause_for_hold();
}

void x_button_up(void)
{
   XTestFakeButtonEvent(display, Button1, False, CurrentTime);
   XSync(display, False);
   pause_for_hold();
}

void x_request_close(const GameWindow &window)
{
   XEvent event = {};
   event.xclient.type = ClientMessage;
   event.xclient.window = window.id;
   event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
   event.xclient.format = 32;
   event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
   event.xclient.data.l[1] = CurrentTime;
   XSendEvent(display, window.id, False, NoEventMask, &event);
   XSync(display, False);
}

static int channel(unsigned long pixel, unsigned long mask)
{
   int shift = 0;
   while (mask && !(mask & 1)) {
      mask >>= 1;
      shift++;
   }
   return (int)((pixel >> shift) & mask);
}

Picture x_capture(int width, int height, int x, int y)
{
   Picture picture;
   // The root holds what is on the screen; nothing covers the game there.
   XImage *image = XGetImage(display, DefaultRootWindow(display), x, y,
                             (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
   if (!image)
      return picture;
   picture.width = width;
   picture.height = height;
   picture.rgb.resize((size_t)width * height);
   for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) {
         unsigned long pixel = XGetPixel(image, x, y);
         picture.rgb[(size_t)y * width + x] =
            (uint32_t)(channel(pixel, image->red_mask) << 16 |
                       channel(pixel, image->green_mask) << 8 |
                       channel(pixel, image->blue_mask));
      }
   XDestroyImage(image);
   return picture;
}
