// The table of best games: ranking, ties, entering a game and joining two tables.
#include "history/table.h"

void table_clear(Table *table)
{
   table->entries.clear();
}

// True when game a ranks above game b in the whole table.
static bool table_above(const Recording *a, const Recording *b)
{
   if (a->pace != b->pace)
      return a->pace < b->pace;
   if (a->lod != b->lod)
      return a->lod < b->lod;
   if (a->score != b->score)
      return a->score > b->score;
   if (a->ended != b->ended)
      return a->ended < b->ended;
   return recording_compare(a, b) < 0;
}

static bool table_keeps(const Recording *game)
{
   return game->score > 0 && !game->overflowed && game->lod >= TABLE_LOD_FIRST &&
          game->lod <= TABLE_LOD_LAST && game->pace >= 0 && game->pace < PACE_COUNT;
}

// Whether both games are ranked among the same ten.
static bool table_same_group(const Recording *a, const Recording *b)
{
   return a->pace == b->pace && a->lod == b->lod;
}

// The place within its pace and level of detail of the entry at `index`.
static int table_place_of(const Table *table, size_t index)
{
   int place = 0;
   for (size_t i = index;
        i > 0 && table_same_group(&table->entries[i - 1], &table->entries[index]); i--)
      place++;
   return place;
}

int table_insert(Table *table, const Recording *game)
{
   if (!table_keeps(game))
      return -1;
   std::vector<Recording> &entries = table->entries;
   size_t at = 0;
   while (at < entries.size() && table_above(&entries[at], game))
      at++;
   // The order is total: only the same game ranks neither above nor below.
   // A mark either copy has stays with it.
   if (at < entries.size() && recording_same(&entries[at], game)) {
      entries[at].sent = entries[at].sent || game->sent;
      return table_place_of(table, at);
   }

   int place = 0;
   for (size_t i = at; i > 0 && table_same_group(&entries[i - 1], game); i--)
      place++;
   if (place >= TABLE_PER_LOD)
      return -1;
   entries.insert(entries.begin() + (long)at, *game);
   // The group's eleventh, if any, drops out.
   size_t last = at;
   while (last + 1 < entries.size() && table_same_group(&entries[last + 1], game))
      last++;
   if (table_place_of(table, last) >= TABLE_PER_LOD)
      entries.erase(entries.begin() + (long)last);
   return place;
}

int table_place_for(const Table *table, const Recording *game)
{
   if (!table_keeps(game))
      return -1;
   int place = 0;
   for (const Recording &entry : table->entries) {
      if (recording_same(&entry, game))
         return place;
      if (table_same_group(&entry, game) && table_above(&entry, game))
         place++;
   }
   return place < TABLE_PER_LOD ? place : -1;
}

void table_merge(Table *table, const Table *from)
{
   for (const Recording &game : from->entries)
      table_insert(table, &game);
}

int table_group_entries(const Table *table, int pace, int lod, int indices[TABLE_PER_LOD])
{
   int count = 0;
   for (size_t i = 0; i < table->entries.size() && count < TABLE_PER_LOD; i++)
      if (table->entries[i].pace == pace && table->entries[i].lod == lod)
         indices[count++] = (int)i;
   return count;
}

int table_lod_entries(const Table *table, int lod, int indices[TABLE_PER_LOD])
{
   return table_group_entries(table, PACE_NORMAL, lod, indices);
}
