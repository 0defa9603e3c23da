// Pause: toggled by a press of P or Pause, forced by a lost input focus.
#include "loop/pause.h"

void pause_reset(Pause *pause, PauseKeys keys)
{
   pause->paused = false;
   pause->p_held = keys.p_down;
   pause->pause_latch = keys.pause_latch;
}

bool pause_update(Pause *pause, PauseKeys keys, bool focus_lost)
{
   bool pressed = (keys.p_down && !pause->p_held) || keys.pause_latch != pause->pause_latch;
   pause->p_held = keys.p_down;
   pause->pause_latch = keys.pause_latch;
   if (pressed)
      pause->paused = !pause->paused;
   // The player went to another window: the game waits for them, and only
   // their own key sets it going again.
   if (focus_lost)
      pause->paused = true;
   return pause->paused;
}
