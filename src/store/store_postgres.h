// The board's store in PostgreSQL through libpq: any number of board processes share one database, each upload committed before it is answered.
#ifndef DUNECOIL_BOARD_STORE_POSTGRES_H
#define DUNECOIL_BOARD_STORE_POSTGRES_H

#include <string>

#include "store/store.h"

// Connections one process keeps open to the database at most; calls past
// them wait for a free one.
enum { STORE_POSTGRES_CONNECTIONS = 16 };

// Whether `text` names a PostgreSQL database (a postgresql:// or
// postgres:// address), as --database takes it.
bool store_postgres_address(const std::string &text);

// Connects to the database `conninfo` (libpq's address or key=value
// form), then creates or upgrades its schema, one process at a time.
// Returns nullptr with a one-line reason in *error when it cannot; the
// reason never holds the password.
Store *store_postgres_open(const std::string &conninfo, std::string *error);

// Where `conninfo` points, for a log line: database, user, host and port,
// never the password; "" when it cannot be read.
std::string store_postgres_describe(const std::string &conninfo);

#endif
