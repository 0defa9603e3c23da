// A replay's id on the board: the SHA-256 of its bytes, in hex.
#ifndef DUNECOIL_BOARD_REPLAY_ID_H
#define DUNECOIL_BOARD_REPLAY_ID_H

#include <stddef.h>

#include <string>

enum { REPLAY_ID_CHARS = 64 };

// The 64 lower-case hex digits of the SHA-256 of `size` bytes (through
// OpenSSL's EVP); "" only if the library fails.
std::string replay_id_of(const void *bytes, size_t size);

// Whether `text` has the form of an id: exactly 64 lower-case hex digits.
bool replay_id_valid(const std::string &text);

#endif
