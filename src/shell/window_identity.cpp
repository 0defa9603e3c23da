// The window's identity on the desktop: the X class and the icon, handed to the library before it makes the window.
#include "shell/window_identity.h"

#include <allegro.h>
#include <xalleg.h>

// The icon as XPM data, made by tools/make_pictures.cpp beside the desktop icons.
#include "../../data/icons/dunecoil-48.xpm"

// The library's X11 driver reads this for the window's icon when it makes the window. Its
// headers do not declare it; the shared library exports it.
extern "C" void *allegro_icon;

void window_identity_set(void)
{
   allegro_icon = const_cast<char **>(dunecoil_icon_xpm);
   xwin_set_window_name(WINDOW_CLASS_NAME, WINDOW_CLASS_GROUP);
}
