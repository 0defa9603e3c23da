// The board's store: the proved games and their files, behind one small interface so that another database can stand in for SQLite.
#ifndef DUNECOIL_BOARD_STORE_H
#define DUNECOIL_BOARD_STORE_H

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

// One proved game as the board keeps it. `seq` rises with every upload
// stored, so that of two equal scores the earlier upload ranks first.
struct BoardEntry {
   std::string id;           // SHA-256 of the file's bytes, 64 lower-case hex digits
   int64_t seq = 0;
   std::string name;         // as the file holds it (UTF-8); may be empty
   int pace = 0, lod = 0, look = 0, view = 0;
   int score = 0, length = 0;
   uint32_t steps = 0, seconds = 0;
   int64_t uploaded = 0;     // seconds since the epoch
};

// The schema's version this board writes: each store keeps it in a table
// of its own, creates its schema from nothing and upgrades an earlier one
// in place, and refuses a later one.
enum { STORE_SCHEMA_VERSION = 2 };

// What store_put did.
enum { STORE_ADDED, STORE_ALREADY, STORE_FAILED };

// The interface. Every call is safe from any thread; every call that
// answers reads the database, never a copy of it.
struct Store {
   virtual ~Store() {}
   // Stores `entry` (its seq is given by the store) with the file's
   // `bytes` in one transaction, committed before it returns: STORE_ADDED,
   // or STORE_ALREADY when a file of that id is there (nothing changes).
   virtual int put(const BoardEntry &entry, const std::string &bytes) = 0;
   // The entry of `id`, with its place on its board (1 the best), into
   // *entry and *place; false when there is none.
   virtual bool get(const std::string &id, BoardEntry *entry, int *place) = 0;
   // The stored bytes of `id`; false when there is none.
   virtual bool bytes(const std::string &id, std::string *bytes) = 0;
   // At most `limit` entries of the board (pace, lod) from place
   // offset + 1 on, best first, ties by the earlier upload.
   virtual bool board(int pace, int lod, int offset, int limit,
                      std::vector<BoardEntry> *entries) = 0;
   // How many games the board (pace, lod) holds, or -1 on a failure.
   virtual int64_t count(int pace, int lod) = 0;
   // The best `limit` entries of each board of `which` (pace, lod) into
   // (*entries)[i] for which[i], best first, as board() gives them. A
   // store that can read them all at once says so here; this one asks
   // board() for each in turn.
   virtual bool boards(const std::vector<std::pair<int, int>> &which, int limit,
                       std::vector<std::vector<BoardEntry>> *entries)
   {
      entries->assign(which.size(), std::vector<BoardEntry>());
      for (size_t i = 0; i < which.size(); i++)
         if (!board(which[i].first, which[i].second, 0, limit, &(*entries)[i]))
            return false;
      return true;
   }
   // Whether the database answers.
   virtual bool healthy() = 0;
};

#endif
