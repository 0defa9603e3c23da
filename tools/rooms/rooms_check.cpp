// The check of the house's rooms: every include of src/ against the table of which room may include which.
#include "rooms_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

// The table as read: the floors from low to high, each room's allowed
// rooms, and the circles it waives (each as its sorted modules).
struct RoomsTable {
   std::map<std::string, int> floor_of;
   // A room with a line of its own has a key here even when its set is empty, so the later checks
   // use the presence of the key to mean that the table knows the room.
   std::map<std::string, std::set<std::string>> allowed;
   // Filled together with `allowed`, so the two hold the same rooms and `check_table` can use `at`
   // without a miss.
   std::map<std::string, int> line_of;
   std::set<std::vector<std::string>> waivers;
};

// One include of a room's own file, mapped to the module it reaches.
struct Include {
   std::string file;     // relative to the source folder
   int line;
   std::string text;     // as written between the quotes
   std::string from_module;
   std::string to_room;  // empty when it reaches no room
   // Set together with `to_room`; both stay empty when the include reaches no room.
   std::string to_module;
};

// Splits on runs of white space and yields no empty words, so a blank text gives an empty vector.
// `read_table` relies on that to skip blank lines.
static std::vector<std::string> split_words(const std::string &text)
{
   std::vector<std::string> words;
   std::istringstream in(text);
   std::string word;
   while (in >> word)
      words.push_back(word);
   return words;
}

// A room's name: a small letter, then small letters, digits and '_'.
static bool room_name_valid(const std::string &name)
{
   if (name.empty() || name[0] < 'a' || name[0] > 'z')
      return false;
   for (char c : name)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
         return false;
   return true;
}

// The path of a line's `#include "..."` (spaces allowed around the '#'),
// or false for any other line.
static bool include_path(const std::string &line, std::string *path)
{
   size_t at = line.find_first_not_of(" \t");
   if (at == std::string::npos || line[at] != '#')
      return false;
   at = line.find_first_not_of(" \t", at + 1);
   // Only the first seven letters are compared here; the quote required below turns away `#include
   // <map>` and longer words such as `#include_next`. In `#  include "ui/a.h"` the word starts at
   // 3, the quotes stand at 11 and 18, and the six characters from 12 are the path.
   if (at == std::string::npos || line.compare(at, 7, "include") != 0)
      return false;
   at = line.find_first_not_of(" \t", at + 7);
   if (at == std::string::npos || line[at] != '"')
      return false;
   size_t end = line.find('"', at + 1);
   if (end == std::string::npos || end == at + 1)
      return false;
   *path = line.substr(at + 1, end - at - 1);
   return true;
}

// Floors count up from 0, and each `<` standing as its own word starts the next one: `base util <
// ui` puts base and util on 0 and ui on 1.
static void read_floors(const std::string &text, int line, RoomsTable *table,
                        RoomsReport *report)
{
   int floor = 0;
   for (const std::string &word : split_words(text)) {
      if (word == "<") {
         floor++;
         continue;
      }
      if (!room_name_valid(word) || table->floor_of.count(word))
         report->failures.push_back(ROOMS_TABLE ":" + std::to_string(line)
                                    + ": the floors name '" + word + "' wrongly or twice");
      table->floor_of[word] = floor;
   }
}

// A circle may be written in any order: the sort gives it the form `CircleSearch` gives its
// components, so the two compare as equal vectors. Names are not checked here; a misspelled one
// shows up in `check_circles` as a waiver that matches nothing.
static void read_waiver(const std::string &text, RoomsTable *table)
{
   std::vector<std::string> modules = split_words(text);
   std::sort(modules.begin(), modules.end());
   table->waivers.insert(modules);
}

static void read_room_line(const std::string &room, const std::string &text, int line,
                           RoomsTable *table, RoomsReport *report)
{
   std::string where = ROOMS_TABLE ":" + std::to_string(line) + ": ";
   // A second line for the same room is reported and dropped whole, so the first line's rooms stay
   // in force.
   if (!room_name_valid(room) || table->allowed.count(room)) {
      report->failures.push_back(where + "room '" + room + "' is named wrongly or twice");
      return;
   }
   // Creates the entry even when no rooms follow the colon; without it a room that may include
   // nothing would count as unknown.
   table->allowed[room];
   table->line_of[room] = line;
   for (const std::string &other : split_words(text))
      table->allowed[room].insert(other);
}

// Reads the table; false when it cannot be opened.
static bool read_table(const fs::path &path, RoomsTable *table, RoomsReport *report)
{
   std::ifstream in(path);
   if (!in) {
      report->failures.push_back(std::string("cannot read the table ") + ROOMS_TABLE);
      return false;
   }
   std::string text;
   // The count rises in the loop header, so lines skipped with `continue` still count and messages
   // give the true line number.
   for (int line = 1; std::getline(in, text); line++) {
      // With no '#', `find` returns `npos` and `substr` keeps the whole line.
      text = text.substr(0, text.find('#'));
      if (split_words(text).empty())
         continue;
      size_t colon = text.find(':');
      if (colon == std::string::npos) {
         report->failures.push_back(ROOMS_TABLE ":" + std::to_string(line)
                                    + ": a line is 'room: allowed rooms ...'");
         continue;
      }
      std::vector<std::string> key = split_words(text.substr(0, colon));
      std::string rest = text.substr(colon + 1);
      // The keywords are tested before the plain room case, so `floors` can't serve as a room's
      // name in the table.
      if (key.size() == 1 && key[0] == "floors")
         read_floors(rest, line, table, report);
      else if (key.size() == 2 && key[0] == "waive" && key[1] == "circle")
         read_waiver(rest, table);
      else if (key.size() == 1)
         read_room_line(key[0], rest, line, table, report);
      else
         report->failures.push_back(ROOMS_TABLE ":" + std::to_string(line)
                                    + ": a line is 'room: allowed rooms ...'");
   }
   // True also when lines were malformed: those are already in `failures`, and the checks go on
   // with what could be read, so one run reports as much as it can.
   return true;
}

// Every room line and every allowed room stands on a floor; every
// allowed room has a line of its own.
static void check_table(const RoomsTable &table, RoomsReport *report)
{
   // An allowed room's floor needs no test of its own here: either it has no line, which is
   // reported, or its own turn in this loop tests its floor.
   for (const auto &[room, allowed] : table.allowed) {
      std::string where = ROOMS_TABLE ":" + std::to_string(table.line_of.at(room)) + ": ";
      if (!table.floor_of.count(room))
         report->failures.push_back(where + "room " + room + " stands on no floor");
      for (const std::string &other : allowed)
         if (!table.allowed.count(other))
            report->failures.push_back(where + room + " may include " + other
                                       + ", which has no line");
   }
}

static bool is_code(const fs::path &path)
{
   return path.extension() == ".h" || path.extension() == ".cpp";
}

// Dropping the extension makes `ui/menu.h` and `ui/menu.cpp` the one module `ui/menu`. The generic
// form uses '/' on every platform, which `room_of_module` depends on.
static std::string module_of(const fs::path &relative)
{
   fs::path module = relative;
   module.replace_extension();
   return module.generic_string();
}

// Where an include leads: beside the including file first, as the
// compiler looks, then from the source folder.
static void resolve_include(const fs::path &source, const fs::path &file, Include *include)
{
   // Resolves `..` and links so that the result can be compared with `source`, which `rooms_check`
   // has put in the same form. The weak variant also accepts a path that does not exist.
   fs::path beside = fs::weakly_canonical(file.parent_path() / include->text);
   fs::path target;
   if (fs::exists(beside)) {
      fs::path relative = beside.lexically_relative(source);
      // The relative path is empty when the two share no root, and starts with `..` when the file
      // lies outside the source folder.
      if (relative.empty() || *relative.begin() == "..")
         return;   // data outside the rooms, such as a picture's pixels
      target = relative;
   } else {
      // Not checked for existence: a quoted `zlib/zlib.h` that is not found beside the file counts
      // as room `zlib`, and `check_includes` then judges it like any other.
      target = fs::path(include->text).lexically_normal();
   }
   // A room's file needs at least a folder and a name, so a bare `config.h` with nothing beside
   // the file reaches no room.
   if (std::distance(target.begin(), target.end()) < 2 || *target.begin() == "..")
      return;
   include->to_room = target.begin()->string();
   include->to_module = module_of(target);
}

static void read_includes(const fs::path &source, const fs::path &file,
                          std::vector<Include> *includes)
{
   std::ifstream in(file);
   std::string text, path;
   fs::path relative = file.lexically_relative(source);
   for (int line = 1; std::getline(in, text); line++) {
      if (!include_path(text, &path))
         continue;
      Include include{relative.generic_string(), line, path, module_of(relative), "", ""};
      resolve_include(source, file, &include);
      includes->push_back(include);
   }
}

// The rooms' folders, and every include of their code, in a fixed order.
static void read_tree(const fs::path &source, const RoomsTable &table,
                      std::vector<Include> *includes, RoomsReport *report)
{
   // Directory iteration has no fixed order; the set here and the sort of `files` below keep the
   // report the same from run to run.
   std::set<std::string> folders;
   std::vector<fs::path> files;
   for (const fs::directory_entry &entry : fs::directory_iterator(source)) {
      std::string name = entry.path().filename().string();
      if (entry.is_directory())
         folders.insert(name);
      else if (is_code(entry.path()))
         report->failures.push_back(name + ": code in no room");
   }
   for (const std::string &room : folders) {
      // The folder's files are still read and their includes counted, but `check_includes` does
      // not judge them, so a missing line gives one failure and not one per include.
      if (!table.allowed.count(room))
         report->failures.push_back(room + "/: room " + room + " is not in " ROOMS_TABLE);
      // Nested folders belong to the top one: `ui/widgets/list.h` is in room `ui`, as module
      // `ui/widgets/list`.
      for (const fs::directory_entry &entry : fs::recursive_directory_iterator(source / room))
         if (entry.is_regular_file() && is_code(entry.path()))
            files.push_back(entry.path());
   }
   for (const auto &[room, line] : table.line_of)
      if (!folders.count(room))
         report->failures.push_back(ROOMS_TABLE ":" + std::to_string(line) + ": room " + room
                                    + " has no folder");
   std::sort(files.begin(), files.end());
   for (const fs::path &file : files)
      read_includes(source, file, includes);
   report->rooms = (int)folders.size();
}

static std::string room_of_module(const std::string &module)
{
   return module.substr(0, module.find('/'));
}

// Each include is allowed, and the ones into a higher floor are counted.
static void check_includes(const RoomsTable &table, const std::vector<Include> &includes,
                           RoomsReport *report)
{
   for (const Include &include : includes) {
      if (include.to_room.empty())
         continue;
      // Counted before the skips below, so includes within one room and from rooms without a line
      // are in the total too.
      report->includes++;
      std::string from = room_of_module(include.from_module);
      std::string where = include.file + ":" + std::to_string(include.line) + ": ";
      std::string what = " (\"" + include.text + "\")";
      // A room may always include itself without listing itself. A `from` room that the table
      // lacks was already reported by `read_tree`.
      if (from == include.to_room || !table.allowed.count(from))
         continue;
      if (!table.allowed.count(include.to_room)) {
         report->failures.push_back(where + "includes room " + include.to_room
                                    + ", which is not in " ROOMS_TABLE + what);
         continue;
      }
      // No `continue` follows, so a forbidden include can also count as one up a floor.
      if (!table.allowed.at(from).count(include.to_room))
         report->failures.push_back(where + from + " may not include " + include.to_room + what);
      // Both rooms have a line by now, so one without a floor was already reported by
      // `check_table` and is simply left out of the comparison.
      auto from_floor = table.floor_of.find(from);
      auto to_floor = table.floor_of.find(include.to_room);
      if (from_floor != table.floor_of.end() && to_floor != table.floor_of.end()
          && to_floor->second > from_floor->second)
         report->up_floor.push_back(where + from + " includes " + include.to_room
                                    + ", a floor higher" + what);
   }
   // Single includes up a floor are listed but are not failures in themselves; passing the limit
   // adds one failure for the lot. With a limit of 2, two pass and a third fails.
   if ((int)report->up_floor.size() > ROOMS_MAX_UP_FLOOR)
      report->failures.push_back(std::to_string(report->up_floor.size())
                                 + " includes run up a floor, more than "
                                 + std::to_string(ROOMS_MAX_UP_FLOOR));
}

// Tarjan's strongly connected components over the modules: every
// component of more than one module is a circle.
struct CircleSearch {
   std::map<std::string, std::set<std::string>> edges;
   // `index` is the order in which modules were first visited; `low` is the smallest index found
   // reachable among modules still on the stack.
   std::map<std::string, int> index, low;
   // Holds the same modules as `stack`, for quick lookup; the two must change together.
   std::set<std::string> on_stack;
   std::vector<std::string> stack;
   std::vector<std::vector<std::string>> circles;
   int next = 0;

   // Call it only for a module without an index. Take a including b, and b including a and c: a
   // gets 0 and b gets 1, and b's edge back to a lowers its `low` to 0. Then c gets 2 and leaves
   // alone as its own component. b has `low` 0 but index 1, so it stays on the stack until a, with
   // both at 0, pops b and a as one circle.
   void visit(const std::string &module)
   {
      index[module] = low[module] = next++;
      stack.push_back(module);
      on_stack.insert(module);
      // `operator[]` adds an empty set for a module that includes nothing. Such insertions during
      // the recursion leave this reference valid, since `std::map` does not move its elements.
      for (const std::string &to : edges[module]) {
         if (!index.count(to)) {
            visit(to);
            // A module that is indexed but off the stack belongs to a finished component and must
            // not lower `low`, so it falls through both branches.
            low[module] = std::min(low[module], low[to]);
         } else if (on_stack.count(to)) {
            low[module] = std::min(low[module], index[to]);
         }
      }
      // Not the first visited module of its component: it stays on the stack for that one to pop.
      if (low[module] != index[module])
         return;
      std::vector<std::string> component;
      std::string top;
      do {
         top = stack.back();
         stack.pop_back();
         on_stack.erase(top);
         component.push_back(top);
      } while (top != module);
      if (component.size() > 1) {
         std::sort(component.begin(), component.end());
         circles.push_back(component);
      }
   }
};

static void check_circles(const RoomsTable &table, const std::vector<Include> &includes,
                          RoomsReport *report)
{
   CircleSearch search;
   // Edges inside one room count as well, so a circle need not cross rooms. A .cpp including its
   // own header is no edge, as both are the same module.
   for (const Include &include : includes)
      if (!include.to_module.empty() && include.to_module != include.from_module)
         search.edges[include.from_module].insert(include.to_module);
   // Walks a copy because `visit` adds keys to `search.edges`. Modules that are only included have
   // no key here and are reached through those that include them.
   for (const auto &edge : std::map<std::string, std::set<std::string>>(search.edges))
      if (!search.index.count(edge.first))
         search.visit(edge.first);
   // Starts with all waivers and loses each one that matches a circle, so what remains is out of
   // date.
   std::set<std::vector<std::string>> unused = table.waivers;
   for (const std::vector<std::string> &circle : search.circles) {
      std::string names;
      for (const std::string &module : circle)
         names += (names.empty() ? "" : " ") + module;
      // The match is on the whole circle: a waiver for a and b does not cover a circle of a, b and
      // c, which then fails twice, once as a circle and once as an unmatched waiver.
      if (table.waivers.count(circle)) {
         unused.erase(circle);
         report->waived.push_back(names);
         continue;
      }
      report->circles.push_back(names);
      report->failures.push_back("a circle of modules: " + names);
   }
   for (const std::vector<std::string> &waiver : unused) {
      std::string names;
      for (const std::string &module : waiver)
         names += (names.empty() ? "" : " ") + module;
      report->failures.push_back(ROOMS_TABLE ": the waived circle '" + names
                                 + "' is not one circle now: it is gone or has grown");
   }
}

void rooms_check(const std::string &source_dir, RoomsReport *report)
{
   *report = RoomsReport();
   fs::path source = fs::weakly_canonical(source_dir);
   RoomsTable table;
   // Without a table no room would be known, so the check ends with that single failure.
   if (!read_table(source / ROOMS_TABLE, &table, report))
      return;
   check_table(table, report);
   std::vector<Include> includes;
   // Must come before the two checks below, which work only on the includes gathered here.
   read_tree(source, table, &includes, report);
   check_includes(table, includes, report);
   check_circles(table, includes, report);
}
