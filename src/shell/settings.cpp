// Settings file: the seven values kept between runs, read at start and saved safely at the end.
#include "shell/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <allegro.h>

#include "shell/regular_file.h"

const Settings SETTINGS_DEFAULTS = {
   3,                // lod: normal
   0,                // snake_style: radioactive waste
   0,                // top_score
   GFX_AUTODETECT,   // gfx_card
   0, 0, 0           // no mode chosen yet
};

Settings settings = SETTINGS_DEFAULTS;

enum { SETTINGS_FIELDS = SETTINGS_FILE_SIZE / 4 };

// A fresh settings file is readable by everyone, like any other file the
// player makes; a save keeps whatever bits the old one had.
enum { SETTINGS_NEW_FILE_MODE = 0644, SETTINGS_MODE_BITS = 07777 };

// Where the temporary copy goes when the usual name is taken by
// something that cannot be removed (a directory with files in it).
#define SETTINGS_TEMP_PATTERN SETTINGS_FILE ".XXXXXX"
enum { SETTINGS_TEMP_NAME_SIZE = sizeof SETTINGS_TEMP_PATTERN };

// The fields in file order.
static int32_t *settings_field(Settings *s, int index)
{
   int32_t *fields[SETTINGS_FIELDS] = {
      &s->lod, &s->snake_style, &s->top_score,
      &s->gfx_card, &s->gfx_width, &s->gfx_height, &s->gfx_depth
   };
   return fields[index];
}

static bool settings_mode_usable(const Settings *s)
{
   bool depth_ok = s->gfx_depth == 15 || s->gfx_depth == 16 ||
                   s->gfx_depth == 24 || s->gfx_depth == 32;
   return s->gfx_width > 0 && s->gfx_width <= SETTINGS_MAX_SIDE &&
          s->gfx_height > 0 && s->gfx_height <= SETTINGS_MAX_SIDE && depth_ok &&
          s->gfx_card != GFX_TEXT;
}

void settings_sanitize(Settings *s)
{
   if (s->lod < 2 || s->lod > 4)
      s->lod = SETTINGS_DEFAULTS.lod;
   if (s->snake_style < 0 || s->snake_style > 1)
      s->snake_style = SETTINGS_DEFAULTS.snake_style;
   if (s->top_score < 0)
      s->top_score = 0;
   if (settings_mode_usable(s))
      return;
   if (s->gfx_card == GFX_TEXT)
      s->gfx_card = GFX_AUTODETECT;
   s->gfx_width = 0;
   s->gfx_height = 0;
   s->gfx_depth = 0;
}

// The word at `index` as pack_mgetl gives it: big-endian, or -1 when the
// file ends before its last byte.
static int32_t settings_word(const unsigned char *bytes, size_t got, int index)
{
   size_t at = 4 * (size_t)index;
   if (at + 4 > got)
      return -1;
   uint32_t value = (uint32_t)bytes[at] << 24 | (uint32_t)bytes[at + 1] << 16 |
                    (uint32_t)bytes[at + 2] << 8 | (uint32_t)bytes[at + 3];
   return (int32_t)value;
}

void settings_load(void)
{
   // A FIFO, a device or a directory holds no settings: as if missing,
   // and never a wait for a writer before any window opens.
   long long length;
   int fd = regular_file_open(SETTINGS_FILE, &length);
   if (fd < 0)
      return;
   unsigned char bytes[SETTINGS_FILE_SIZE];
   ssize_t count = regular_file_read(fd, bytes, sizeof bytes);
   close(fd);
   // A read error ends the file where it struck.
   size_t got = count < 0 ? 0 : (size_t)count;
   // Past the end of a short file each value is -1; the sanitizer below
   // then decides what such a value means.
   for (int i = 0; i < SETTINGS_FIELDS; i++)
      *settings_field(&settings, i) = settings_word(bytes, got, i);
   settings_sanitize(&settings);
}

static void settings_encode(const Settings *s, unsigned char bytes[SETTINGS_FILE_SIZE])
{
   for (int i = 0; i < SETTINGS_FIELDS; i++) {
      uint32_t value = (uint32_t)*settings_field(const_cast<Settings *>(s), i);
      bytes[4 * i + 0] = (unsigned char)(value >> 24);
      bytes[4 * i + 1] = (unsigned char)(value >> 16);
      bytes[4 * i + 2] = (unsigned char)(value >> 8);
      bytes[4 * i + 3] = (unsigned char)value;
   }
}

static bool write_all(int fd, const unsigned char *bytes, size_t size)
{
   while (size > 0) {
      ssize_t written = write(fd, bytes, size);
      if (written < 0 && errno == EINTR)
         continue;
      if (written <= 0)
         return false;
      bytes += written;
      size -= (size_t)written;
   }
   return true;
}

// The process's file-creation mask, which only umask itself can tell.
static mode_t settings_umask(void)
{
   mode_t mask = umask(0);
   umask(mask);
   return mask;
}

// Makes the temporary file new, so that nothing planted under its name
// (a symbolic link to another file, a FIFO, a stale copy) is followed or
// reused. Fills `name` with the name it got; -1 when none can be made.
static int settings_temp_create(char name[SETTINGS_TEMP_NAME_SIZE])
{
   snprintf(name, SETTINGS_TEMP_NAME_SIZE, "%s", SETTINGS_TEMP_FILE);
   if (unlink(name) != 0 && errno == EISDIR)
      rmdir(name);
   int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 SETTINGS_NEW_FILE_MODE);
   if (fd >= 0 || errno != EEXIST)
      return fd;
   // Still there: a directory with something in it. A name of its own
   // then, since a lost save is a lost top score.
   snprintf(name, SETTINGS_TEMP_NAME_SIZE, "%s", SETTINGS_TEMP_PATTERN);
   fd = mkstemp(name);
   if (fd >= 0 && fchmod(fd, SETTINGS_NEW_FILE_MODE & ~settings_umask()) != 0) {
      close(fd);
      unlink(name);
      return -1;
   }
   return fd;
}

// Writes the bytes, gives the copy the old file's permission bits and
// puts it on disk; false on any failure.
static bool settings_temp_fill(int fd, const unsigned char *bytes, size_t size)
{
   struct stat old;
   bool ok = write_all(fd, bytes, size);
   if (ok && stat(SETTINGS_FILE, &old) == 0 && S_ISREG(old.st_mode))
      ok = fchmod(fd, old.st_mode & SETTINGS_MODE_BITS) == 0;
   ok = ok && fsync(fd) == 0;
   return close(fd) == 0 && ok;
}

// The rename is only durable once the directory that holds both names
// is on disk too.
static void settings_sync_directory(void)
{
   int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   if (dir < 0)
      return;
   fsync(dir);
   close(dir);
}

void settings_save(void)
{
   unsigned char bytes[SETTINGS_FILE_SIZE];
   settings_encode(&settings, bytes);

   // Writing the real file in place would truncate it first: a crash or a
   // full disk would then lose the top score. The complete copy goes to a
   // temporary file that replaces the old one in a single rename.
   char temp[SETTINGS_TEMP_NAME_SIZE];
   int fd = settings_temp_create(temp);
   if (fd < 0)
      return;
   if (!settings_temp_fill(fd, bytes, sizeof bytes) || rename(temp, SETTINGS_FILE) != 0) {
      unlink(temp);
      return;
   }
   settings_sync_directory();
}
