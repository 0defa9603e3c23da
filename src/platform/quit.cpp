// Quitting from outside the game: the close button's callback, the dialogs' Escape, the signal handlers.
#include "platform/quit.h"

#include <signal.h>
#include <string.h>

#include <thread>

#include <allegro.h>

#include "files/safe_file.h"
#include "platform/wake.h"

std::atomic<bool> close_requested{false};

#define ESCAPE_KEYPRESS  ((KEY_ESC << 8) | 27)

// The callback runs on the library's input thread: raising the flag is all
// it may do.
static void close_button_pressed(void)
{
   close_requested = true;
   wake_input();
}

static std::thread::id main_thread;
static int (*library_gui_mouse_b)(void);

// The dialog manager reads the mouse buttons through this hook on every
// pass of every dialog, the library's own mode dialog and alert included.
// Once the window is to close, each pass on the main thread finds an
// Escape waiting, which closes the dialog as Cancel or Back would. The
// double-click timer calls the hook too; its thread must not type keys.
static int gui_mouse_b_closing(void)
{
   if (close_requested && std::this_thread::get_id() == main_thread &&
       !keypressed())
      simulate_keypress(ESCAPE_KEYPRESS);
   return library_gui_mouse_b();
}

void close_button_install(void)
{
   main_thread = std::this_thread::get_id();
   set_close_button_callback(close_button_pressed);
   library_gui_mouse_b = gui_mouse_b;
   gui_mouse_b = gui_mouse_b_closing;
}

// Runs on whatever thread the signal lands on: a lock-free store is all
// it may do.
static void quit_signal_received(int signal_number)
{
   (void)signal_number;
   close_requested = true;
   safe_file_hurry = 1;
   wake_input();
}

static const int QUIT_SIGNALS[] = { SIGINT, SIGTERM, SIGHUP };

void quit_signals_install(void)
{
   struct sigaction action;
   memset(&action, 0, sizeof action);
   action.sa_handler = quit_signal_received;
   action.sa_flags = SA_RESTART;
   sigemptyset(&action.sa_mask);
   for (int signal_number : QUIT_SIGNALS)
      sigaction(signal_number, &action, NULL);
   // A write past the player's file size limit must fail with EFBIG and
   // be told like any failed save, not end the game in the middle of it.
   signal(SIGXFSZ, SIG_IGN);
}

void quit_signals_block(void)
{
   sigset_t quit;
   sigemptyset(&quit);
   for (int signal_number : QUIT_SIGNALS)
      sigaddset(&quit, signal_number);
   pthread_sigmask(SIG_BLOCK, &quit, NULL);
}
