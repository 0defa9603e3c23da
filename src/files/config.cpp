// The second settings file: read whole into memory, parsed by the library's config code, saved safely.
#include "files/config.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <allegro.h>

#include "files/regular_file.h"
#include "files/safe_file.h"

// One key as the file held it.
struct ConfigEntry {
   std::string name;
   std::string value;
};

// A section under its bracketed name, as the library lists it; the first
// section is the unnamed one of the keys above every header.
struct ConfigSection {
   std::string name;
   std::vector<ConfigEntry> entries;
};

// What config_load read and config_set_int changed since. Only the main
// thread touches it, at start and at the end of the process.
static std::vector<ConfigSection> config_sections;

// Reads the whole file. False when it is missing, no regular file,
// unreadable or too large.
static bool config_read_text(std::string *text)
{
   long long length;
   int fd = regular_file_open(CONFIG_FILE, &length);
   if (fd < 0)
      return false;
   if (length > CONFIG_MAX_BYTES) {
      close(fd);
      return false;
   }
   // One byte more than the bound shows a file that grew since the stat.
   text->resize(CONFIG_MAX_BYTES + 1);
   ssize_t got = regular_file_read(fd, (unsigned char *)&(*text)[0], text->size());
   close(fd);
   if (got < 0 || got > CONFIG_MAX_BYTES)
      return false;
   text->resize((size_t)got);
   return true;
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

// Plain text is all the parser should see: it reads a UTF-8 sequence
// by its lead byte alone, so a cut one would run past the end, and a NUL
// would cut a line short.
static bool config_text_is_plain(const std::string &text)
{
   size_t size = text.size();
   for (size_t i = 0; i < size; i++) {
      unsigned char c = (unsigned char)text[i];
      if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F))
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

static ConfigSection *config_find_section(const char *name)
{
   for (ConfigSection &section : config_sections)
      if (strcasecmp(section.name.c_str(), name) == 0)
         return &section;
   return NULL;
}

static ConfigEntry *config_find_entry(ConfigSection *section, const char *name)
{
   for (ConfigEntry &entry : section->entries)
      if (strcasecmp(entry.name.c_str(), name) == 0)
         return &entry;
   return NULL;
}

static ConfigSection *config_add_section(const char *name)
{
   ConfigSection *section = config_find_section(name);
   if (section)
      return section;
   config_sections.push_back(ConfigSection());
   config_sections.back().name = name;
   return &config_sections.back();
}

// Copies one section out of the library's parse. The library lists a
// section once per spelling of its name but finds keys without regard to
// case: a key met again is the same key.
static void config_take_section(const char *library_name, const char *name)
{
   ConfigSection *section = config_add_section(name);
   const char **keys = NULL;
   int count = list_config_entries(library_name, &keys);
   for (int i = 0; i < count; i++) {
      if (config_find_entry(section, keys[i]))
         continue;
      const char *value = get_config_string(library_name, keys[i], NULL);
      section->entries.push_back(ConfigEntry{ keys[i], value ? value : "" });
   }
   free_config_entries(&keys);
}

// The library's own config (allegro.cfg, read by its drivers) is pushed
// aside for the parse and comes back untouched.
static void config_parse(const std::string &text)
{
   push_config_state();
   set_config_data(text.c_str(), (int)text.size());
   config_take_section(NULL, "");
   const char **names = NULL;
   int count = list_config_sections(&names);
   for (int i = 0; i < count; i++)
      config_take_section(names[i], names[i]);
   free_config_entries(&names);
   pop_config_state();
}

void config_load(void)
{
   config_sections.clear();
   // The unnamed section always comes first, as its keys must in the file.
   config_add_section("");
   std::string text;
   if (!config_read_text(&text) || !config_text_is_plain(text))
      return;
   config_parse(text);
}

int config_save(void)
{
   std::string text;
   for (const ConfigSection &section : config_sections) {
      if (!section.name.empty()) {
         if (!text.empty())
            text += "\n";
         text += section.name + "\n";
      }
      for (const ConfigEntry &entry : section.entries)
         text += entry.name + " = " + entry.value + "\n";
   }
   return safe_file_write(CONFIG_FILE, text.data(), text.size());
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
   // strtol also takes leading blanks; the parser has stripped them
   // already, so any left were never part of a number.
   if (text[0] == ' ' || text[0] == '\t')
      return false;
   *value = (int)number;
   return true;
}

// The library's parse names a section with its brackets.
static std::string config_header(const char *section)
{
   return std::string("[") + section + "]";
}

const char *config_get_string(const char *section_name, const char *key, const char *fallback)
{
   ConfigSection *section = config_find_section(config_header(section_name).c_str());
   ConfigEntry *entry = section ? config_find_entry(section, key) : NULL;
   return entry ? entry->value.c_str() : fallback;
}

void config_set_string(const char *section_name, const char *key, const char *value)
{
   if (config_sections.empty())
      config_add_section("");
   ConfigSection *section = config_add_section(config_header(section_name).c_str());
   ConfigEntry *entry = config_find_entry(section, key);
   if (entry)
      entry->value = value;
   else
      section->entries.push_back(ConfigEntry{ key, value });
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
