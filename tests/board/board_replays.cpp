// Writes replay files for the board's tests: real games, saved by an earlier build of the game, under names of their own, and copies of them altered.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "history/pace.h"
#include "replay/replay_file.h"
#include "history/table.h"
#include "history/table_format.h"

static bool read_table(const char *path, Table *table)
{
   std::string bytes;
   FILE *f = fopen(path, "rb");
   char buffer[4096];
   size_t n;
   while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
   if (f)
      fclose(f);
   return table_format_decode((const unsigned char *)bytes.data(), bytes.size(), table);
}

static bool write_game(const Recording &game, const std::string &path)
{
   std::vector<unsigned char> bytes;
   replay_file_encode(&game, "1.0.0", &bytes);
   FILE *f = fopen(path.c_str(), "wb");
   bool good = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
   return f && fclose(f) == 0 && good;
}

// The pick that stands longest before the next, aimed at the far side:
// the file stays well formed and its hash right, its game goes elsewhere.
static Recording altered(const Recording &game)
{
   Recording copy = game;
   size_t longest = 0;
   for (size_t i = 0; i + 1 < game.picks.size(); i++)
      if (game.picks[i + 1].step - game.picks[i].step >
          game.picks[longest + 1].step - game.picks[longest].step)
         longest = i;
   if (!copy.picks.empty())
      copy.picks[longest].result.face = (copy.picks[longest].result.face + 2560) % 5120;
   return copy;
}

int main(int argc, char **argv)
{
   Table table;
   if ((argc != 4 && argc != 5) || !read_table(argv[1], &table) || table.entries.empty()) {
      fprintf(stderr, "usage: board_replays TABLE-FILE DIR COUNT [ALTERED]\n");
      return 2;
   }
   std::string dir = argv[2];
   int count = atoi(argv[3]);
   // altered-N: the table's games in turn, altered; past the table's
   // size each under a name of its own, so that every file is new.
   int altered_count = argc == 5 ? atoi(argv[4]) : (int)table.entries.size();
   // game-N: the table's games in turn, at each pace in turn, named apart.
   for (int i = 0; i < count; i++) {
      Recording game = table.entries[(size_t)i % table.entries.size()];
      game.pace = (i / (int)table.entries.size()) % PACE_COUNT;
      recording_set_name(&game, ("player " + std::to_string(i)).c_str());
      char name[32];
      snprintf(name, sizeof name, "/game-%03d.dcreplay", i);
      if (!write_game(game, dir + name))
         return 1;
   }
   for (size_t i = 0; i < (size_t)altered_count; i++) {
      Recording game = altered(table.entries[i % table.entries.size()]);
      std::string name = i < table.entries.size() ? "altered" : "altered " + std::to_string(i);
      recording_set_name(&game, name.c_str());
      if (!write_game(game, dir + "/altered-" + std::to_string(i) + ".dcreplay"))
         return 1;
   }
   // The longest name a game keeps that a page could mistake for markup.
   Recording game = table.entries[3];
   recording_set_name(&game, "<script>alert(1)");
   return write_game(game, dir + "/script.dcreplay") ? 0 : 1;
}
