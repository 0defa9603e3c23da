// Fuzz target: the table file's reader takes any bytes, and what it accepts it writes back byte for byte.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "history/table_format.h"

// Whatever the reader accepts is a table a save would write in exactly
// these bytes: rank order, no game twice, every value in range.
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
