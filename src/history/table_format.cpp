// The table file's bytes: writing them big-endian, and reading them back warily.
#include "history/table_format.h"

#include "settings/name_text.h"
#include "history/pace.h"

#include <string.h>

static const unsigned char TABLE_MAGIC[4] = { 'D', 'C', 'H', 'S' };

static const uint32_t FNV_OFFSET = 2166136261u;
static const uint32_t FNV_PRIME = 16777619u;

// The planet at level of detail lod has 20 * 4^lod faces.
static int32_t table_faces_at(int lod)
{
   return 20 << (2 * lod);
}

// FNV-1a in four lanes, byte i going to lane i % 4, so that the four
// chains of multiplications run side by side; the lanes' words are hashed
// last, in lane order.
uint32_t table_format_hash(const unsigned char *bytes, size_t size)
{
   uint32_t lane[4] = { FNV_OFFSET, FNV_OFFSET, FNV_OFFSET, FNV_OFFSET };
   size_t i = 0;
   for (; i + 4 <= size; i += 4)
      for (int k = 0; k < 4; k++)
         lane[k] = (lane[k] ^ bytes[i + (size_t)k]) * FNV_PRIME;
   for (int k = 0; i < size; i++, k++)
      lane[k] = (lane[k] ^ bytes[i]) * FNV_PRIME;
   uint32_t hash = FNV_OFFSET;
   for (uint32_t word : lane)
      for (int shift = 24; shift >= 0; shift -= 8)
         hash = (hash ^ ((word >> shift) & 0xFF)) * FNV_PRIME;
   return hash;
}

// A cursor over the bytes being written, sized beforehand.
struct TableWriter {
   unsigned char *at;
};

static void put_u8(TableWriter *writer, uint32_t value)
{
   *writer->at++ = (unsigned char)value;
}

static void put_u16(TableWriter *writer, uint32_t value)
{
   put_u8(writer, value >> 8);
   put_u8(writer, value);
}

static void put_u32(TableWriter *writer, uint32_t value)
{
   put_u16(writer, value >> 16);
   put_u16(writer, value);
}

static void put_float(TableWriter *writer, float value)
{
   uint32_t bits;
   memcpy(&bits, &value, sizeof bits);
   put_u32(writer, bits);
}

static void table_encode_entry(const Recording *game, TableWriter *writer)
{
   size_t name_length = strlen(game->name);
   put_u8(writer, (uint32_t)game->lod);
   put_u8(writer, (uint32_t)game->snake_style);
   put_u8(writer, (uint32_t)game->end);
   put_u8(writer, (uint32_t)pace_steps_per_second(game->pace));
   put_u32(writer, (uint32_t)game->score);
   put_u32(writer, (uint32_t)game->length);
   put_u32(writer, game->steps);
   put_u32(writer, (uint32_t)((uint64_t)game->ended >> 32));
   put_u32(writer, (uint32_t)game->ended);
   put_u32(writer, game->seed);
   put_u32(writer, (uint32_t)game->picks.size());
   put_u32(writer, (uint32_t)game->runs.size());
   put_u8(writer, (uint32_t)game->view);
   put_u8(writer, (uint32_t)name_length);
   for (size_t i = 0; i < name_length; i++)
      put_u8(writer, (unsigned char)game->name[i]);
   for (const RecordedPick &pick : game->picks) {
      put_u32(writer, pick.step);
      put_u16(writer, (uint32_t)pick.result.face);
      put_float(writer, pick.result.turn_speed);
   }
   for (const SteerRun &run : game->runs) {
      put_u32(writer, run.step);
      put_u8(writer, run.keys);
   }
}

static size_t table_entry_size(const Recording *game)
{
   return TABLE_FORMAT_ENTRY_BYTES + strlen(game->name) +
          game->picks.size() * TABLE_FORMAT_PICK_BYTES +
          game->runs.size() * TABLE_FORMAT_RUN_BYTES;
}

static size_t table_encoded_size(const Table *table)
{
   size_t size = TABLE_FORMAT_HEAD_BYTES + TABLE_FORMAT_HASH_BYTES;
   for (const Recording &game : table->entries)
      size += TABLE_FORMAT_MARKS_BYTES + table_entry_size(&game);
   return size;
}

void table_format_encode_entry(const Recording *game, std::vector<unsigned char> *bytes)
{
   size_t at = bytes->size();
   bytes->resize(at + table_entry_size(game));
   TableWriter writer = { bytes->data() + at };
   table_encode_entry(game, &writer);
}

void table_format_encode(const Table *table, std::vector<unsigned char> *bytes)
{
   bytes->resize(table_encoded_size(table));
   TableWriter writer = { bytes->data() };
   for (unsigned char c : TABLE_MAGIC)
      put_u8(&writer, c);
   put_u32(&writer, TABLE_FORMAT_VERSION);
   put_u32(&writer, (uint32_t)table->entries.size());
   for (const Recording &game : table->entries) {
      put_u8(&writer, game.sent ? TABLE_MARK_SENT : 0);
      table_encode_entry(&game, &writer);
   }
   put_u32(&writer, table_format_hash(bytes->data(), bytes->size() - TABLE_FORMAT_HASH_BYTES));
}

// A cursor over the bytes being read; every read past the end fails.
struct TableReader {
   const unsigned char *at;
   size_t left;
};

static bool get_bytes(TableReader *reader, size_t n, const unsigned char **out)
{
   if (reader->left < n)
      return false;
   *out = reader->at;
   reader->at += n;
   reader->left -= n;
   return true;
}

static bool get_u32(TableReader *reader, uint32_t *value)
{
   const unsigned char *b;
   if (!get_bytes(reader, 4, &b))
      return false;
   *value = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
   return true;
}

static bool get_u16(TableReader *reader, uint32_t *value)
{
   const unsigned char *b;
   if (!get_bytes(reader, 2, &b))
      return false;
   *value = (uint32_t)b[0] << 8 | b[1];
   return true;
}

static bool get_u8(TableReader *reader, uint32_t *value)
{
   const unsigned char *b;
   if (!get_bytes(reader, 1, &b))
      return false;
   *value = b[0];
   return true;
}

// The pace as a file of `version` names it: the first version wrote 0
// for the only pace there was. -1 for anything else.
static int table_decode_pace(uint32_t version, uint32_t value)
{
   if (version == TABLE_FORMAT_FIRST_VERSION)
      return value == 0 ? PACE_NORMAL : -1;
   return value == 0 ? -1 : pace_of_steps_per_second(value);
}

// Whether the bytes are a name a save of that version could write: a
// name of the font's letters within its cap, and in ASCII before the
// version that took every letter.
static bool table_name_valid(const unsigned char *name, uint32_t length, uint32_t version)
{
   if (version == TABLE_FORMAT_ASCII_VERSION)
      for (uint32_t i = 0; i < length; i++)
         if (name[i] >= 0x80)
            return false;
   return name_text_valid((const char *)name, length);
}

// The view and the name, which the first version did not write.
static bool table_decode_view_and_name(TableReader *reader, uint32_t version, Recording *game)
{
   game->view = RECORDING_VIEW_GOAL;
   game->name[0] = '\0';
   if (version == TABLE_FORMAT_FIRST_VERSION)
      return true;
   uint32_t view, length;
   const unsigned char *name;
   if (!get_u8(reader, &view) || !get_u8(reader, &length) || length > RECORDING_NAME_BYTES ||
       !get_bytes(reader, length, &name) || !table_name_valid(name, length, version))
      return false;
   game->view = (int32_t)view;
   memcpy(game->name, name, length);
   game->name[length] = '\0';
   return view == RECORDING_VIEW_GOAL || view == RECORDING_VIEW_FOLLOW;
}

// The fixed part of an entry, each value in the range a game can give.
static bool table_decode_head(TableReader *reader, uint32_t version, Recording *game,
                              uint32_t *picks, uint32_t *runs)
{
   uint32_t lod, style, end, pace, score, length, high, low;
   if (!get_u8(reader, &lod) || !get_u8(reader, &style) || !get_u8(reader, &end) ||
       !get_u8(reader, &pace) || !get_u32(reader, &score) || !get_u32(reader, &length) ||
       !get_u32(reader, &game->steps) || !get_u32(reader, &high) || !get_u32(reader, &low) ||
       !get_u32(reader, &game->seed) || !get_u32(reader, picks) || !get_u32(reader, runs))
      return false;
   game->lod = (int32_t)lod;
   game->snake_style = (int32_t)style;
   game->pace = table_decode_pace(version, pace);
   game->end = (int32_t)end;
   game->score = (int32_t)score;
   game->length = (int32_t)length;
   game->ended = (int64_t)((uint64_t)high << 32 | low);
   game->overflowed = false;
   game->sent = false;
   return lod >= TABLE_LOD_FIRST && lod <= TABLE_LOD_LAST && style <= 1 &&
          (end == RECORDING_END_BITE || end == RECORDING_END_QUIT) && game->pace >= 0 &&
          score >= 1 && score <= INT32_MAX && length >= 1 && length <= INT32_MAX &&
          game->steps >= 1 && *picks <= RECORDING_MAX_PICKS && *runs <= RECORDING_MAX_RUNS &&
          table_decode_view_and_name(reader, version, game);
}

// Picks in the order made, none after the last step, each on a face of
// the planet, turning at a speed above 0 (infinity included).
static bool table_decode_picks(TableReader *reader, Recording *game, uint32_t count)
{
   const int32_t faces = table_faces_at(game->lod);
   uint32_t last_step = 0;
   game->picks.resize(count);
   for (RecordedPick &pick : game->picks) {
      uint32_t face, bits;
      if (!get_u32(reader, &pick.step) || !get_u16(reader, &face) || !get_u32(reader, &bits))
         return false;
      pick.result.face = (int32_t)face;
      memcpy(&pick.result.turn_speed, &bits, sizeof bits);
      if (pick.step < last_step || pick.step > game->steps || pick.result.face >= faces ||
          !(pick.result.turn_speed > 0.0f))
         return false;
      last_step = pick.step;
   }
   return true;
}

// Runs at rising steps before the last, each a change of the keys.
static bool table_decode_runs(TableReader *reader, Recording *game, uint32_t count)
{
   game->runs.resize(count);
   for (size_t i = 0; i < count; i++) {
      SteerRun *run = &game->runs[i];
      uint32_t keys;
      if (!get_u32(reader, &run->step) || !get_u8(reader, &keys) || keys > 3)
         return false;
      run->keys = (uint8_t)keys;
      uint8_t before = i == 0 ? 0 : game->runs[i - 1].keys;
      bool rising = i == 0 || run->step > game->runs[i - 1].step;
      if (!rising || run->step >= game->steps || run->keys == before)
         return false;
   }
   return true;
}

// The counts are within the caps before anything is sized by them.
static bool table_decode_entry(TableReader *reader, uint32_t version, Recording *game)
{
   uint32_t picks, runs;
   return table_decode_head(reader, version, game, &picks, &runs) &&
          table_decode_picks(reader, game, picks) && table_decode_runs(reader, game, runs);
}

static bool table_version_known(uint32_t version)
{
   return version == TABLE_FORMAT_FIRST_VERSION || version == TABLE_FORMAT_ASCII_VERSION ||
          version == TABLE_FORMAT_VERSION;
}

bool table_format_decode_entry(const unsigned char *bytes, size_t size, uint32_t version,
                               Recording *game, size_t *used)
{
   TableReader reader = { bytes, size };
   if (!table_version_known(version))
      return false;
   if (!table_decode_entry(&reader, version, game))
      return false;
   *used = size - reader.left;
   return true;
}

// The marks before a game, which only this version writes: a bit the
// reader does not know was not written by a save.
static bool table_decode_marks(TableReader *reader, uint32_t version, bool *sent)
{
   *sent = false;
   if (version != TABLE_FORMAT_VERSION)
      return true;
   uint32_t marks;
   if (!get_u8(reader, &marks) || (marks & ~(uint32_t)TABLE_MARK_SENT) != 0)
      return false;
   *sent = (marks & TABLE_MARK_SENT) != 0;
   return true;
}

static bool table_decode_entries(TableReader *reader, uint32_t version, Table *table,
                                 uint32_t count)
{
   Recording game;
   for (uint32_t i = 0; i < count; i++) {
      bool sent;
      if (!table_decode_marks(reader, version, &sent) ||
          !table_decode_entry(reader, version, &game))
         return false;
      game.sent = sent;
      // The file is in rank order with no game twice; anything else was
      // not written by a save.
      size_t before = table->entries.size();
      int place = table_insert(table, &game);
      if (place < 0 || table->entries.size() != before + 1 ||
          !recording_same(&table->entries.back(), &game))
         return false;
   }
   return true;
}

// The first version kept ten games per level of detail, of one pace.
static uint32_t table_entries_in(uint32_t version)
{
   return version == TABLE_FORMAT_FIRST_VERSION ? TABLE_LODS * TABLE_PER_LOD : TABLE_MAX_ENTRIES;
}

bool table_format_decode(const unsigned char *bytes, size_t size, Table *table)
{
   table_clear(table);
   if (size < TABLE_FORMAT_HEAD_BYTES + TABLE_FORMAT_HASH_BYTES || size > TABLE_FORMAT_MAX_BYTES)
      return false;
   size_t body = size - TABLE_FORMAT_HASH_BYTES;
   TableReader hash_reader = { bytes + body, TABLE_FORMAT_HASH_BYTES };
   uint32_t hash, version, count;
   get_u32(&hash_reader, &hash);
   if (memcmp(bytes, TABLE_MAGIC, sizeof TABLE_MAGIC) != 0 ||
       hash != table_format_hash(bytes, body))
      return false;

   TableReader reader = { bytes + sizeof TABLE_MAGIC, body - sizeof TABLE_MAGIC };
   bool ok = get_u32(&reader, &version) && table_version_known(version) &&
             get_u32(&reader, &count) && count <= table_entries_in(version) &&
             table_decode_entries(&reader, version, table, count) && reader.left == 0;
   if (!ok)
      table_clear(table);
   return ok;
}
