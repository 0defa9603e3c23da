// The line on the result screen where the player types the name kept with a best game.
#ifndef DUNECOIL_NAME_ENTRY_H
#define DUNECOIL_NAME_ENTRY_H

// Lets the player edit `name` (PLAYER_NAME_MAX + 1 bytes, holding the name
// offered) on one line of the screen, centred at height y: printable
// keys add a character up to PLAYER_NAME_MAX, Backspace takes the last
// one back, Enter or Escape accept it. Returns at once when the close
// button has been pressed. Leaves a valid name (the spaces at its ends
// dropped) with the line showing what was kept.
void name_entry_run(char *name, int y);

#endif
