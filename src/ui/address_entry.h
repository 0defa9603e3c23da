// The line under the options where the player types the board's address, edited as the name entry edits a name.
#ifndef DUNECOIL_ADDRESS_ENTRY_H
#define DUNECOIL_ADDRESS_ENTRY_H

// Lets the player edit the board's address on one line of the screen,
// centred at height y, starting from the one set: a printable ASCII
// character adds itself (up to BOARD_ADDRESS_CHARS), Backspace takes the
// last one back, Enter keeps it (empty: none), Escape leaves the address
// as it was. An address board_address_check refuses is not kept: its
// reason shows on the line under it, and the editing goes on. Returns at
// once when the close button has been pressed. Only the next config_save
// writes the file.
void address_entry_run(int y);

// The Board button's text for the address set: "Boa&rd: none" or the
// address's start. Lives until the next call.
const char *address_entry_label(void);

#endif
