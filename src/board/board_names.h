// The boards' names: one board per pace and level of detail, named by their words.
#ifndef DUNECOIL_BOARD_BOARD_NAMES_H
#define DUNECOIL_BOARD_BOARD_NAMES_H

#include <string>

// Levels of detail a game can have, as the files hold them.
enum { BOARD_LOD_FIRST = 2, BOARD_LOD_LAST = 4 };

// "Low", "Normal", "High" for lod 2..4; "" for any other.
const char *board_lod_word(int lod);

// The pace's word ("Calm".."Frantic"), "" for one that is none.
const char *board_pace_word(int pace);

// Reads a board's name as the routes spell it, lower case
// ("quick", "high"); false when either word names nothing.
bool board_names_parse(const std::string &pace_text, const std::string &lod_text, int *pace,
                       int *lod);

// The route's spelling of a word: lower case.
std::string board_names_slug(const char *word);

#endif
