// The player's name for the best games: the one last typed, kept in dunecoil.cfg, or the account's own at first.
#ifndef DUNECOIL_PLAYER_NAME_H
#define DUNECOIL_PLAYER_NAME_H

#include <stddef.h>

// A name is at most this many characters, each printable ASCII (space to
// tilde), with no space at either end.
enum { PLAYER_NAME_MAX = 16 };

// Whether `name` is such a name (the empty name included).
bool player_name_valid(const char *name);

// Makes a name out of any text (what was typed, a login): the text with
// every byte that is not printable ASCII left out, the spaces at either end dropped, cut to
// PLAYER_NAME_MAX characters. `out` holds PLAYER_NAME_MAX + 1 bytes.
void player_name_clean(const char *text, char *out);

// The name the account is known by: the full name of the password
// database's entry for the real user (its field up to the first comma),
// else its login name, each made a name by player_name_clean; "" when
// neither gives one.
void player_name_of_account(char *out);

// The name to offer (after config_load): the last one kept, when the
// file holds a valid one, else the account's.
void player_name_last(char *out);

// Keeps a valid name as the last one for the next config_save; an
// invalid one is not kept.
void player_name_keep(const char *name);

#endif
