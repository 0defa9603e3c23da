// Process entry: start-up in its fixed order, the games, and the settings written at a normal end.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <allegro.h>

#include "settings/config.h"
#include "settings/settings.h"
#include "history/history.h"
#include "input/key_table.h"
#include "loop/choices.h"
#include "loop/clock.h"
#include "loop/frame_pace.h"
#include "platform/display.h"
#include "platform/lost_display.h"
#include "platform/quit.h"
#include "platform/window_identity.h"
#include "shell/command_line.h"
#include "shell/game.h"
#include "shell/replay_command.h"
#include "shell/send_command.h"
#include "sound/sound.h"

// An X server whose last client has just left resets itself, and hangs
// up on whoever connects in that moment: the display is there, and a
// second try a little later finds it ready.
enum { ALLEGRO_RETRY_US = 100 * 1000 };

static bool start_allegro(void)
{
   window_identity_set();
   if (allegro_init() == 0)
      return true;
   const char *display = getenv("DISPLAY");
   if (!display || !display[0])
      return false;
   usleep(ALLEGRO_RETRY_US);
   window_identity_set();
   return allegro_init() == 0;
}

// Answers a command line that asks for no game, or refuses a wrong one. Returns the exit status,
// or -1 when the game is to be played.
static int answer_command_line(int argc, char **argv)
{
   CommandLine line;
   char error[COMMAND_LINE_ERROR_SIZE];
   if (!command_line_parse(argc, argv, &line, error, sizeof error)) {
      fprintf(stderr, "dunecoil: %s\n" COMMAND_LINE_USAGE "\n", error);
      return COMMAND_LINE_STATUS_REFUSED;
   }
   switch (line.action) {
   case COMMAND_HELP:
      command_line_print_help(stdout);
      return 0;
   case COMMAND_VERSION:
      printf("dunecoil %s\n", DUNECOIL_VERSION);
      return 0;
   case COMMAND_CHECK:
      return replay_command_check(line.file);
   case COMMAND_SEND:
      return send_command_run(line.file);
   case COMMAND_OPEN:
      replay_command_open(line.file);
      break;
   case COMMAND_PLAY:
      break;
   }
   return -1;
}

int main(int argc, char **argv)
{
   int answered = answer_command_line(argc, argv);
   if (answered >= 0)
      return answered;

   // Each game seeds the generator anew (see history_game_begin); this
   // one covers whatever draws before the first game.
   srand((unsigned)time(NULL));
   if (!start_allegro()) {
      // No system driver (no X display, for one): no screen and no message
      // box either, and fatal_error would need both. The terminal's error
      // stream is all there is.
      fputs("Couldn't initialise Allegro: is there a display?\n", stderr);
      return 1;
   }
   close_button_install();
   quit_signals_install();
   lost_display_watch();
   settings_load();
   // Before anything could write it: a player who has never ended a run has none.
   bool config_existed = access(CONFIG_FILE, F_OK) == 0;
   config_load();
   frames_kind_load();
   game_choices_load();
   history_load();
   game_first_ever = !config_existed && history_table.entries.empty();
   init_display();
   clock_start();
   sound_start();
   // The keys' names in the file are the keyboard driver's: read once it is installed.
   key_table_load(&key_table);
   // The mute the last run ended with.
   sound_set_muted(config_get_int(CONFIG_MUTE, 0) == 1);

   game_run();
   // From here on a quit signal has nothing left to stop: it must not end
   // the process with its own status once the library has let it go.
   quit_signals_block();
   window_identity_leave();
   sound_stop();

   // Only a normal end gets here; fatal errors and a cancelled first run
   // leave without writing anything. A failed save has said why.
   // Games a busy table could not take at their end get one more try.
   history_keep_pending();
   int status = settings_save() == 0 ? 0 : 1;

   // The extra choices of dunecoil.cfg; a failed save loses only these.
   frames_kind_store();
   game_choices_store();
   config_set_int(CONFIG_MUTE, sound_muted() ? 1 : 0);
   key_table_store(&key_table);
   config_save();
   if (lost_display_happened())
      lost_display_end();
   return status;
}
END_OF_MAIN()
