// Tests of the rooms' check: small trees that keep or break each rule, and the house itself with one bad include.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rooms_check.h"

namespace fs = std::filesystem;

namespace {

// One file of a tree: its path from the tree's root and its whole content. An empty text still
// makes the file, which is enough where only the room's folder or the module's name matters.
struct TreeFile {
   const char *path;
   const char *text;
};

// A scratch folder, removed with the test.
struct Scratch {
   fs::path dir;
   Scratch()
   {
      // mkdtemp fills in the X's in place, so the pattern has to be a writable array and not a
      // string literal.
      char pattern[] = "/tmp/rooms_check_XXXXXX";
      dir = mkdtemp(pattern);
   }
   ~Scratch() { fs::remove_all(dir); }
};

void write_tree(const fs::path &dir, const std::vector<TreeFile> &files)
{
   for (const TreeFile &file : files) {
      // For rooms.txt the parent is the scratch folder itself, which already exists, and then this
      // call changes nothing.
      fs::create_directories((dir / file.path).parent_path());
      // The stream is a temporary, closed at the end of this statement, so the text is on disk
      // before the check reads the tree.
      std::ofstream(dir / file.path) << file.text;
   }
}

// Puts each line on a row of its own, both to search all reports at once and to show them when an
// expectation fails.
std::string joined(const std::vector<std::string> &lines)
{
   std::string all;
   for (const std::string &line : lines)
      all += line + "\n";
   return all;
}

// Two floors: low holds a module, high includes it.
const char *const TWO_ROOMS = "floors: low < high\nlow:\nhigh: low\n";

struct TreeCase {
   const char *name;
   std::vector<TreeFile> files;
   std::vector<const char *> failures;   // each one must be reported; none: the tree passes
   // How many includes run from a lower floor to a higher one. Those the table allows count too:
   // "two includes up a floor" passes and still expects 2.
   int up_floor;
   // Circles still reported; a waived one is not among them, so that case expects 0.
   int circles;
};

// A module is a path without its extension: p/a.h includes q/b.h, q/b.cpp includes p/a.h, and the
// circle is p/a q/b though no file q/b.h is written. Includes up a floor are counted one by one,
// not by target: in the third-include case low/a.cpp gives two and low/d.cpp one, making 3
// although high/b.h is named twice.
const TreeCase TREE_CASES[] = {
   {"allowed",
    {{"rooms.txt", TWO_ROOMS},
     {"low/a.h", "int a(void);\n"},
     {"low/a.cpp", "#include \"low/a.h\"\nint a(void) { return 1; }\n"},
     {"high/b.cpp", "#include <stdio.h>\n#include \"low/a.h\"\n#include \"high/b.h\"\n"},
     {"high/b.h", ""}},
    {}, 0, 0},
   {"forbidden: a room includes one its line does not name",
    {{"rooms.txt", TWO_ROOMS},
     {"low/a.cpp", "#include \"low/a.h\"\n\n#include \"high/b.h\"\n"},
     {"low/a.h", ""},
     {"high/b.h", ""}},
    {"low/a.cpp:3: low may not include high"}, 1, 0},
   {"forbidden, written relative to the file",
    {{"rooms.txt", TWO_ROOMS},
     {"low/a.cpp", "#include \"../high/b.h\"\n"},
     {"high/b.h", ""}},
    {"low/a.cpp:1: low may not include high"}, 1, 0},
   {"circle: two modules each include the other's header",
    {{"rooms.txt", "floors: one\none:\n"},
     {"one/a.h", ""},
     {"one/a.cpp", "#include \"one/a.h\"\n#include \"one/b.h\"\n"},
     {"one/b.h", ""},
     {"one/b.cpp", "#include \"one/b.h\"\n#include \"one/a.h\"\n"},
     {"one/c.cpp", "#include \"one/a.h\"\n"}},
    {"a circle of modules: one/a one/b"}, 0, 1},
   {"circle across rooms on one floor",
    {{"rooms.txt", "floors: p q\np: q\nq: p\n"},
     {"p/a.h", "#include \"q/b.h\"\n"},
     {"q/b.cpp", "#include \"p/a.h\"\n"}},
    {"a circle of modules: p/a q/b"}, 0, 1},
   {"a waived circle passes",
    {{"rooms.txt", "floors: one\none:\nwaive circle: one/b one/a\n"},
     {"one/a.cpp", "#include \"one/b.h\"\n"},
     {"one/b.cpp", "#include \"one/a.h\"\n"}},
    {}, 0, 0},
   {"a waiver of a circle that is gone",
    {{"rooms.txt", "floors: one\none:\nwaive circle: one/a one/b\n"},
     {"one/a.cpp", "#include \"one/b.h\"\n"},
     {"one/b.h", ""}},
    {"the waived circle 'one/a one/b' is not one circle now"}, 0, 0},
   {"unknown room: a folder with no line",
    {{"rooms.txt", TWO_ROOMS},
     {"low/a.h", ""},
     {"high/b.h", ""},
     {"extra/c.cpp", "#include \"low/a.h\"\n"}},
    {"extra/: room extra is not in rooms.txt"}, 0, 0},
   {"unknown room: an include of a room the table does not know",
    {{"rooms.txt", TWO_ROOMS},
     {"low/a.h", ""},
     {"high/b.cpp", "#include \"nowhere/x.h\"\n"}},
    {"high/b.cpp:1: includes room nowhere, which is not in rooms.txt"}, 0, 0},
   {"a line with no folder, a room on no floor, an allowed room with no line",
    {{"rooms.txt", "floors: low < high\nlow: ghost\nhigh: low\nlost:\n"},
     {"low/a.h", ""},
     {"high/b.h", ""}},
    {"rooms.txt:4: room lost has no folder", "rooms.txt:4: room lost stands on no floor",
     "rooms.txt:2: low may include ghost, which has no line"}, 0, 0},
   {"two includes up a floor are the most allowed",
    {{"rooms.txt", "floors: low < high\nlow: high\nhigh:\n"},
     {"low/a.cpp", "#include \"high/b.h\"\n#include \"high/c.h\"\n"},
     {"high/b.h", ""},
     {"high/c.h", ""}},
    {}, 2, 0},
   {"a third include up a floor fails",
    {{"rooms.txt", "floors: low < high\nlow: high\nhigh:\n"},
     {"low/a.cpp", "#include \"high/b.h\"\n#include \"high/c.h\"\n"},
     {"low/d.cpp", "#include \"high/b.h\"\n"},
     {"high/b.h", ""},
     {"high/c.h", ""}},
    {"3 includes run up a floor, more than 2"}, 3, 0},
   {"no table",
    {{"low/a.h", ""}},
    {"cannot read the table rooms.txt"}, 0, 0},
   {"a malformed line",
    {{"rooms.txt", "floors: low\nlow:\nthis line has no colon\n"},
     {"low/a.h", ""}},
    {"rooms.txt:3: a line is 'room: allowed rooms ...'"}, 0, 0},
};

// GoogleTest finds this by the type's namespace, so it must stay beside TreeCase; failures then
// show the case's name.
void PrintTo(const TreeCase &tree, std::ostream *out)
{
   *out << tree.name;
}

class RoomsTree : public testing::TestWithParam<TreeCase> {};

TEST_P(RoomsTree, ReportsExactlyWhatItBreaks)
{
   const TreeCase &tree = GetParam();
   Scratch scratch;
   write_tree(scratch.dir, tree.files);
   RoomsReport report;
   rooms_check(scratch.dir.string(), &report);
   std::string failures = joined(report.failures);
   // The equal count rules out extra reports, while the search below finds the expected ones in
   // whatever order they came. An expected text may be just the start of a report, as the
   // include's own path can follow it.
   EXPECT_EQ(tree.failures.size(), report.failures.size()) << failures;
   for (const char *failure : tree.failures)
      EXPECT_NE(failures.find(failure), std::string::npos) << failure << " not in\n" << failures;
   EXPECT_EQ(tree.up_floor, (int)report.up_floor.size()) << joined(report.up_floor);
   EXPECT_EQ(tree.circles, (int)report.circles.size()) << joined(report.circles);
}

INSTANTIATE_TEST_SUITE_P(Trees, RoomsTree, testing::ValuesIn(TREE_CASES),
                         [](const testing::TestParamInfo<TreeCase> &info) {
                            // Test names may hold only letters, digits and underscores, and must
                            // differ. The text up to the first colon is kept and the index added,
                            // so the two "unknown room" cases become unknown_room_7 and
                            // unknown_room_8.
                            std::string name;
                            for (const char *c = info.param.name; *c && *c != ':'; c++)
                               name += isalnum((unsigned char)*c) ? *c : '_';
                            return name + "_" + std::to_string(info.index);
                         });

// The house's own rooms keep their table.
TEST(RoomsOfTheHouse, KeepTheirTable)
{
   RoomsReport report;
   rooms_check(DUNECOIL_SOURCE_DIR "/src", &report);
   EXPECT_TRUE(report.failures.empty()) << joined(report.failures);
   // A check that found no files would also report no failures; these two floors make sure the
   // house was really read.
   EXPECT_GT(report.rooms, 10);
   EXPECT_GT(report.includes, 200);
}

// The plain maths including the top floor's loop is refused, naming the
// file and the line, on a copy of the house.
TEST(RoomsOfTheHouse, RefuseTheMathsIncludingTheLoop)
{
   // The untouched house is measured first, so the test needs no fixed number of its includes up a
   // floor.
   RoomsReport house;
   rooms_check(DUNECOIL_SOURCE_DIR "/src", &house);
   Scratch scratch;
   // Without the recursive option only the files directly in the folder would be copied, not the
   // rooms below it.
   fs::copy(DUNECOIL_SOURCE_DIR "/src", scratch.dir / "src", fs::copy_options::recursive);
   fs::copy(DUNECOIL_SOURCE_DIR "/data", scratch.dir / "data", fs::copy_options::recursive);
   fs::path vec3 = scratch.dir / "src" / "math" / "vec3.cpp";
   std::ifstream in(vec3);
   // The extra parentheses keep this from being parsed as a function declaration. The whole text
   // must be read before the file is opened for writing, which empties it.
   std::string rest((std::istreambuf_iterator<char>(in)), {});
   in.close();
   std::ofstream(vec3) << "#include \"shell/game.h\"\n" << rest;
   RoomsReport report;
   rooms_check((scratch.dir / "src").string(), &report);
   std::string failures = joined(report.failures);
   EXPECT_NE(failures.find("math/vec3.cpp:1: math may not include shell (\"shell/game.h\")"),
             std::string::npos) << failures;
   std::string up = joined(report.up_floor);
   // Exactly one more than in the house: the added include and nothing else.
   EXPECT_EQ(house.up_floor.size() + 1, report.up_floor.size()) << up;
   EXPECT_NE(up.find("math/vec3.cpp:1: math includes shell"), std::string::npos) << up;
}

}  // namespace
