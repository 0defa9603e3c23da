// The program's command line: which options it knows, and what a run is asked to do.
#ifndef DUNECOIL_COMMAND_LINE_H
#define DUNECOIL_COMMAND_LINE_H

#include <stddef.h>
#include <stdio.h>

// The one line a mistaken command line is answered with, after the line naming the mistake.
#define COMMAND_LINE_USAGE \
   "Usage: dunecoil [--help | --version | FILE.dcreplay | --check FILE.dcreplay]"

// The exit status of a command line the program refuses, as for other command-line tools.
enum { COMMAND_LINE_STATUS_REFUSED = 2 };

// Room for the line naming a mistake: the longest argument shown is cut to fit.
enum { COMMAND_LINE_ERROR_SIZE = 256 };

// What a run is asked to do.
enum CommandAction {
   COMMAND_PLAY,      // the game itself
   COMMAND_HELP,      // the help text on stdout, then exit 0
   COMMAND_VERSION,   // the version on stdout, then exit 0
   COMMAND_OPEN,      // the game, straight into the replay file `file`
   COMMAND_CHECK,     // `file` replayed headless, one line on stdout, exit 0, 1 or 2
   COMMAND_SEND       // `file` sent to the board headless, one line, exit 0, 1 or 2
};

// The command line once read. An option is one row of the table in command_line.cpp: an option
// that takes a value or a new kind of run adds a field here and one row there.
struct CommandLine {
   CommandAction action;
   const char *file;   // the replay file of COMMAND_OPEN, COMMAND_CHECK and COMMAND_SEND (argv's own), else NULL
};

// Reads argv[1..argc-1]. Returns true when every argument was understood; otherwise false with
// the mistake named in `error` (at most `size` bytes with its NUL, as "unknown option '--x'",
// without the program's name). An option that ends the run at once (--help, --version) must
// stand alone. "--" ends the options: every argument after it is a file, even one that starts
// with a dash. An option's value is the next argument ("--check FILE", or "--check -- FILE")
// or follows an "=" ("--check=FILE"). Touches no file and no display.
bool command_line_parse(int argc, char **argv, CommandLine *line, char *error, size_t size);

// Writes the answer to --help: the usage line, what the program does, one line per option, then
// one line per kind of file the game keeps in its directory.
void command_line_print_help(FILE *out);

#endif
