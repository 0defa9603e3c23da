// Process entry: start-up in its fixed order, the games, and the settings written at a normal end.
#include <stdlib.h>
#include <time.h>

#include <allegro.h>

#include "history/history.h"
#include "shell/display.h"
#include "shell/game.h"
#include "shell/settings.h"
#include "sound/sound.h"

int main(int argc, char **argv)
{
   (void)argc;
   (void)argv;

   // Each game seeds the generator anew (see history_game_begin); this
   // one covers whatever draws before the first game.
   srand((unsigned)time(NULL));
   if (allegro_init() != 0) {
      // No system driver (no X display, for one): no screen and no message
      // box either, and fatal_error would need both. The library's message
      // falls back to the terminal.
      allegro_message("Couldn't initialise Allegro: is there a display?\n");
      return 1;
   }
   close_button_install();
   quit_signals_install();
   settings_load();
   history_load();
   init_display();

   game_run();
   sound_stop();

   // Only a normal end gets here; fatal errors and a cancelled first run
   // leave without writing anything.
   settings_save();
   return 0;
}
END_OF_MAIN()
