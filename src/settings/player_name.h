// The player's name for the best games: the one last typed, kept in dunecoil.cfg, or the account's own at first.
#ifndef DUNECOIL_PLAYER_NAME_H
#define DUNECOIL_PLAYER_NAME_H

#include <stddef.h>

#include "settings/name_text.h"

// A name is at most PLAYER_NAME_CHARS characters, each a letter of
// name_text_letter, in UTF-8, with no space at either end; a buffer for
// one holds PLAYER_NAME_BYTES + 1 bytes.
enum { PLAYER_NAME_CHARS = NAME_TEXT_MAX_CHARS, PLAYER_NAME_BYTES = NAME_TEXT_MAX_BYTES };

// Whether `name` is such a name (the empty name included).
bool player_name_valid(const char *name);

// Makes a name out of any text (what was typed, a login): the text read
// as UTF-8 with every character that is no letter of a name left out, as
// is every byte that starts no well-formed character, the spaces at
// either end dropped, cut to PLAYER_NAME_CHARS characters. `out` holds
// PLAYER_NAME_BYTES + 1 bytes.
void player_name_clean(const char *text, char *out);

// The name an entry of the password database gives: its full name (the
// field up to the first comma), else its login name, each made a name by
// player_name_clean; "" when neither gives one. Either may be NULL.
void player_name_from_account(const char *gecos, const char *login, char *out);

// The name the account of the real user is known by, from the password
// database, as player_name_from_account makes it.
void player_name_of_account(char *out);

// The name to offer (after config_load): the last one kept, when the
// file holds a valid one, else the account's.
void player_name_last(char *out);

// Keeps a valid name as the last one for the next config_save, in a form
// the file reads back as exactly this name; an invalid one is not kept.
void player_name_keep(const char *name);

#endif
