// The one way the game reports a failure it cannot go on from.
#ifndef DUNECOIL_FATAL_H
#define DUNECOIL_FATAL_H

#include <allegro.h>

// Formats a short sentence (printf style, cut to 4095 bytes), leaves
// graphics mode, shows the sentence in a message box and ends the process
// with FATAL_STATUS. The settings are not written. Any thread-unsafe state is
// simply abandoned: nothing is released on the way out.
[[noreturn]] void fatal_error(const char *format, ...);

// The exit status of every fatal error. Whoever started the game tells one failure from another
// by its message, which the library prints on the standard output as well.
enum { FATAL_STATUS = 1 };

#endif
