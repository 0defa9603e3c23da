// The player's choices of pace and view for the games to come, and their keys in dunecoil.cfg.
#ifndef DUNECOIL_CHOICES_H
#define DUNECOIL_CHOICES_H

// The pace and the view chosen in Options for the games to come: PACE_*
// and RECORDING_VIEW_* (history/recording.h). Taken from dunecoil.cfg by
// game_choices_load (after config_load; anything out of range there gives
// Normal, turning to the goal), handed back by game_choices_store for the
// next config_save; changed only by the options menu.
extern int game_pace;
extern int game_view;
void game_choices_load(void);
void game_choices_store(void);

#endif
