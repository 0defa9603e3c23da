// The line on the result screen where the player types the name kept with a best game.
#ifndef DUNECOIL_NAME_ENTRY_H
#define DUNECOIL_NAME_ENTRY_H

// Lets the player edit `name` (PLAYER_NAME_BYTES + 1 bytes, holding the
// name offered, UTF-8) on one line of the screen, centred at height y:
// a key that types a letter the font draws (name_text_letter) adds it, up
// to PLAYER_NAME_CHARS characters; Backspace takes the last character
// back, Enter or Escape accept the name. Returns at once when the close
// button has been pressed. Leaves a valid name (the spaces at its ends
// dropped) with the line showing what was kept.
void name_entry_run(char *name, int y);

#endif
