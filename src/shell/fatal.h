// The one way the game reports a failure it cannot go on from.
#ifndef DUNECOIL_FATAL_H
#define DUNECOIL_FATAL_H

#include <allegro.h>

// Formats a short sentence (printf style, cut to 4095 bytes), leaves
// graphics mode, shows the sentence in a message box and ends the process
// with status 1. The settings are not written. Any thread-unsafe state is
// simply abandoned: nothing is released on the way out.
[[noreturn]] void fatal_error(const char *format, ...);

// Loads a picture the game cannot run without. On failure ends the process
// through fatal_error with `format` ("%s: %s" or "%s: %s\n") filled with the
// file name and the reason: the system's text for a real error number, or
// the game's own words when the library failed without one (a corrupt,
// empty or foreign file).
BITMAP *picture_load(const char *filename, const char *format);

// The reason picture_load gives for a failed load: ustrerror(error) or,
// for an error number of 0, PICTURE_UNREADABLE.
const char *picture_failure_reason(int error);

#define PICTURE_UNREADABLE "not a picture the game can read"

#endif
