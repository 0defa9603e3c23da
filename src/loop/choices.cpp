// The player's choices of pace and view: read from dunecoil.cfg, written back only once chosen.
#include "loop/choices.h"

#include "settings/config.h"
#include "history/pace.h"
#include "history/recording.h"

int game_pace = PACE_NORMAL;
int game_view = RECORDING_VIEW_GOAL;

void game_choices_load(void)
{
   int pace = config_get_int(CONFIG_PACE, PACE_NORMAL);
   game_pace = pace >= 0 && pace < PACE_COUNT ? pace : PACE_NORMAL;
   bool follow = config_get_int(CONFIG_VIEW, RECORDING_VIEW_GOAL) == RECORDING_VIEW_FOLLOW;
   game_view = follow ? RECORDING_VIEW_FOLLOW : RECORDING_VIEW_GOAL;
}

// A file that never held the key gets it only once the choice is not the
// default, so that a player who never chose keeps the file as it was.
static void game_choice_store(const char *key, int value, int fallback)
{
   if (value != fallback || config_get_string(CONFIG_SECTION, key, NULL) != NULL)
      config_set_int(key, value);
}

void game_choices_store(void)
{
   game_choice_store(CONFIG_PACE, game_pace, PACE_NORMAL);
   game_choice_store(CONFIG_VIEW, game_view, RECORDING_VIEW_GOAL);
}
