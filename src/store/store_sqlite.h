// The board's store in one SQLite file: WAL, one transaction per upload, committed before it is answered.
#ifndef DUNECOIL_BOARD_STORE_SQLITE_H
#define DUNECOIL_BOARD_STORE_SQLITE_H

#include <string>

#include "store/store.h"

// The file's name inside the state directory.
#define STORE_SQLITE_FILE "board.sqlite"

// Opens (creating when missing) the store in `path` and its schema.
// Returns nullptr with a one-line reason in *error when it cannot.
Store *store_sqlite_open(const std::string &path, std::string *error);

#endif
