// Fuzz target: the table file's reader takes any bytes, and what it accepts it writes back byte for byte.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "history/table_format.h"

// The version word of a file the reader accepted.
static uint32_t version_of(const uint8_t *data)
{
   return (uint32_t)data[4] << 24 | (uint32_t)data[5] << 16 | (uint32_t)data[6] << 8 | data[7];
}

// A table of the first version, written again in today's form, reads
// back as the same games.
static void check_rewritten(const Table *table, const std::vector<unsigned char> &again)
{
   Table back;
   if (!table_format_decode(again.data(), again.size(), &back) ||
       back.entries.size() != table->entries.size())
      abort();
   for (size_t i = 0; i < back.entries.size(); i++)
      if (!recording_same(&back.entries[i], &table->entries[i]))
         abort();
}

// Whatever the reader accepts is a table a save would write in exactly
// these bytes (or, for the first version, the same games): rank order, no
// game twice, every value in range.
static void check_accepted(const uint8_t *data, size_t size)
{
   Table table;
   if (!table_format_decode(data, size, &table)) {
      if (!table.entries.empty())
         abort();
      return;
   }
   if (table.entries.size() > TABLE_MAX_ENTRIES)
      abort();
   std::vector<unsigned char> again;
   table_format_encode(&table, &again);
   if (version_of(data) != TABLE_FORMAT_VERSION) {
      check_rewritten(&table, again);
      return;
   }
   if (again.size() != size || memcmp(again.data(), data, size) != 0)
      abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
   check_accepted(data, size);
   // The same bytes with their hash made right, so that the checks behind
   // the hash are reached as well.
   if (size < TABLE_FORMAT_HASH_BYTES)
      return 0;
   std::vector<uint8_t> fixed(data, data + size);
   size_t body = size - TABLE_FORMAT_HASH_BYTES;
   uint32_t hash = table_format_hash(fixed.data(), body);
   for (int i = 0; i < 4; i++)
      fixed[body + (size_t)i] = (uint8_t)(hash >> (24 - 8 * i));
   check_accepted(fixed.data(), size);
   return 0;
}
