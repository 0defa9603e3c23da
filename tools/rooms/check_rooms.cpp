// check_rooms SOURCE_DIR: checks the rooms' includes against SOURCE_DIR/rooms.txt, prints what it found, fails on a broken rule.
#include <stdio.h>

#include "rooms_check.h"

static void print_lines(const char *title, const std::vector<std::string> &lines)
{
   printf("%s: %zu\n", title, lines.size());
   for (const std::string &line : lines)
      printf("  %s\n", line.c_str());
}

int main(int argc, char **argv)
{
   if (argc != 2) {
      fprintf(stderr, "usage: check_rooms SOURCE_DIR\n");
      return 2;
   }
   RoomsReport report;
   rooms_check(argv[1], &report);
   printf("rooms: %d, includes between their files: %d\n", report.rooms, report.includes);
   print_lines("circles of modules", report.circles);
   print_lines("circles waived by " ROOMS_TABLE, report.waived);
   printf("includes up a floor (at most %d): %zu\n", ROOMS_MAX_UP_FLOOR, report.up_floor.size());
   for (const std::string &line : report.up_floor)
      printf("  %s\n", line.c_str());
   if (report.failures.empty())
      return 0;
   // The paths are the rooms' own, from the source folder.
   fprintf(stderr, "check_rooms: %zu broken rules in %s:\n", report.failures.size(), argv[1]);
   for (const std::string &line : report.failures)
      fprintf(stderr, "  %s\n", line.c_str());
   return 1;
}
