// The program's command line: what each line asks for, and the mistake named when it is wrong.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

// Runs the command line parser on a table of argument lists and compares the outcome with the
// action or the exact error text in each row. parse builds an argv from a row as main would
// receive it, and passes back the parser's result, the filled-in line and the error. A row's
// action counts only when the line is understood and its error only when it is not. Two further
// tests cover an argument too long for the error buffer and the printed help.
struct LineCase {
   std::vector<const char *> args;   // after the program's name
   bool understood;
   CommandAction action;             // when understood
   const char *error;                // when not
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

bool parse(const LineCase &c, CommandLine *line, std::string *error)
{
   // The program's name takes slot 0, so the case's arguments start at 1. The casts only fit the
   // char * type of main's argv.
   std::vector<char *> argv = { (char *)"dunecoil" };
   for (const char *a : c.args)
      argv.push_back((char *)a);
   // argv ends in a null pointer that argc does not count, hence the size less one below: for
   // --check and a file, four entries and an argc of 3.
   argv.push_back(nullptr);
   char text[COMMAND_LINE_ERROR_SIZE] = "";
   // Only the array of pointers ends with this function; the strings belong to the case, so a
   // pointer to one of them stays good for the caller.
   bool understood = command_line_parse((int)argv.size() - 1, argv.data(), line, text, sizeof text);
   *error = text;
   return understood;
}

TEST(CommandLine, EachLineAsksForItsRunOrNamesItsMistake)
{
   // The rows fix the order of the checks too: after --version, the argument --bogus is reported
   // as unexpected, not as an unknown option.
   for (const LineCase &c : LINE_CASES) {
      std::string shown;
      for (const char *a : c.args)
         shown += std::string("[") + a + "]";
      // The brackets make an empty argument visible: --check with an empty value is shown as
      // [--check][].
      SCOPED_TRACE(shown);
      CommandLine line;
      std::string error;
      // Fatal, because after a wrong result neither the line nor the error can be relied on; the
      // rows after it are then not run.
      ASSERT_EQ(parse(c, &line, &error), c.understood) << error;
      if (c.understood)
         EXPECT_EQ(line.action, c.action);
      else
         EXPECT_EQ(error, c.error);
      // In the rows for these two actions the file is the last argument, with or without --check
      // before it.
      if (c.understood && (c.action == COMMAND_OPEN || c.action == COMMAND_CHECK)) {
         EXPECT_STREQ(line.file, c.args.back());
      }
   }
}

TEST(CommandLine, AVeryLongArgumentIsCutToTheLine)
{
   // 1002 characters, meant to overflow the error buffer. The string is named because the case
   // keeps only a pointer into it.
   std::string long_option = "--" + std::string(1000, 'x');
   LineCase c = { { long_option.c_str() }, false, COMMAND_PLAY, "" };
   CommandLine line;
   std::string error;
   EXPECT_FALSE(parse(c, &line, &error));
   // A full buffer holds one character less than its size, as the last byte is the terminating
   // zero.
   EXPECT_EQ(error.size(), (size_t)COMMAND_LINE_ERROR_SIZE - 1);
   // Searching backwards from position 0 can match only at the very start, so this tests a prefix.
   EXPECT_EQ(error.rfind("unknown option '--xxx", 0), 0u);
}

TEST(CommandLine, HelpShowsTheUsageThenEveryOptionWithItsShortForm)
{
   char *text = nullptr;
   size_t size = 0;
   FILE *out = open_memstream(&text, &size);
   ASSERT_NE(out, nullptr);
   command_line_print_help(out);
   // The stream's text and size are sure to be up to date only after a flush or close, so they are
   // read after this.
   fclose(out);
   std::string help(text, size);
   // The caller owns the buffer that open_memstream allocated; help already has its own copy.
   free(text);
   EXPECT_EQ(help.rfind(COMMAND_LINE_USAGE "\n\n", 0), 0u);
   // The newline ties the option to the start of a line, and the space after it keeps a longer
   // option name from matching.
   EXPECT_NE(help.find("\n  -h, --help "), std::string::npos) << help;
   EXPECT_NE(help.find("\n  -V, --version "), std::string::npos) << help;
   EXPECT_EQ(help.back(), '\n');
}

}  // namespace
