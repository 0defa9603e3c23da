// The second settings file: its lines kept as the player wrote them, read the way the library's config parser reads them, saved safely.
#include "settings/config.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "files/regular_file.h"
#include "files/safe_file.h"

// One line of the file, as it stood there.
struct ConfigLine {
   std::string text;    // without its line end
   std::string end;     // "\n", "\r\n", or "" for a last line with none
   size_t name_end;     // a key's line: where its name ends
   size_t value_at;     // a key's line: where its value starts
};

// A key, with the line it came from (-1 for one the game added).
struct ConfigEntry {
   std::string name;
   std::string value;
   int line;
   bool changed;        // set since the load: its line is written anew
};

// A section under its bracketed name; the first one is the unnamed
// section of the keys above every header. A name met again in another
// spelling is the same section, as it is to the library's lookups.
struct ConfigSection {
   std::string name;
   std::vector<ConfigEntry> entries;
   std::unordered_map<std::string, size_t> index;   // lower-case name to entry
   int last_line;       // its last header or key line; -1 when it has none
};

// What config_load read and the setters changed since. Only the main
// thread touches it, at start, in the menus and at the end of the process.
static std::vector<ConfigLine> config_lines;
static std::vector<ConfigSection> config_sections;
static std::unordered_map<std::string, size_t> config_section_index;
// The errno of a file that is there but could not be opened or read: it
// is never replaced.
static int config_unreadable;
// The load refused some lines, or the whole file: it is kept aside before
// the first save overwrites it.
static bool config_refused;

static std::string config_lower(const std::string &text)
{
   std::string lower = text;
   for (char &c : lower)
      if (c >= 'A' && c <= 'Z')
         c = (char)(c - 'A' + 'a');
   return lower;
}

// Reads the whole file into *text. Returns 0, or the errno of a file that
// is there but cannot be opened or read; *text is empty for a missing
// one and for one that is no regular file. *too_large tells of a file
// over the bound, which is not read.
static int config_read_text(std::string *text, bool *too_large)
{
   text->clear();
   *too_large = false;
   long long length;
   int fd = regular_file_open(CONFIG_FILE, &length);
   if (fd < 0)
      return regular_file_open_failure(errno);
   if (length > CONFIG_MAX_BYTES) {
      close(fd);
      *too_large = true;
      return 0;
   }
   // One byte more than the bound shows a file that grew since the stat.
   text->resize(CONFIG_MAX_BYTES + 1);
   ssize_t got = regular_file_read(fd, (unsigned char *)&(*text)[0], text->size());
   int error = errno;
   close(fd);
   if (got < 0) {
      text->clear();
      return error;
   }
   if (got > CONFIG_MAX_BYTES) {
      text->clear();
      *too_large = true;
      return 0;
   }
   text->resize((size_t)got);
   return 0;
}

// The bytes that follow a UTF-8 lead byte, or -1 when it leads nothing.
static int config_utf8_tail(unsigned char lead)
{
   if (lead >= 0xC2 && lead <= 0xDF)
      return 1;
   if (lead >= 0xE0 && lead <= 0xEF)
      return 2;
   if (lead >= 0xF0 && lead <= 0xF4)
      return 3;
   return -1;
}

// Plain text is all a line may hold: the library's parser reads a UTF-8
// sequence by its lead byte alone, so a cut one would run past the end,
// a NUL would cut the line short and a carriage return would split it.
static bool config_line_is_plain(const char *text, size_t size)
{
   for (size_t i = 0; i < size; i++) {
      unsigned char c = (unsigned char)text[i];
      if (c == '\t' || (c >= 0x20 && c < 0x7F))
         continue;
      int tail = c < 0x80 ? -1 : config_utf8_tail(c);
      if (tail < 0 || i + (size_t)tail >= size)
         return false;
      for (int k = 1; k <= tail; k++)
         if (((unsigned char)text[i + k] & 0xC0) != 0x80)
            return false;
      i += (size_t)tail;
   }
   return true;
}

static bool config_is_blank(char c)
{
   return c == ' ' || c == '\t';
}

static ConfigSection *config_find_section(const std::string &name)
{
   auto found = config_section_index.find(config_lower(name));
   return found == config_section_index.end() ? NULL : &config_sections[found->second];
}

static ConfigSection *config_add_section(const std::string &name)
{
   ConfigSection *section = config_find_section(name);
   if (section)
      return section;
   config_section_index[config_lower(name)] = config_sections.size();
   config_sections.push_back(ConfigSection());
   config_sections.back().name = name;
   config_sections.back().last_line = -1;
   return &config_sections.back();
}

static ConfigEntry *config_find_entry(ConfigSection *section, const std::string &name)
{
   auto found = section->index.find(config_lower(name));
   return found == section->index.end() ? NULL : &section->entries[found->second];
}

// A key met again in a section is the one met first, as the library
// finds it: the later line stays in the file but holds nothing.
static void config_add_entry(ConfigSection *section, const std::string &name,
                             const std::string &value, int line)
{
   std::string lower = config_lower(name);
   if (section->index.count(lower))
      return;
   section->index[lower] = section->entries.size();
   section->entries.push_back(ConfigEntry{ name, value, line, line < 0 });
}

// Reads one plain line the way the library does: blanks first, then a
// name up to a blank, '=' or '#'; no name makes a blank or comment line.
// A bracketed name opens a section; any other name is a key, whose value
// follows the blanks and '=' after it, without its trailing blanks.
// Returns the section the next line is in.
static ConfigSection *config_parse_line(ConfigSection *section, ConfigLine *line, int number)
{
   const std::string &text = line->text;
   size_t at = 0;
   while (at < text.size() && config_is_blank(text[at]))
      at++;
   size_t name_at = at;
   while (at < text.size() && !config_is_blank(text[at]) && text[at] != '=' && text[at] != '#')
      at++;
   if (at == name_at)
      return section;
   std::string name = text.substr(name_at, at - name_at);
   if (name.size() >= 2 && name[0] == '[' && name.back() == ']') {
      section = config_add_section(name);
      section->last_line = number;
      return section;
   }
   line->name_end = at;
   while (at < text.size() && (config_is_blank(text[at]) || text[at] == '='))
      at++;
   line->value_at = at;
   size_t value_end = text.size();
   while (value_end > at && config_is_blank(text[value_end - 1]))
      value_end--;
   config_add_entry(section, name, text.substr(at, value_end - at), number);
   section->last_line = number;
   return section;
}

// Splits the text into lines and keeps every plain one; a line that is
// not plain text is left out, and the file marked as refused.
static void config_parse(const std::string &text)
{
   ConfigSection *section = &config_sections[0];
   size_t start = 0;
   while (start < text.size()) {
      size_t newline = text.find('\n', start);
      size_t stop = newline == std::string::npos ? text.size() : newline;
      size_t end_at = stop > start && text[stop - 1] == '\r' ? stop - 1 : stop;
      size_t next = newline == std::string::npos ? text.size() : newline + 1;
      if (!config_line_is_plain(text.data() + start, end_at - start)) {
         config_refused = true;
         start = next;
         continue;
      }
      config_lines.push_back(ConfigLine{ text.substr(start, end_at - start),
                                         text.substr(end_at, next - end_at), 0, 0 });
      section = config_parse_line(section, &config_lines.back(), (int)config_lines.size() - 1);
      start = next;
   }
}

void config_load(void)
{
   config_lines.clear();
   config_sections.clear();
   config_section_index.clear();
   config_refused = false;
   // The unnamed section always comes first, as its keys must in the file.
   config_add_section("");
   std::string text;
   bool too_large;
   config_unreadable = config_read_text(&text, &too_large);
   if (too_large)
      config_refused = true;
   config_parse(text);
}

// The line of a key whose value the game changed: the player's spelling
// and spacing up to the value, then the new value.
static std::string config_rewritten_line(const ConfigLine &line, const ConfigEntry &entry)
{
   if (line.value_at >= line.text.size())
      return line.text.substr(0, line.name_end) + " = " + entry.value;
   return line.text.substr(0, line.value_at) + entry.value;
}

// The line end the file itself uses, which the lines the game adds take
// too: that of its first line that has one, a plain newline for a new file.
static std::string config_line_end(void)
{
   for (const ConfigLine &line : config_lines)
      if (!line.end.empty())
         return line.end;
   return "\n";
}

static void config_append_new_entries(const ConfigSection &section, const std::string &end,
                                      std::string *text)
{
   for (const ConfigEntry &entry : section.entries)
      if (entry.line < 0)
         *text += entry.name + " = " + entry.value + end;
}

// A last line the player left without a line end keeps it so, unless
// the game adds a line after it: a save that changes nothing else never
// grows the file.
static void config_end_line(std::string *text, const std::string &end)
{
   if (!text->empty() && text->back() != '\n')
      *text += end;
}

// The file as the next save writes it: every kept line as it was, the
// keys the game changed rewritten where they stand, new keys after the
// last line of their section, new sections at the end.
static std::string config_text(void)
{
   std::vector<const ConfigEntry *> changed(config_lines.size(), NULL);
   std::vector<int> section_ending(config_lines.size(), -1);
   for (size_t s = 0; s < config_sections.size(); s++) {
      const ConfigSection &section = config_sections[s];
      if (section.last_line >= 0)
         section_ending[(size_t)section.last_line] = (int)s;
      for (const ConfigEntry &entry : section.entries)
         if (entry.line >= 0 && entry.changed)
            changed[(size_t)entry.line] = &entry;
   }
   const std::string end = config_line_end();
   std::string text;
   for (size_t i = 0; i < config_lines.size(); i++) {
      const ConfigLine &line = config_lines[i];
      text += changed[i] ? config_rewritten_line(line, *changed[i]) : line.text;
      text += line.end;
      if (section_ending[i] < 0)
         continue;
      const ConfigSection &section = config_sections[(size_t)section_ending[i]];
      for (const ConfigEntry &entry : section.entries)
         if (entry.line < 0) {
            config_end_line(&text, end);
            config_append_new_entries(section, end, &text);
            break;
         }
   }
   for (const ConfigSection &section : config_sections) {
      if (section.last_line >= 0 || section.entries.empty())
         continue;
      config_end_line(&text, end);
      if (!section.name.empty()) {
         if (!text.empty())
            text += end;
         text += section.name + end;
      }
      config_append_new_entries(section, end, &text);
   }
   return text;
}

static int config_say_failed(int error, const char *reason)
{
   fprintf(stderr, "%s%s\n", CONFIG_SAVE_FAILED, reason ? reason : strerror(error));
   return error;
}

// A refused file is kept under another name before the save replaces it:
// a second name for the same file, so that a failed save loses nothing,
// and never the name of one kept aside before.
static int config_keep_refused(void)
{
   char aside[SAFE_FILE_ASIDE_BYTES];
   int error = safe_file_set_aside(CONFIG_FILE, false, aside);
   if (error != 0)
      return error == ENOENT ? 0 : error;
   fprintf(stderr, "dunecoil: %s held lines the game cannot read; kept aside as %s\n",
           CONFIG_FILE, aside);
   return 0;
}

int config_save(void)
{
   if (config_unreadable != 0)
      return config_say_failed(config_unreadable, NULL);
   std::string text = config_text();
   // What the next start would refuse is never written.
   if (text.size() > CONFIG_MAX_BYTES)
      return config_say_failed(EFBIG, "it would be larger than the game reads");
   if (config_refused) {
      int error = config_keep_refused();
      if (error != 0)
         return config_say_failed(error, NULL);
      config_refused = false;
   }
   int error = safe_file_write(CONFIG_FILE, text.data(), text.size());
   if (error != 0)
      return config_say_failed(error, NULL);
   return 0;
}

// Only a plain decimal number in range: whatever else a player or a
// crafted file wrote there counts as not set.
static bool config_parse_int(const std::string &text, int *value)
{
   if (text.empty())
      return false;
   char *end;
   errno = 0;
   long number = strtol(text.c_str(), &end, 10);
   if (*end != '\0' || errno == ERANGE || number < INT_MIN || number > INT_MAX)
      return false;
   // strtol also takes leading blanks; the parse has stripped them
   // already, so any left were never part of a number.
   if (text[0] == ' ' || text[0] == '\t')
      return false;
   *value = (int)number;
   return true;
}

// A section's name with the brackets the file gives it.
static std::string config_header(const char *section)
{
   return std::string("[") + section + "]";
}

const char *config_get_string(const char *section_name, const char *key, const char *fallback)
{
   ConfigSection *section = config_find_section(config_header(section_name));
   ConfigEntry *entry = section ? config_find_entry(section, key) : NULL;
   return entry ? entry->value.c_str() : fallback;
}

// Whether `key = value` reads back as this key and this value: plain
// text, a name with nothing that ends a name and no brackets around it, a
// value with no blanks or '=' at its start and no blanks at its end.
static bool config_round_trips(const char *key, const char *value)
{
   size_t key_size = strlen(key), value_size = strlen(value);
   if (key_size == 0 || !config_line_is_plain(key, key_size) ||
       !config_line_is_plain(value, value_size) || key[0] == '[')
      return false;
   for (size_t i = 0; i < key_size; i++)
      if (config_is_blank(key[i]) || key[i] == '=' || key[i] == '#')
         return false;
   if (value_size == 0)
      return true;
   return !config_is_blank(value[0]) && value[0] != '=' && !config_is_blank(value[value_size - 1]);
}

void config_set_string(const char *section_name, const char *key, const char *value)
{
   // What would not read back as it is set is not taken: the file never
   // gets a line its next read would refuse or read otherwise.
   if (!config_round_trips(key, value))
      return;
   if (config_sections.empty())
      config_add_section("");
   ConfigSection *section = config_add_section(config_header(section_name));
   ConfigEntry *entry = config_find_entry(section, key);
   if (!entry) {
      config_add_entry(section, key, value, -1);
      return;
   }
   if (entry->value != value) {
      entry->value = value;
      entry->changed = true;
   }
}

int config_get_int(const char *key, int fallback)
{
   const char *text = config_get_string(CONFIG_SECTION, key, NULL);
   int value;
   if (!text || !config_parse_int(text, &value))
      return fallback;
   return value;
}

void config_set_int(const char *key, int value)
{
   char text[16];
   snprintf(text, sizeof text, "%d", value);
   config_set_string(CONFIG_SECTION, key, text);
}
