// The check of the house's rooms: every include of src/ against the table of which room may include which.
#ifndef DUNECOIL_ROOMS_CHECK_H
#define DUNECOIL_ROOMS_CHECK_H

#include <string>
#include <vector>

// The table's file, in the source folder it describes.
#define ROOMS_TABLE "rooms.txt"

// Includes that may run up a floor in the whole house; one more fails.
enum { ROOMS_MAX_UP_FLOOR = 2 };

// What one check found. Every string is one line to print, naming the
// file (relative to the source folder) and, for an include, its line.
struct RoomsReport {
   std::vector<std::string> failures;   // empty when the house keeps its rules
   std::vector<std::string> circles;    // each circle of modules, its modules in order
   std::vector<std::string> up_floor;   // each include into a room on a higher floor
   std::vector<std::string> waived;     // circles the table names as known, still listed
   int rooms = 0;
   int includes = 0;                    // includes of the rooms' own files, checked
};

// Checks the tree under `source_dir` (a folder of rooms, one folder each,
// and its ROOMS_TABLE) and fills `report`. A module is a .h and its .cpp,
// named room/stem. Fails on: a table that cannot be read or is malformed,
// a room folder with no line, a line with no folder, a line's room or
// allowed room missing from the floors, an include of a room the table
// does not allow or does not know, a circle of modules the table does not
// waive, a waiver that matches no circle, and more than ROOMS_MAX_UP_FLOOR
// includes up a floor. An include found beside the including file outside
// the source folder (a picture's data) belongs to no room and is skipped.
// Reads only; allocates as it goes (a tool, not the game).
void rooms_check(const std::string &source_dir, RoomsReport *report);

#endif
