// Process entry: start-up in its fixed order, the games, and the settings written at a normal end.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <allegro.h>

#include "files/config.h"
#include "files/settings.h"
#include "history/history.h"
#include "shell/display.h"
#include "shell/frame_pace.h"
#include "shell/game.h"
#include "shell/replay_command.h"
#include "shell/window_identity.h"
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

int main(int argc, char **argv)
{
   int check_status;
   if (replay_command(argc, argv, &check_status))
      return check_status;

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
   settings_load();
   config_load();
   frames_kind_load();
   game_choices_load();
   history_load();
   init_display();
   // Sound started inside init_display: the mute the last run ended with.
   sound_set_muted(config_get_int(CONFIG_MUTE, 0) == 1);

   game_run();
   // From here on a quit signal has nothing left to stop: it must not end
   // the process with its own status once the library has let it go.
   quit_signals_block();
   sound_stop();

   // Only a normal end gets here; fatal errors and a cancelled first run
   // leave without writing anything. A failed save has said why.
   int status = settings_save() == 0 ? 0 : 1;

   // The extra choices of dunecoil.cfg; a failed save loses only these.
   frames_kind_store();
   game_choices_store();
   config_set_int(CONFIG_MUTE, sound_muted() ? 1 : 0);
   config_save();
   return status;
}
END_OF_MAIN()
