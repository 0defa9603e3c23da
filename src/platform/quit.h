// Quitting from outside the game: the window's close button and the quit signals.
#ifndef DUNECOIL_QUIT_H
#define DUNECOIL_QUIT_H

#include <atomic>

// Set, never cleared, when the window's close button has been pressed.
// The loop and the menus then wind down as the player's Quit would.
extern std::atomic<bool> close_requested;

// Hooks the close button (after allegro_init): the callback only raises
// close_requested; the dialogs of the library then see an Escape, typed on
// the main thread, so every dialog closes the way Escape closes it.
void close_button_install(void);

// Makes SIGINT, SIGTERM and SIGHUP quit the way the close button does: a
// game in progress is scored and the settings are written. Installed after
// allegro_init, whose own handlers would end the process at once. Also
// ignores SIGXFSZ, so that a save past the file size limit only fails.
void quit_signals_install(void);

// Holds back those three signals in the calling thread (the main one,
// after the last game): the library's own threads block every signal, so
// none reaches the process any more, even once the library's exit has
// put back the handlers that would end it.
void quit_signals_block(void);

#endif
