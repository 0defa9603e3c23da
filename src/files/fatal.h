// The one way the game reports a failure it cannot go on from.
#ifndef DUNECOIL_FATAL_H
#define DUNECOIL_FATAL_H

#include <allegro.h>

// Formats a short sentence (printf style, cut to 4095 bytes), leaves
// graphics mode, shows the sentence in a message box and ends the process
// with FATAL_STATUS. The settings are not written. Any thread-unsafe state is
// simply abandoned: nothing is released on the way out.
[[noreturn]] void fatal_error(const char *format, ...);

// The exit statuses of a fatal error: any, and one the player can mend in the settings file
// (dunecoil.opt), so that whoever started the game can say where that file is.
enum {
   FATAL_STATUS          = 1,
   FATAL_STATUS_SETTINGS = 3
};

// As fatal_error, for a failure that the settings file caused (a saved video mode that cannot
// be set), ending with FATAL_STATUS_SETTINGS.
[[noreturn]] void fatal_settings_error(const char *format, ...);

#endif
