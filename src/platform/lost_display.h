// The X server going away: the game winds down as a quit would, then ends with status 1 and one line.
#ifndef DUNECOIL_LOST_DISPLAY_H
#define DUNECOIL_LOST_DISPLAY_H

// Watches the library's connection to the X server (after allegro_init, on the main thread;
// without X it does nothing). When the connection breaks (the server was killed, the session
// ended) on whichever thread meets it first, the X library is told not to end the process and
// every later call on the dead connection returns at once; the library's screen updates and
// its rounds of X input stop; close_requested is raised, so the loop and the menus wind down
// as at the close button, scoring and keeping a game in progress. main then saves as at a
// quit and calls lost_display_end; any other exit after the loss ends through it too.
void lost_display_watch(void);

// Whether the connection has broken. Any thread.
bool lost_display_happened(void);

// Says on stderr, in one line, that the display went away, and ends the process with status
// 1 at once: the library's own exit would take down windows of a server that is gone. Called
// by main after the saves, when lost_display_happened.
[[noreturn]] void lost_display_end(void);

#endif
