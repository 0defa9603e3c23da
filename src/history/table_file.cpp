// The table's file: a bounded read, the damaged file moved aside, and the locked read-join-write of a save.
#include "history/table_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <vector>

#include "files/pending_file.h"
#include "files/regular_file.h"
#include "files/safe_file.h"
#include "history/table_format.h"

// One byte more than any table can take, so that a longer file shows as
// too long without being read whole.
static const size_t TABLE_READ_LIMIT = (size_t)TABLE_FORMAT_MAX_BYTES + 1;

// A table set aside earlier keeps its name: each damaged file gets the
// next free one.
static void table_file_set_aside(void)
{
   char aside[SAFE_FILE_ASIDE_BYTES];
   int error = safe_file_set_aside(TABLE_FILE, true, aside);
   if (error == 0)
      fprintf(stderr, "dunecoil: %s is damaged; moved aside as %s, starting a new table\n",
              TABLE_FILE, aside);
   else
      fprintf(stderr, "dunecoil: %s is damaged and could not be moved aside (%s); "
              "starting a new table\n", TABLE_FILE, strerror(error));
}

int table_file_load(Table *table)
{
   table_clear(table);
   long long length;
   int fd = regular_file_open(TABLE_FILE, &length);
   if (fd < 0)
      return regular_file_open_failure(errno);
   size_t want = length < 0 || (unsigned long long)length > TABLE_READ_LIMIT
                    ? TABLE_READ_LIMIT : (size_t)length;
   std::vector<unsigned char> bytes(want);
   ssize_t got = regular_file_read(fd, bytes.data(), want);
   int error = errno;
   close(fd);
   // A read that fails says nothing of the file's games: it stays.
   if (got < 0)
      return error;
   if ((size_t)got == want && (long long)want == length &&
       table_format_decode(bytes.data(), want, table))
      return 0;
   table_file_set_aside();
   return 0;
}

// Copies of the game in the same directory take turns at saving: the
// lock is on the directory, which every copy opens and none replaces.
// Returns the locked descriptor, or -1 with *error set when none could be
// had in time.
static int table_file_lock(int *error)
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

static void table_file_say_failed(int error)
{
   fprintf(stderr, "%s%s\n", TABLE_SAVE_FAILED, table_file_reason(error));
}

const char *table_file_reason(int error)
{
   if (error == SAFE_FILE_LOCK_TIMEOUT)
      return "another program holds the directory's lock";
   return strerror(error);
}

// Whether the two are one game, whatever name each was kept under: a
// game is saved under the name offered before its player types another.
static bool table_file_same_game(const Recording *a, const Recording *b)
{
   if (a->seed != b->seed || a->score != b->score || a->ended != b->ended || a->steps != b->steps)
      return false;
   Recording named = *b;
   memcpy(named.name, a->name, sizeof named.name);
   return recording_same(a, &named);
}

// The index of the entry of `table` that is `game` under another name, or -1.
static long table_file_other_name(const Table *table, const Recording *game)
{
   for (size_t i = 0; i < table->entries.size(); i++)
      if (strcmp(table->entries[i].name, game->name) != 0 &&
          table_file_same_game(&table->entries[i], game))
         return (long)i;
   return -1;
}

// Joins what a copy saved later than `into` holds: a game there under
// another name takes the later one.
static void table_file_merge_later(Table *into, const Table *from)
{
   for (const Recording &game : from->entries) {
      long other = table_file_other_name(into, &game);
      if (other >= 0)
         into->entries.erase(into->entries.begin() + other);
      table_insert(into, &game);
   }
}

// Joins what this copy held since its last load or save: a game the file
// now has under another name was renamed since by the copy that played it.
static void table_file_merge_earlier(Table *into, const Table *from)
{
   for (const Recording &game : from->entries)
      if (table_file_other_name(into, &game) < 0)
         table_insert(into, &game);
}

// The games of every pending file, taken over for this save: each was
// written after the file on disk was last saved by its copy.
static void table_file_merge_claimed(Table *on_disk, const PendingClaim *claim)
{
   for (const std::vector<unsigned char> &bytes : claim->bytes) {
      Table pending;
      if (table_format_decode(bytes.data(), bytes.size(), &pending))
         table_file_merge_later(on_disk, &pending);
   }
}

// Whether games wait in a pending file that this copy knows of (its own,
// or another's it read at start) and no save of its own has taken in.
static bool own_pending;

// A save that could not have the lock keeps the whole table this copy knows in its
// pending file, which the next save of any copy takes in. Returns whether
// it is kept so.
static bool table_file_keep_pending(const Table *table)
{
   std::vector<unsigned char> bytes;
   table_format_encode(table, &bytes);
   if (pending_file_write(TABLE_FILE, bytes.data(), bytes.size()) != 0)
      return false;
   own_pending = true;
   return true;
}

// Under the lock: the file on disk, every copy's pending games and this
// table joined, and written. Returns 0 or the error.
static int table_file_join_and_write(Table *table, Table *on_disk, const Recording *gone)
{
   int error = table_file_load(on_disk);
   if (error != 0)
      return error;
   PendingClaim claim;
   pending_file_claim(TABLE_FILE, TABLE_FORMAT_MAX_BYTES, &claim);
   table_file_merge_claimed(on_disk, &claim);
   for (size_t i = 0; gone && i < on_disk->entries.size(); i++)
      if (recording_same(&on_disk->entries[i], gone)) {
         on_disk->entries.erase(on_disk->entries.begin() + (long)i);
         break;
      }
   table_file_merge_earlier(on_disk, table);
   std::vector<unsigned char> bytes;
   table_format_encode(on_disk, &bytes);
   error = safe_file_write(TABLE_FILE, bytes.data(), bytes.size());
   // Claims not released stay pending files, for the next save.
   if (error == 0)
      pending_file_release(&claim);
   return error;
}

int table_file_save(Table *table)
{
   return table_file_save_renamed(table, NULL);
}

int table_file_save_renamed(Table *table, const Recording *gone)
{
   int error;
   Table on_disk;
   int lock = table_file_lock(&error);
   if (lock >= 0) {
      error = table_file_join_and_write(table, &on_disk, gone);
      close(lock);
   }
   if (error == 0) {
      own_pending = false;
      table->entries.swap(on_disk.entries);
      return 0;
   }
   table_file_say_failed(error);
   // A held lock passes; a fault of the disk or the file waits for the
   // player, and the games stay in this copy's table until then.
   if (error == SAFE_FILE_LOCK_TIMEOUT && table_file_keep_pending(table))
      fputs(TABLE_SAVE_PENDING, stderr);
   return error;
}

bool table_file_pending(void)
{
   return own_pending;
}

void table_file_load_pending(Table *table)
{
   std::vector<std::vector<unsigned char>> all;
   pending_file_peek(TABLE_FILE, TABLE_FORMAT_MAX_BYTES, &all);
   for (const std::vector<unsigned char> &bytes : all) {
      Table pending;
      if (table_format_decode(bytes.data(), bytes.size(), &pending))
         table_file_merge_later(table, &pending);
   }
   // This copy's next save takes them in, a save at its quit at the latest.
   if (!all.empty())
      own_pending = true;
}
