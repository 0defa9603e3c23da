// Replay files: the bytes of one game with the version that made it, read as warily as the table, and their names.
#include "replay/replay_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>

#include "files/regular_file.h"
#include "files/safe_file.h"
#include "history/pace.h"

// Turns one recorded game into the bytes of a file and back, and stores it under a name built from
// the game itself. The bytes are a 4-byte mark, a 4-byte version, a length byte with the text of
// the build that wrote them, the game in the table's own entry form, and a 4-byte hash of all
// before it. Reading a file bounds its size, then passes the bytes to the decoder, which checks
// the hash before it uses any other field but the mark. Exporting first looks for the same game
// under its possible names, and only then writes a new file.
static const unsigned char REPLAY_MAGIC[4] = { 'D', 'C', 'R', 'P' };

// The head is mark 4, version 4 and text length 1, so the text starts at byte 9.
enum { REPLAY_HEAD_BYTES = 9, REPLAY_HASH_BYTES = 4, REPLAY_LAST_ATTEMPT = 9 };

const char *replay_file_reason(ReplayFileError error)
{
   switch (error) {
   case REPLAY_FILE_OK:          return "it is a replay file";
   case REPLAY_FILE_UNREADABLE:  return "it cannot be read";
   case REPLAY_FILE_NOT_REGULAR: return "it is not a regular file";
   case REPLAY_FILE_TOO_LARGE:   return "it is larger than any replay file";
   case REPLAY_FILE_NOT_REPLAY:  return "it is not a replay file";
   case REPLAY_FILE_NEWER:       return "it is in a newer format than this version reads";
   case REPLAY_FILE_DAMAGED:     return "it is damaged (its checksum does not match)";
   case REPLAY_FILE_IMPOSSIBLE:  return "it holds a game no version could have recorded";
   }
   return "it cannot be used";
}

// Highest byte first, whatever the machine's own order: 258 is stored as 0, 0, 1, 2.
static void put_u32(std::vector<unsigned char> *bytes, uint32_t value)
{
   for (int shift = 24; shift >= 0; shift -= 8)
      bytes->push_back((unsigned char)(value >> shift));
}

static uint32_t get_u32(const unsigned char *b)
{
   // The casts come before the shifts because a byte promotes to int, where 0x80 << 24 would not
   // fit.
   return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}

void replay_file_encode(const Recording *game, const char *made_by,
                        std::vector<unsigned char> *bytes)
{
   bytes->assign(REPLAY_MAGIC, REPLAY_MAGIC + sizeof REPLAY_MAGIC);
   put_u32(bytes, REPLAY_FILE_VERSION);
   size_t length = 0;
   // Longer text is cut at the cap, which also keeps the length within its single byte.
   while (made_by[length] != '\0' && length < REPLAY_FILE_MAX_MADE_BY)
      length++;
   bytes->push_back((unsigned char)length);
   for (size_t i = 0; i < length; i++) {
      unsigned char c = (unsigned char)made_by[i];
      // One byte replaces one byte, so the length already written stays right, and the decoder,
      // which refuses unprintable text, can read it back.
      bytes->push_back(c >= ' ' && c <= '~' ? c : '?');
   }
   table_format_encode_entry(game, bytes);
   // The hash is worked out before put_u32 appends anything, so it covers every byte but its own
   // four.
   put_u32(bytes, table_format_hash(bytes->data(), bytes->size()));
}

// The version text after the head: printable, within its cap.
static bool replay_decode_made_by(const unsigned char *bytes, size_t body, char *made_by,
                                  size_t *at)
{
   size_t length = bytes[8];
   // With a body of 20 bytes, a length of 11 just fits (9 + 11), and 12 is refused before any text
   // is read.
   if (length > REPLAY_FILE_MAX_MADE_BY || REPLAY_HEAD_BYTES + length > body)
      return false;
   for (size_t i = 0; i < length; i++) {
      unsigned char c = bytes[REPLAY_HEAD_BYTES + i];
      if (c < ' ' || c > '~')
         return false;
      made_by[i] = (char)c;
   }
   made_by[length] = '\0';
   *at = REPLAY_HEAD_BYTES + length;
   return true;
}

// The table's version whose form of a game a replay file of `version`
// holds; 0 for a version this build does not know.
static uint32_t replay_entry_version(uint32_t version)
{
   if (version == REPLAY_FILE_ASCII_VERSION)
      return TABLE_FORMAT_ASCII_VERSION;
   return version == REPLAY_FILE_VERSION ? TABLE_FORMAT_VERSION : 0;
}

ReplayFileError replay_file_decode(const unsigned char *bytes, size_t size, Recording *game,
                                   char *made_by)
{
   made_by[0] = '\0';
   if (size > REPLAY_FILE_MAX_BYTES)
      return REPLAY_FILE_TOO_LARGE;
   // At least 13 bytes are needed, so the subtraction below cannot wrap and the fixed head can be
   // read.
   if (size < REPLAY_HEAD_BYTES + REPLAY_HASH_BYTES ||
       memcmp(bytes, REPLAY_MAGIC, sizeof REPLAY_MAGIC) != 0)
      return REPLAY_FILE_NOT_REPLAY;
   size_t body = size - REPLAY_HASH_BYTES;
   // Checked before the version, so a file of an unknown version is reported as newer only if its
   // hash still matches; otherwise it counts as damaged.
   if (get_u32(bytes + body) != table_format_hash(bytes, body))
      return REPLAY_FILE_DAMAGED;
   uint32_t entry_version = replay_entry_version(get_u32(bytes + 4));
   if (entry_version == 0)
      return REPLAY_FILE_NEWER;
   size_t at, used;
   if (!replay_decode_made_by(bytes, body, made_by, &at))
      return REPLAY_FILE_IMPOSSIBLE;
   // The entry must end exactly where the hash begins; bytes left over are refused too.
   if (!table_format_decode_entry(bytes + at, body - at, entry_version, game, &used) ||
       at + used != body)
      return REPLAY_FILE_IMPOSSIBLE;
   return REPLAY_FILE_OK;
}

ReplayFileError replay_file_read(const char *path, Recording *game, char *made_by,
                                 int *error_number)
{
   made_by[0] = '\0';
   *error_number = 0;
   long long length;
   int fd = regular_file_open(path, &length);
   // A failed open with errno 0 means the path is no regular file; any other errno is a system
   // error, passed on to the caller.
   if (fd < 0 && errno == 0)
      return REPLAY_FILE_NOT_REGULAR;
   if (fd < 0) {
      *error_number = errno;
      return REPLAY_FILE_UNREADABLE;
   }
   if (length > REPLAY_FILE_MAX_BYTES) {
      close(fd);
      return REPLAY_FILE_TOO_LARGE;
   }
   // One byte more than asked shows a file that grew since its length was
   // taken.
   std::vector<unsigned char> bytes((size_t)length + 1);
   ssize_t got = regular_file_read(fd, bytes.data(), bytes.size());
   // Kept before close, which may change errno.
   int read_error = errno;
   close(fd);
   if (got < 0) {
      *error_number = read_error;
      return REPLAY_FILE_UNREADABLE;
   }
   if ((size_t)got > (size_t)length)
      return REPLAY_FILE_TOO_LARGE;
   // A file that came out shorter than its length goes on to the decoder, whose size and hash
   // checks judge it.
   return replay_file_decode(bytes.data(), (size_t)got, game, made_by);
}

// The time is local and only to the minute, so games with the same minute, score and pace share a
// name; attempt 1 adds nothing, attempt 2 adds "-2". `out` must hold REPLAY_FILE_NAME_BYTES.
void replay_file_name(const Recording *game, int attempt, char *out)
{
   // Stays in the name when the end time cannot be turned into a local date.
   char when[32] = "0000-00-00-0000";
   time_t t = (time_t)game->ended;
   struct tm local;
   if (localtime_r(&t, &local))
      strftime(when, sizeof when, "%Y-%m-%d-%H%M", &local);
   char pace[16];
   snprintf(pace, sizeof pace, "%s", pace_word(game->pace));
   for (char *c = pace; *c != '\0'; c++)
      *c = (char)tolower((unsigned char)*c);
   char again[16] = "";
   if (attempt > 1)
      snprintf(again, sizeof again, "-%d", attempt);
   snprintf(out, REPLAY_FILE_NAME_BYTES, "dunecoil-%s-%d-%s%s" REPLAY_FILE_SUFFIX, when,
            (int)game->score, pace, again);
}

// Whether the file named holds this very game, whichever build wrote it.
static bool replay_file_holds(const char *name, const Recording *game)
{
   Recording held;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   int error_number;
   // Decoded games are compared, not bytes, and a file that is absent or fails to decode counts as
   // not holding the game.
   return replay_file_read(name, &held, made_by, &error_number) == REPLAY_FILE_OK &&
          recording_same(&held, game);
}

// The name among the game's own under which it was exported before, if any.
static bool replay_file_find_export(const Recording *game, char *name)
{
   // A missing name or another game's file does not end the search, since a later name may still
   // hold this one. On failure `name` is left at the last attempt.
   for (int attempt = 1; attempt <= REPLAY_LAST_ATTEMPT; attempt++) {
      replay_file_name(game, attempt, name);
      if (replay_file_holds(name, game))
         return true;
   }
   return false;
}

int replay_file_export(const Recording *game, const char *made_by, char *name, bool *before)
{
   *before = replay_file_find_export(game, name);
   if (*before)
      return 0;
   std::vector<unsigned char> bytes;
   replay_file_encode(game, made_by, &bytes);
   // The search left the last attempt's name here, so it is set back to the first.
   replay_file_name(game, 1, name);
   SafeFile file;
   int error = safe_file_begin(&file, name);
   if (error == 0)
      error = safe_file_write_all(file.fd, bytes.data(), bytes.size());
   if (error != 0) {
      safe_file_abort(&file);
      return error;
   }
   // Each name is tried by the final step itself: one taken since any check is passed over.
   for (int attempt = 1; attempt <= REPLAY_LAST_ATTEMPT; attempt++) {
      replay_file_name(game, attempt, name);
      error = safe_file_commit_new(&file, name);
      // The bytes are written once and only the name changes between tries. EEXIST alone moves on
      // to the next; success or another error returns at once, with `name` as last tried.
      if (error != EEXIST)
         return error;
   }
   safe_file_abort(&file);
   return EEXIST;
}
