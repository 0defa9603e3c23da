// The program's command line: what each line asks for, and the mistake named when it is wrong.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "settings/config.h"
#include "files/screenshot.h"
#include "settings/settings.h"
#include "replay/replay_file.h"
#include "history/table_file.h"
#include "shell/command_line.h"

namespace {

// Runs command lines from two tables through command_line_parse and checks what comes back, then
// checks the printed help. Each table row goes from expect_lines to parse, which builds an argv,
// calls the parser and hands back its verdict, the filled CommandLine and the error text. A row
// that is understood is judged by its action and file, a refused one by its exact message. The
// help tests print into a memory stream and search the text, so they depend on its line layout as
// well as its words.
struct LineCase {
   std::vector<const char *> args;   // after the program's name
   bool understood;
   // Refused rows hold COMMAND_PLAY here only to fill the column; expect_lines does not compare it
   // for them.
   CommandAction action;             // when understood
   const char *error;                // when not
   // Needed where the file is not the last argument as it stands: "--check=a=b" must give "a=b",
   // and "game.dcreplay --" must give "game.dcreplay".
   const char *file = nullptr;       // of an open or a check; null: the last argument
};

//                                               understood  action           error
const LineCase LINE_CASES[] = {
   { {},                                         true,       COMMAND_PLAY,    "" },
   { { "--help" },                               true,       COMMAND_HELP,    "" },
   { { "-h" },                                   true,       COMMAND_HELP,    "" },
   { { "--version" },                            true,       COMMAND_VERSION, "" },
   { { "-V" },                                   true,       COMMAND_VERSION, "" },
   { { "--bogus" },                              false,      COMMAND_PLAY,    "unknown option '--bogus'" },
   { { "-v" },                                   false,      COMMAND_PLAY,    "unknown option '-v'" },
   { { "-H" },                                   false,      COMMAND_PLAY,    "unknown option '-H'" },
   { { "--help=yes" },                           false,      COMMAND_PLAY,    "unknown option '--help=yes'" },
   { { "-" },                                    false,      COMMAND_PLAY,    "unknown option '-'" },
   { { "" },                                     false,      COMMAND_PLAY,    "unexpected argument ''" },
   { { "game.dcreplay" },                        true,       COMMAND_OPEN,    "" },
   { { "--check", "game.dcreplay" },             true,       COMMAND_CHECK,   "" },
   { { "--check" },                              false,      COMMAND_PLAY,    "option '--check' needs a value" },
   { { "--check", "" },                          false,      COMMAND_PLAY,    "option '--check' needs a value" },
   { { "a.dcreplay", "b.dcreplay" },             false,      COMMAND_PLAY,    "unexpected argument 'b.dcreplay'" },
   { { "--check", "a", "b" },                    false,      COMMAND_PLAY,    "unexpected argument 'b'" },
   { { "x", "--check", "y" },                    false,      COMMAND_PLAY,    "unexpected argument '--check'" },
   { { "--help", "--version" },                  false,      COMMAND_PLAY,    "unexpected argument '--version'" },
   { { "--version", "-h" },                      false,      COMMAND_PLAY,    "unexpected argument '-h'" },
   { { "--version", "--bogus" },                 false,      COMMAND_PLAY,    "unexpected argument '--bogus'" },
   { { "x", "--help" },                          false,      COMMAND_PLAY,    "unexpected argument '--help'" },
};

// "--" ends the options; an option's value may follow an "=".
//                                               understood  action           error / file
const LineCase GNU_CASES[] = {
   { { "--" },                                   true,       COMMAND_PLAY,    "" },
   { { "--", "game.dcreplay" },                  true,       COMMAND_OPEN,    "" },
   { { "--", "--help" },                         true,       COMMAND_OPEN,    "" },
   { { "--", "-" },                              true,       COMMAND_OPEN,    "" },
   { { "--", "-x.dcreplay" },                    true,       COMMAND_OPEN,    "" },
   { { "--", "--" },                             true,       COMMAND_OPEN,    "" },
   { { "game.dcreplay", "--" },                  true,       COMMAND_OPEN,    "", "game.dcreplay" },
   { { "--help", "--" },                         true,       COMMAND_HELP,    "" },
   { { "--check=game.dcreplay" },                true,       COMMAND_CHECK,   "", "game.dcreplay" },
   { { "--check=-x" },                           true,       COMMAND_CHECK,   "", "-x" },
   { { "--check=a=b" },                          true,       COMMAND_CHECK,   "", "a=b" },
   { { "--check", "--", "game.dcreplay" },       true,       COMMAND_CHECK,   "" },
   { { "--check", "--", "-x" },                  true,       COMMAND_CHECK,   "" },
   { { "--check", "--", "--" },                  true,       COMMAND_CHECK,   "" },
   { { "--check", "-x" },                        true,       COMMAND_CHECK,   "" },
   { { "--check", "a", "--" },                   true,       COMMAND_CHECK,   "", "a" },
   { { "--check=" },                             false,      COMMAND_PLAY,    "option '--check' needs a value" },
   { { "--check", "--" },                        false,      COMMAND_PLAY,    "option '--check' needs a value" },
   { { "--check", "--", "" },                    false,      COMMAND_PLAY,    "option '--check' needs a value" },
   { { "--check=a", "b" },                       false,      COMMAND_PLAY,    "unexpected argument 'b'" },
   { { "--check", "--", "a", "b" },              false,      COMMAND_PLAY,    "unexpected argument 'b'" },
   { { "--check", "a", "--", "b" },              false,      COMMAND_PLAY,    "unexpected argument 'b'" },
   { { "--", "a", "b" },                         false,      COMMAND_PLAY,    "unexpected argument 'b'" },
   { { "--", "" },                               false,      COMMAND_PLAY,    "unexpected argument ''" },
   { { "--", "--check", "a" },                   false,      COMMAND_PLAY,    "unexpected argument 'a'" },
   { { "a", "--", "--check=b" },                 false,      COMMAND_PLAY,    "unexpected argument '--check=b'" },
   { { "--version=1" },                          false,      COMMAND_PLAY,    "unknown option '--version=1'" },
   { { "--checks=a" },                           false,      COMMAND_PLAY,    "unknown option '--checks=a'" },
   { { "-h=" },                                  false,      COMMAND_PLAY,    "unknown option '-h='" },
   { { "---" },                                  false,      COMMAND_PLAY,    "unknown option '---'" },
};

// Returns the parser's verdict and copies its message out of the local buffer, so the caller may
// read it after the return. line->file is compared later with the row's strings, which outlive
// this argv.
bool parse(const LineCase &c, CommandLine *line, std::string *error)
{
   // The casts only fit the char * type of a main-style argv; the strings are literals or
   // borrowed, so nothing may write to them.
   std::vector<char *> argv = { (char *)"dunecoil" };
   for (const char *a : c.args)
      argv.push_back((char *)a);
   // As in main, a null pointer follows the last argument and is left out of the count: for
   // "--check a" the vector holds 4 entries and argc is 3.
   argv.push_back(nullptr);
   // Starts empty, so a parse that writes no message yields "" and not stray bytes.
   char text[COMMAND_LINE_ERROR_SIZE] = "";
   bool understood = command_line_parse((int)argv.size() - 1, argv.data(), line, text, sizeof text);
   *error = text;
   return understood;
}

// Checks every row in order. A wrong verdict ends the run at that row, while a wrong action,
// message or file is reported and the next row still runs.
void expect_lines(const LineCase *cases, size_t count)
{
   // The copy into a vector gives the loop a begin and an end, which a bare pointer and count
   // lack.
   for (const LineCase &c : std::vector<LineCase>(cases, cases + count)) {
      std::string shown;
      // Brackets keep empty arguments visible in a failure: "--check" with an empty value shows as
      // [--check][], and a line without arguments as nothing.
      for (const char *a : c.args)
         shown += std::string("[") + a + "]";
      // The trace lasts until the end of this pass of the loop, so each failure names its own line
      // only.
      SCOPED_TRACE(shown);
      CommandLine line;
      std::string error;
      // Fatal, because the checks below pick action or message by the expected verdict and would
      // mislead if the real one differed.
      ASSERT_EQ(parse(c, &line, &error), c.understood) << error;
      if (c.understood)
         EXPECT_EQ(line.action, c.action);
      else
         EXPECT_EQ(error, c.error);
      if (c.understood && (c.action == COMMAND_OPEN || c.action == COMMAND_CHECK)) {
         // Compares characters, not pointers, since a value after "=" begins in the middle of its
         // argument. Without a file of its own the row expects its last argument, so "-- --" must
         // open a file named "--".
         EXPECT_STREQ(line.file, c.file ? c.file : c.args.back());
      } else if (c.understood) {
         // Play, help and version must leave the file null.
         EXPECT_EQ(line.file, nullptr);
      }
   }
}

TEST(CommandLine, EachLineAsksForItsRunOrNamesItsMistake)
{
   expect_lines(LINE_CASES, sizeof LINE_CASES / sizeof LINE_CASES[0]);
}

TEST(CommandLine, DoubleDashEndsTheOptionsAndAValueMayFollowAnEqualsSign)
{
   expect_lines(GNU_CASES, sizeof GNU_CASES / sizeof GNU_CASES[0]);
}

TEST(CommandLine, AVeryLongArgumentIsCutToTheLine)
{
   // With its quotes and "unknown option " the full message would be 1019 characters, so the
   // buffer must be smaller than that plus its terminator for the cut to show.
   std::string long_option = "--" + std::string(1000, 'x');
   // The row borrows long_option's characters, so that string must outlive it. The empty error is
   // not compared, as parse is called directly.
   LineCase c = { { long_option.c_str() }, false, COMMAND_PLAY, "" };
   CommandLine line;
   std::string error;
   EXPECT_FALSE(parse(c, &line, &error));
   // The last byte of the buffer goes to the terminator.
   EXPECT_EQ(error.size(), (size_t)COMMAND_LINE_ERROR_SIZE - 1);
   EXPECT_EQ(error.rfind("unknown option '--xxx", 0), 0u);
}

TEST(CommandLine, HelpShowsTheUsageThenEveryOptionWithItsShortForm)
{
   char *text = nullptr;
   size_t size = 0;
   // The stream allocates the buffer itself and sets text and size when it is flushed or closed,
   // so both are read only after fclose; the caller then frees the buffer.
   FILE *out = open_memstream(&text, &size);
   ASSERT_NE(out, nullptr);
   command_line_print_help(out);
   fclose(out);
   std::string help(text, size);
   free(text);
   // Searching backwards from position 0 can match only at the very start.
   EXPECT_EQ(help.rfind(COMMAND_LINE_USAGE "\n\n", 0), 0u);
   // The leading newline pins the option to the start of a line, and the trailing space keeps a
   // longer name from matching.
   EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
   EXPECT_NE(help.find("\n  -V, --version "), std::string::npos) << help;
   // Six spaces stand where "  -h, " would, so the long names line up.
   EXPECT_NE(help.find("\n      --check=FILE "), std::string::npos) << help;
   EXPECT_NE(help.find("\n  --  "), std::string::npos) << help;
   EXPECT_EQ(help.back(), '\n');
}

// Gives the whole help as a string, freeing the stream's buffer once it is copied.
std::string help_text()
{
   char *text = nullptr;
   size_t size = 0;
   FILE *out = open_memstream(&text, &size);
   command_line_print_help(out);
   fclose(out);
   std::string help(text, size);
   free(text);
   return help;
}

// Every kind of file the game writes or reads in its directory has a line of its own.
TEST(CommandLine, HelpNamesEveryFileTheGameKeeps)
{
   // A new kind of file needs an entry here and a help line that begins with two spaces, the same
   // text and a space.
   static const char *const FILES[] = {
      SETTINGS_FILE, CONFIG_FILE, TABLE_FILE, SCREENSHOT_FILE, "*" REPLAY_FILE_SUFFIX,
      "mars.bmp, eye.bmp", "*.bad", "*.tmp.saving-*",
   };
   std::string help = help_text();
   // The searches below start at this heading, so a name mentioned earlier in the help does not
   // count.
   size_t files = help.find("\nThe files in that directory:\n");
   ASSERT_NE(files, std::string::npos) << help;
   for (const char *file : FILES)
      EXPECT_NE(help.find(std::string("\n  ") + file + " ", files), std::string::npos) << file;
   // The help lists these files only as "*.bad", so this ties the pattern to the real names.
   EXPECT_NE(std::string(TABLE_BAD_FILE).find(".bad"), std::string::npos);
   EXPECT_NE(std::string(CONFIG_BAD_FILE).find(".bad"), std::string::npos);
}

}  // namespace
