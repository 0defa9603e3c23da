// Fuzz target: the replay file's reader takes any bytes, and what it accepts it writes back byte for byte.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "replay/replay_file.h"

// The version word of a file the reader accepted.
static uint32_t version_of(const uint8_t *data)
{
   return (uint32_t)data[4] << 24 | (uint32_t)data[5] << 16 | (uint32_t)data[6] << 8 | data[7];
}

// Whatever the reader accepts is a game the export would write in
// exactly these bytes, with every value in range; a file of the first
// version differs only in its version word and so its hash.
static void check_accepted(const uint8_t *data, size_t size)
{
   Recording game;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   if (replay_file_decode(data, size, &game, made_by) != REPLAY_FILE_OK)
      return;
   if (strlen(made_by) > REPLAY_FILE_MAX_MADE_BY || game.pace < 0 || game.pace >= PACE_COUNT ||
       !recording_name_valid(game.name) || game.picks.size() > RECORDING_MAX_PICKS ||
       game.runs.size() > RECORDING_MAX_RUNS)
      abort();
   std::vector<unsigned char> again;
   replay_file_encode(&game, made_by, &again);
   if (again.size() != size)
      abort();
   if (version_of(data) == REPLAY_FILE_VERSION ? memcmp(again.data(), data, size) != 0
                                               : memcmp(again.data() + 8, data + 8, size - 12) != 0)
      abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
   check_accepted(data, size);
   // The same bytes with their hash made right, so that the checks behind
   // the hash are reached as well.
   if (size < 4)
      return 0;
   std::vector<uint8_t> fixed(data, data + size);
   size_t body = size - 4;
   uint32_t hash = table_format_hash(fixed.data(), body);
   for (int i = 0; i < 4; i++)
      fixed[body + (size_t)i] = (uint8_t)(hash >> (24 - 8 * i));
   check_accepted(fixed.data(), size);
   return 0;
}
