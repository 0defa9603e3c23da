// The program's command line: a table of the options it knows, read once at the start.
#include "shell/command_line.h"

#include <stdio.h>
#include <string.h>

// One option: its long and short spellings, whether it takes the next argument as its value, and
// what it sets. `take` returns false when the value (or the option, given where it is) is wrong,
// with the mistake written into `error`.
struct CommandOption {
   const char *long_name;
   const char *short_name;   // NULL: none
   bool takes_value;
   bool (*take)(CommandLine *line, const char *value, char *error, size_t size);
   const char *help;
};

static bool take_help(CommandLine *line, const char *, char *, size_t)
{
   line->action = COMMAND_HELP;
   return true;
}

static bool take_version(CommandLine *line, const char *, char *, size_t)
{
   line->action = COMMAND_VERSION;
   return true;
}

// A check is its own kind of run, so it too must stand alone.
static bool take_check(CommandLine *line, const char *value, char *error, size_t size)
{
   if (value[0] == '\0') {
      snprintf(error, size, "option '--check' needs a value");
      return false;
   }
   line->action = COMMAND_CHECK;
   line->file = value;
   return true;
}

// A send, too, is a kind of run of its own.
static bool take_send(CommandLine *line, const char *value, char *error, size_t size)
{
   if (value[0] == '\0') {
      snprintf(error, size, "option '--send' needs a value");
      return false;
   }
   line->action = COMMAND_SEND;
   line->file = value;
   return true;
}

//                long          short  value  take           help
static const CommandOption OPTIONS[] = {
   { "--help",    "-h",  false, take_help,    "show this help and exit" },
   { "--version", "-V",  false, take_version, "show the version and exit" },
   { "--check",   NULL,  true,  take_check,   "replay FILE headless: exit 0 as recorded, 1 if not, 2 if refused" },
   { "--send",    NULL,  true,  take_send,    "send FILE to the board: exit 0 ranked, 1 refused, 2 not sent" },
};

// The column the options' help starts in, after their names.
enum { HELP_NAMES_WIDTH = 20 };

// An argument that is no option: the one replay file to open, on a line
// that asks for nothing else.
static bool take_argument(CommandLine *line, const char *argument, char *error, size_t size)
{
   if (line->action != COMMAND_PLAY || argument[0] == '\0') {
      snprintf(error, size, "unexpected argument '%s'", argument);
      return false;
   }
   line->action = COMMAND_OPEN;
   line->file = argument;
   return true;
}

// The option an argument names: its whole text, or its text before an "=" for an option that
// takes a value, which may follow that "=" ("--check=FILE").
static const CommandOption *find_option(const char *argument, const char **value)
{
   const char *equals = strchr(argument, '=');
   *value = NULL;
   for (const CommandOption &option : OPTIONS) {
      if (strcmp(argument, option.long_name) == 0 ||
          (option.short_name && strcmp(argument, option.short_name) == 0))
         return &option;
      size_t length = strlen(option.long_name);
      if (option.takes_value && equals && (size_t)(equals - argument) == length &&
          strncmp(argument, option.long_name, length) == 0) {
         *value = equals + 1;
         return &option;
      }
   }
   return NULL;
}

// Anything that starts with a dash is an option, a lone "-" too (refused as unknown).
static bool is_option(const char *argument)
{
   return argument[0] == '-';
}

// The argument that ends the options: every argument after it is a file, whatever it starts with.
static bool ends_options(const char *argument)
{
   return strcmp(argument, "--") == 0;
}

bool command_line_parse(int argc, char **argv, CommandLine *line, char *error, size_t size)
{
   line->action = COMMAND_PLAY;
   line->file = NULL;
   bool options_ended = false;
   for (int i = 1; i < argc; i++) {
      const char *argument = argv[i];
      if (!options_ended && ends_options(argument)) {
         options_ended = true;
         continue;
      }
      // Nothing may follow an option that ends the run at once.
      if (options_ended || line->action != COMMAND_PLAY || !is_option(argument)) {
         if (!take_argument(line, argument, error, size))
            return false;
         continue;
      }
      const char *value;
      const CommandOption *option = find_option(argument, &value);
      if (!option) {
         snprintf(error, size, "unknown option '%s'", argument);
         return false;
      }
      int at = i;
      if (option->takes_value && !value) {
         // "--check -- FILE": the end of the options comes before the value.
         if (i + 1 < argc && ends_options(argv[i + 1])) {
            options_ended = true;
            i++;
         }
         if (i + 1 >= argc) {
            snprintf(error, size, "option '%s' needs a value", option->long_name);
            return false;
         }
         value = argv[++i];
      }
      if (!option->take(line, value, error, size))
         return false;
      // Nor may anything come before it.
      if (line->action != COMMAND_PLAY && at > 1) {
         snprintf(error, size, "option '%s' takes no other arguments", argument);
         return false;
      }
   }
   return true;
}

// The files the game keeps in its directory, for the help.
static const char *const FILES_HELP[][2] = {
   { "dunecoil.opt",      "the video mode and the top score" },
   { "dunecoil.cfg",      "the other settings: keys, sound, pace, view, the last name typed" },
   { "dunecoil.scores",   "the best games and their recordings" },
   { "*.bad",             "a damaged dunecoil.cfg or dunecoil.scores, set aside" },
   { "*.dcreplay",        "the replays exported from the table of best games" },
   { "screen.bmp",        "the last screenshot (F12)" },
   { "mars.bmp, eye.bmp", "the game's pictures, which it reads at the start" },
   { "*.tmp.saving-*",    "a file being saved, there only while it is written" },
};

void command_line_print_help(FILE *out)
{
   fputs(COMMAND_LINE_USAGE "\n"
         "\n"
         "Plays dunecoil, a snake game on a small grey moon, in the current directory, where\n"
         "it keeps its settings, its best games and its screenshots. The dunecoil command on\n"
         "the PATH starts it in the player's own directory.\n"
         "\n", out);
   for (const CommandOption &option : OPTIONS) {
      char names[HELP_NAMES_WIDTH + 1];
      snprintf(names, sizeof names, "%s%s%s%s", option.short_name ? option.short_name : "",
               option.short_name ? ", " : "    ", option.long_name,
               option.takes_value ? " FILE" : "");
      fprintf(out, "  %-*s %s\n", HELP_NAMES_WIDTH, names, option.help);
      if (option.takes_value) {
         snprintf(names, sizeof names, "    %s=FILE", option.long_name);
         fprintf(out, "  %-*s %s\n", HELP_NAMES_WIDTH, names, "the same, in one argument");
      }
   }
   fprintf(out, "  %-*s %s\n", HELP_NAMES_WIDTH, "FILE.dcreplay",
           "open the game straight into that replay");
   fprintf(out, "  %-*s %s\n", HELP_NAMES_WIDTH, "--",
           "end of the options: a FILE starting with '-' comes after it");
   fputs("\nThe files in that directory:\n", out);
   for (const auto &file : FILES_HELP)
      fprintf(out, "  %-*s %s\n", HELP_NAMES_WIDTH, file[0], file[1]);
}
