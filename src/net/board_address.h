// The board's address: kept in dunecoil.cfg under [board], none until the player types one.
#ifndef DUNECOIL_BOARD_ADDRESS_H
#define DUNECOIL_BOARD_ADDRESS_H

#include <stddef.h>

#define BOARD_ADDRESS_SECTION "board"
#define BOARD_ADDRESS_KEY     "address"

// The line that tells a player with no address how to set one.
#define BOARD_ADDRESS_NONE \
   "No board is set: type its address (http://host:port) under Options, Board."

enum {
   BOARD_ADDRESS_CHARS = 200,                 // the longest address taken
   BOARD_ADDRESS_BYTES = BOARD_ADDRESS_CHARS + 1,
   BOARD_ADDRESS_REASON_BYTES = 96
};

// Whether `address` can be sent to: "http://" or "https://" (in any
// case) then a host, at most BOARD_ADDRESS_CHARS printable ASCII
// characters with no blank. False with the reason in `reason` (of
// BOARD_ADDRESS_REASON_BYTES) otherwise; "" is no address either.
bool board_address_check(const char *address, char *reason);

// The address the config holds (after config_load), "" when none is set
// or the file holds one that board_address_check refuses. The text lives
// until the next config load or set.
const char *board_address_get(void);

// Keeps `address` for the next config_save: a checked one, or "" for
// none. Returns false, with the reason and nothing kept, for an address
// board_address_check refuses.
bool board_address_set(const char *address, char *reason);

#endif
