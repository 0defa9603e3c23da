// Settings file: the seven values kept between runs, read at start and saved safely at the end.
#include "shell/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <allegro.h>

const Settings SETTINGS_DEFAULTS = {
   3,                // lod: normal
   0,                // snake_style: radioactive waste
   0,                // top_score
   GFX_AUTODETECT,   // gfx_card
   0, 0, 0           // no mode chosen yet
};

Settings settings = SETTINGS_DEFAULTS;

enum { SETTINGS_FIELDS = SETTINGS_FILE_SIZE / 4 };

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
   return s->gfx_width > 0 && s->gfx_height > 0 && depth_ok &&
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

void settings_load(void)
{
   PACKFILE *file = pack_fopen(SETTINGS_FILE, F_READ);
   if (!file)
      return;
   // Past the end of a short file pack_mgetl gives -1, stored as it comes;
   // the sanitizer below then decides what such a value means.
   for (int i = 0; i < SETTINGS_FIELDS; i++)
      *settings_field(&settings, i) = pack_mgetl(file);
   pack_fclose(file);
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

void settings_save(void)
{
   unsigned char bytes[SETTINGS_FILE_SIZE];
   settings_encode(&settings, bytes);

   // Writing the real file in place would truncate it first: a crash or a
   // full disk would then lose the top score. The complete copy goes to a
   // temporary file that replaces the old one in a single rename.
   int fd = open(SETTINGS_TEMP_FILE, O_WRONLY | O_CREAT | O_TRUNC, 0644);
   if (fd < 0)
      return;
   bool ok = write_all(fd, bytes, sizeof bytes);
   ok = fsync(fd) == 0 && ok;
   ok = close(fd) == 0 && ok;
   if (!ok || rename(SETTINGS_TEMP_FILE, SETTINGS_FILE) != 0)
      unlink(SETTINGS_TEMP_FILE);
}
