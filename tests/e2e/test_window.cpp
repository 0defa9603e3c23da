// The game's window on the desktop: its class and its icon as xprop shows them, and the icon's pixels.
#include "game_test.h"
#include "helpers.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

static const char ICON_XPM[] = DUNECOIL_DATA_DIR "/icons/dunecoil-48.xpm";
static const char DESKTOP_ENTRY[] = DUNECOIL_DATA_DIR "/../dist/dunecoil.desktop";
enum { ICON_SIDE = 48 };

// The value after "label" on its line of xprop's output, as a number (0 when absent).
static unsigned long xprop_id(const std::string &out, const std::string &label)
{
   size_t at = out.find(label);
   if (at == std::string::npos)
      return 0;
   return strtoul(out.c_str() + at + label.size(), nullptr, 0);
}

// The icon as its XPM file gives it: one row of strings per pixel row, colour "None" for none.
struct XpmIcon {
   int width = 0, height = 0, chars = 0;
   std::map<std::string, long> colours;   // -1: transparent
   std::vector<std::string> rows;
};

static std::vector<std::string> quoted_strings(const std::string &text)
{
   std::vector<std::string> strings;
   size_t at = 0;
   while ((at = text.find('"', at)) != std::string::npos) {
      size_t end = text.find('"', at + 1);
      strings.push_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
   }
   return strings;
}

static bool xpm_read(const std::string &path, XpmIcon *icon)
{
   std::ifstream in(path);
   std::stringstream text;
   text << in.rdbuf();
   std::vector<std::string> s = quoted_strings(text.str());
   int colours = 0;
   if (s.empty() || sscanf(s[0].c_str(), "%d %d %d %d", &icon->width, &icon->height, &colours,
                           &icon->chars) != 4 || (int)s.size() != 1 + colours + icon->height)
      return false;
   for (int i = 1; i <= colours; i++) {
      std::string value = s[i].substr(icon->chars + 3);
      icon->colours[s[i].substr(0, icon->chars)] =
         value == "None" ? -1 : strtol(value.c_str() + 1, nullptr, 16);
   }
   icon->rows.assign(s.begin() + 1 + colours, s.end());
   return true;
}

// The words of a 32-bit property of a window, as Xlib hands them (one long each).
static std::vector<unsigned long> property_words(Window window, const char *name)
{
   std::vector<unsigned long> words;
   Display *display = XOpenDisplay(x_session_display().c_str());
   if (!display)
      return words;
   Atom type;
   int format;
   unsigned long count, after;
   unsigned char *data = nullptr;
   if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False,
                          XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
       data && format == 32) {
      const unsigned long *values = (const unsigned long *)data;
      words.assign(values, values + count);
   }
   if (data)
      XFree(data);
   XCloseDisplay(display);
   return words;
}

// The icons of _NET_WM_ICON by side: their ARGB pixels, row by row from the top.
static std::map<int, std::vector<unsigned long>> net_icons(const std::vector<unsigned long> &words)
{
   std::map<int, std::vector<unsigned long>> icons;
   for (size_t at = 0; at + 2 <= words.size();) {
      size_t w = words[at], h = words[at + 1];
      if (w != h || at + 2 + w * h > words.size())
         break;
      icons[(int)w].assign(words.begin() + at + 2, words.begin() + at + 2 + w * h);
      at += 2 + w * h;
   }
   return icons;
}

// What xprop shows of a window's name, pid and icons.
static void expect_named_with_icons(Window window, pid_t pid)
{
   std::string out = command_output("DISPLAY=" + x_session_display() + " xprop -id " +
                                    std::to_string(window) +
                                    " WM_CLASS WM_NAME _NET_WM_NAME _NET_WM_PID _NET_WM_ICON");
   EXPECT_NE(out.find("WM_CLASS(STRING) = \"dunecoil\", \"Dunecoil\"\n"), std::string::npos) << out;
   EXPECT_NE(out.find("WM_NAME(STRING) = \"Dunecoil\"\n"), std::string::npos) << out;
   EXPECT_NE(out.find("_NET_WM_NAME(UTF8_STRING) = \"Dunecoil\"\n"), std::string::npos) << out;
   EXPECT_NE(out.find("_NET_WM_PID(CARDINAL) = " + std::to_string(pid) + "\n"), std::string::npos)
      << out;
   size_t small = out.find("Icon (16 x 16):"), middle = out.find("Icon (32 x 32):"),
          large = out.find("Icon (48 x 48):");
   EXPECT_NE(small, std::string::npos) << out.substr(0, 400);
   EXPECT_NE(middle, std::string::npos);
   EXPECT_NE(large, std::string::npos);
   EXPECT_TRUE(small < middle && middle < large);
}

// The 48-pixel icon of _NET_WM_ICON shows what the XPM icon shows: its colour where the pixel is
// at least half covered, and at most half covered where the XPM has none; the smaller ones are
// the same picture, coloured in the same places at a coarser grain.
static void expect_icons_are_the_games(Window window)
{
   std::map<int, std::vector<unsigned long>> icons = net_icons(property_words(window, "_NET_WM_ICON"));
   ASSERT_EQ(icons.size(), 3u);
   ASSERT_EQ(icons.count(16) + icons.count(32) + icons.count(48), 3u);
   XpmIcon xpm;
   ASSERT_TRUE(xpm_read(ICON_XPM, &xpm));
   int wrong = 0, opaque = 0;
   for (int py = 0; py < ICON_SIDE; py++)
      for (int px = 0; px < ICON_SIDE; px++) {
         unsigned long argb = icons[48][py * ICON_SIDE + px];
         long expected = xpm.colours[xpm.rows[py].substr(px * xpm.chars, xpm.chars)];
         bool covered = (argb >> 24) >= 128;
         opaque += covered;
         if (expected < 0 ? covered : !covered || (long)(argb & 0xffffff) != expected)
            wrong++;
      }
   EXPECT_EQ(wrong, 0);
   EXPECT_GT(opaque, ICON_SIDE * ICON_SIDE / 2);
   for (int side : { 16, 32 }) {
      SCOPED_TRACE(side);
      int scale = ICON_SIDE / side, disagree = 0;
      for (int py = 0; py < side; py++)
         for (int px = 0; px < side; px++) {
            int cx = px * ICON_SIDE / side + scale / 2, cy = py * ICON_SIDE / side + scale / 2;
            bool small_covered = (icons[side][py * side + px] >> 24) >= 128;
            bool large_covered = (icons[48][cy * ICON_SIDE + cx] >> 24) >= 128;
            disagree += small_covered != large_covered;
         }
      // The outline of the coil differs by a pixel here and there, no more.
      EXPECT_LT(disagree, side * side / 8);
   }
}

class DesktopWindow : public GameTest {};

TEST_F(DesktopWindow, NamesItselfAndCarriesTheIconsTodaysDesktopsReadFirst)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   expect_named_with_icons(window.id, pid());
   expect_icons_are_the_games(window.id);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

TEST_F(DesktopWindow, CarriesTheGamesClassAndIcon)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   std::string out = command_output("DISPLAY=" + x_session_display() + " xprop -id " +
                                    std::to_string(window.id) + " WM_CLASS WM_HINTS");
   EXPECT_NE(out.find("WM_CLASS(STRING) = \"dunecoil\", \"Dunecoil\"\n"), std::string::npos) << out;

   // The desktop entry names the same class, so the desktop ties the window to it.
   std::ifstream entry(DESKTOP_ENTRY);
   std::stringstream entry_text;
   entry_text << entry.rdbuf();
   EXPECT_NE(entry_text.str().find("\nStartupWMClass=dunecoil\n"), std::string::npos);

   unsigned long pixmap = xprop_id(out, "bitmap id # to use for icon: ");
   unsigned long mask = xprop_id(out, "bitmap id # of mask for icon: ");
   ASSERT_NE(pixmap, 0u) << out;
   ASSERT_NE(mask, 0u) << out;

   // The icon's pixels are the game's own, not the library's: colour where the XPM has one,
   // nothing where it has none.
   XpmIcon icon;
   ASSERT_TRUE(xpm_read(ICON_XPM, &icon));
   ASSERT_EQ(icon.width, ICON_SIDE);
   Display *display = XOpenDisplay(x_session_display().c_str());
   ASSERT_NE(display, nullptr);
   Window root;
   int x, y;
   unsigned w = 0, h = 0, border, depth;
   XGetGeometry(display, pixmap, &root, &x, &y, &w, &h, &border, &depth);
   EXPECT_EQ(w, (unsigned)ICON_SIDE);
   EXPECT_EQ(h, (unsigned)ICON_SIDE);
   XImage *colour = XGetImage(display, pixmap, 0, 0, w, h, AllPlanes, ZPixmap);
   XImage *shape = XGetImage(display, mask, 0, 0, w, h, 1, ZPixmap);
   ASSERT_NE(colour, nullptr);
   ASSERT_NE(shape, nullptr);
   int wrong = 0, shown = 0;
   for (int py = 0; py < ICON_SIDE && w == ICON_SIDE && h == ICON_SIDE; py++)
      for (int px = 0; px < ICON_SIDE; px++) {
         long expected = icon.colours[icon.rows[py].substr(px * icon.chars, icon.chars)];
         bool opaque = XGetPixel(shape, px, py) != 0;
         shown += opaque;
         if (expected < 0 ? opaque : !opaque || (long)(XGetPixel(colour, px, py) & 0xffffff) != expected)
            wrong++;
      }
   EXPECT_EQ(wrong, 0);
   EXPECT_GT(shown, ICON_SIDE * ICON_SIDE / 2);
   XDestroyImage(colour);
   XDestroyImage(shape);
   XCloseDisplay(display);
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// The segments of shared memory that the process `pid` made and that the
// system still holds, by the kernel's own list.
static int shared_segments_made_by(pid_t pid)
{
   std::ifstream list("/proc/sysvipc/shm");
   std::string line;
   std::getline(list, line);   // the heading
   int count = 0;
   while (std::getline(list, line)) {
      std::istringstream fields(line);
      long key, id, perms, size, creator;
      if (fields >> key >> id >> perms >> size >> creator && creator == pid)
         count++;
   }
   return count;
}

// The system's table of segments is small: a game killed with its window
// open must not keep one for good, or after some thousands of them every
// game sends its frames the slow way.
TEST_F(DesktopWindow, AKilledGameLeavesNoSharedPictureBehind)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   pid_t game = release_process();
   // The window's picture goes to the server through shared memory.
   EXPECT_EQ(shared_segments_made_by(game), 1);
   ASSERT_EQ(kill(game, SIGKILL), 0);
   ASSERT_EQ(waitpid(game, nullptr, 0), game);
   // The server lets go of it once it sees the connection close.
   const int SERVER_LETS_GO_MS = 3000, LOOK_MS = 50;
   int left = shared_segments_made_by(game);
   for (int waited = 0; left > 0 && waited < SERVER_LETS_GO_MS; waited += LOOK_MS) {
      std::this_thread::sleep_for(std::chrono::milliseconds(LOOK_MS));
      left = shared_segments_made_by(game);
   }
   EXPECT_EQ(left, 0);
}

// A window manager reads the class when the window asks to be shown, and a desktop ties the
// window to its entry from it then: the test stands in for the manager, takes the requests to
// show and to move the game's windows, and notes the class each carries at that moment.
TEST_F(DesktopWindow, CarriesTheClassWhenItAsksToBeShown)
{
   Display *display = XOpenDisplay(x_session_display().c_str());
   ASSERT_NE(display, nullptr);
   Window root = DefaultRootWindow(display);
   XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
   XSync(display, False);
   write_settings(WINDOWED_640X480X16);
   start_with_env({});
   std::vector<std::string> classes;
   auto until = std::chrono::steady_clock::now() + std::chrono::seconds(STATE_TIMEOUT_MS / 1000);
   // Served a while after the first window is shown, for the moves that follow it.
   while (std::chrono::steady_clock::now() < until) {
      if (!XPending(display)) {
         std::this_thread::sleep_for(std::chrono::milliseconds(5));
         continue;
      }
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureRequest) {
         const XConfigureRequestEvent &r = event.xconfigurerequest;
         XWindowChanges changes = {};
         changes.x = r.x;
         changes.y = r.y;
         changes.width = r.width;
         changes.height = r.height;
         changes.border_width = r.border_width;
         changes.sibling = r.above;
         changes.stack_mode = r.detail;
         XConfigureWindow(display, r.window, (unsigned)r.value_mask, &changes);
      } else if (event.type == MapRequest) {
         XClassHint hint = {};
         std::string seen = "none";
         if (XGetClassHint(display, event.xmaprequest.window, &hint)) {
            seen = std::string(hint.res_name) + ", " + hint.res_class;
            XFree(hint.res_name);
            XFree(hint.res_class);
         }
         if (classes.empty())
            until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
         classes.push_back(seen);
         XMapWindow(display, event.xmaprequest.window);
      }
      XSync(display, False);
   }
   // Gone, the test's connection no longer stands between the game and the server.
   XCloseDisplay(display);
   ASSERT_FALSE(classes.empty()) << game_output();
   for (const std::string &seen : classes)
      EXPECT_EQ(seen, "dunecoil, Dunecoil");
   ASSERT_TRUE(wait_window(640, 480)) << game_output();
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}
