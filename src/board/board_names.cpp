// Board names: the words of paces and levels of detail, both ways.
#include "board/board_names.h"

#include <ctype.h>

#include "history/pace.h"

// Maps pace and lod numbers to words and back; parsing compares against the slugs of the same
// words, so a renamed level changes both directions.
static const char *const LOD_WORDS[] = { "Low", "Normal", "High" };

const char *board_lod_word(int lod)
{
   if (lod < BOARD_LOD_FIRST || lod > BOARD_LOD_LAST)
      return "";
   return LOD_WORDS[lod - BOARD_LOD_FIRST];
}

const char *board_pace_word(int pace)
{
   if (pace < 0 || pace >= PACE_COUNT)
      return "";
   return pace_word(pace);
}

std::string board_names_slug(const char *word)
{
   std::string slug(word);
   // The cast matters: tolower is undefined for negative char values.
   for (char &c : slug)
      c = (char)tolower((unsigned char)c);
   return slug;
}

// The input is not lowered: "high" gives lod 4, "High" leaves -1. One output may be set even on
// false.
bool board_names_parse(const std::string &pace_text, const std::string &lod_text, int *pace,
                       int *lod)
{
   *pace = -1;
   *lod = -1;
   for (int p = 0; p < PACE_COUNT; p++)
      if (pace_text == board_names_slug(pace_word(p)))
         *pace = p;
   for (int l = BOARD_LOD_FIRST; l <= BOARD_LOD_LAST; l++)
      if (lod_text == board_names_slug(board_lod_word(l)))
         *lod = l;
   return *pace >= 0 && *lod >= 0;
}
