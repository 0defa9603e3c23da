// Screenshots: the frame written to "screen.bmp" by a safe save, never through whatever is planted there.
#ifndef DUNECOIL_SCREENSHOT_H
#define DUNECOIL_SCREENSHOT_H

#include <allegro.h>

#define SCREENSHOT_FILE "screen.bmp"

// Writes `frame` (any depth) as a BMP picture into a fresh temporary copy
// that then replaces SCREENSHOT_FILE in one rename, so that a link, a
// FIFO, a device or another file's hard link under that name is replaced,
// never opened, and a directory there makes the save fail. The copy is
// not forced to disk: F12 held writes one on every frame. Allocates only
// what the library's packfile needs. Returns 0, or the errno of the
// failure (the screenshot is then skipped and nothing is left behind).
int screenshot_save(BITMAP *frame);

#endif
