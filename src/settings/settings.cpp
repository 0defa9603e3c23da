// Settings file: the seven values kept between runs, read at start, merged with the copy on disk and saved safely.
#include "settings/settings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <vector>

#include <allegro.h>

#include "files/pending_file.h"
#include "files/regular_file.h"
#include "files/safe_file.h"

const Settings SETTINGS_DEFAULTS = {
   3,                // lod: normal
   0,                // snake_style: radioactive waste
   0,                // top_score
   GFX_AUTODETECT,   // gfx_card
   0, 0, 0           // no mode chosen yet
};

Settings settings = SETTINGS_DEFAULTS;

enum { SETTINGS_FIELDS = SETTINGS_FILE_SIZE / 4, SETTINGS_TOP_SCORE_FIELD = 2 };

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

// A pending top score is one big-endian word, as in the file itself.
enum { SETTINGS_PENDING_SIZE = 4 };

// The highest of the top scores in `all`, or -1.
static int32_t settings_highest_pending(const std::vector<std::vector<unsigned char>> &all)
{
   int32_t highest = -1;
   for (const std::vector<unsigned char> &bytes : all) {
      int32_t score = settings_word(bytes.data(), bytes.size(), 0);
      if (score > highest)
         highest = score;
   }
   return highest;
}

// A top score that waits for a save, of any copy, counts from the start.
static void settings_take_pending_peek(void)
{
   std::vector<std::vector<unsigned char>> all;
   pending_file_peek(SETTINGS_FILE, SETTINGS_PENDING_SIZE, &all);
   int32_t pending = settings_highest_pending(all);
   if (pending > settings.top_score)
      settings.top_score = pending;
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
   settings_take_pending_peek();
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

// The top score of the file on disk now, or -1 when there is none to
// take (no file, no regular file, too short, or a negative value). A file
// that is there but cannot be opened or read sets *error to the errno.
static int32_t settings_top_score_on_disk(int *error)
{
   *error = 0;
   long long length;
   int fd = regular_file_open(SETTINGS_FILE, &length);
   if (fd < 0) {
      *error = regular_file_open_failure(errno);
      return -1;
   }
   unsigned char bytes[SETTINGS_FILE_SIZE];
   ssize_t count = regular_file_read(fd, bytes, sizeof bytes);
   if (count < 0)
      *error = errno;
   close(fd);
   return settings_word(bytes, count < 0 ? 0 : (size_t)count, SETTINGS_TOP_SCORE_FIELD);
}

// Every copy of the game saving in this directory takes the same lock, on
// the directory itself: the file is replaced at each save, so a lock on
// it would not be shared. Returns the locked descriptor, or -1 with
// *error set when no lock could be had in time.
static int settings_lock(int *error)
{
   int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
   if (dir < 0) {
      *error = errno;
      return -1;
   }
   *error = safe_file_lock_directory(dir);
   if (*error == 0)
      return dir;
   close(dir);
   return -1;
}

// Under the lock: the file's own top score and every copy's pending one,
// the highest kept here and on disk. A top score that cannot be read is
// never written over. Returns 0 or the errno.
static int settings_join_and_write(void)
{
   int error;
   int32_t on_disk = settings_top_score_on_disk(&error);
   if (error != 0)
      return error;
   PendingClaim claim;
   pending_file_claim(SETTINGS_FILE, SETTINGS_PENDING_SIZE, &claim);
   int32_t pending = settings_highest_pending(claim.bytes);
   if (on_disk > settings.top_score)
      settings.top_score = on_disk;
   if (pending > settings.top_score)
      settings.top_score = pending;
   unsigned char bytes[SETTINGS_FILE_SIZE];
   settings_encode(&settings, bytes);
   error = safe_file_write(SETTINGS_FILE, bytes, sizeof bytes);
   if (error == 0)
      pending_file_release(&claim);
   return error;
}

// No save goes on without the lock: another copy's better score could be
// written over. The top score waits in this copy's pending file instead.
static void settings_keep_pending(void)
{
   unsigned char bytes[SETTINGS_FILE_SIZE];
   settings_encode(&settings, bytes);
   if (settings.top_score > 0 &&
       pending_file_write(SETTINGS_FILE, bytes + 4 * SETTINGS_TOP_SCORE_FIELD,
                          SETTINGS_PENDING_SIZE) == 0)
      fprintf(stderr, "dunecoil: the top score waits beside %s for the next save\n",
              SETTINGS_FILE);
}

int settings_save(void)
{
   int error;
   int lock = settings_lock(&error);
   if (lock >= 0) {
      error = settings_join_and_write();
      close(lock);
   }
   if (error == 0)
      return 0;
   fprintf(stderr, "%s%s\n", SETTINGS_SAVE_FAILED,
           error == SAFE_FILE_LOCK_TIMEOUT ? SETTINGS_LOCK_HELD : strerror(error));
   if (error == SAFE_FILE_LOCK_TIMEOUT)
      settings_keep_pending();
   return error;
}
