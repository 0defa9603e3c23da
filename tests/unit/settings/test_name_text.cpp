// Tests of names as UTF-8: the letters are the font's own, decoding is strict, edits take whole characters.
#include <string.h>

#include <string>

#include <allegro.h>
#include <gtest/gtest.h>

#include "settings/name_text.h"
#include "support.h"

namespace {

// Whether the library's built-in font has a glyph of its own for the code.
bool font_draws(uint32_t code)
{
   for (int i = 0; i < get_font_ranges(font); i++)
      if ((int)code >= get_font_range_begin(font, i) && (int)code <= get_font_range_end(font, i))
         return true;
   return false;
}

// The letters are exactly what the font draws, less DEL, a control it
// happens to have a glyph for; nothing else of the first planes, no C1
// control, no no-break space.
TEST(NameText, TheLettersAreTheFontsOwn)
{
   test_set_depth(16);
   int letters = 0;
   for (uint32_t code = 0; code < 0x10000; code++) {
      if (code == 0x7F) {
         EXPECT_FALSE(name_text_letter(code));
         continue;
      }
      ASSERT_EQ(name_text_letter(code), font_draws(code)) << std::hex << code;
      letters += name_text_letter(code);
   }
   EXPECT_EQ(letters, 95 + 95 + 128 + 1);
   EXPECT_FALSE(name_text_letter(0x110000));
   EXPECT_FALSE(name_text_letter(0xFFFFFFFFu));
}

TEST(NameText, DecodingTakesWellFormedCharactersOnly)
{
   struct Case { const char *bytes; size_t size; int used; uint32_t code; };
   const Case CASES[] = {
      { "A", 1, 1, 'A' },
      { "\xc3\xa9", 2, 2, 0xE9 },
      { "\xe2\x82\xac", 3, 3, 0x20AC },
      { "\xf0\x9f\x98\x80", 4, 4, 0x1F600 },
      { "\xf4\x8f\xbf\xbf", 4, 4, 0x10FFFF },
      { "", 0, 0, 0 },
      { "\xc3\xa9", 1, 0, 0 },             // cut short by the size
      { "\xc3" "A", 2, 0, 0 },             // a lead byte before no continuation
      { "\xa9", 1, 0, 0 },                 // a continuation with no lead
      { "\xc0\xaf", 2, 0, 0 },             // overlong '/'
      { "\xe0\x80\xaf", 3, 0, 0 },
      { "\xf0\x80\x80\xaf", 4, 0, 0 },
      { "\xed\xa0\x80", 3, 0, 0 },         // a surrogate
      { "\xf4\x90\x80\x80", 4, 0, 0 },     // past U+10FFFF
      { "\xf8\x88\x80\x80\x80", 5, 0, 0 },
      { "\xff", 1, 0, 0 },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(testing::PrintToString(std::string(c.bytes, c.size)));
      uint32_t code = 0xDEAD;
      EXPECT_EQ(name_text_decode(c.bytes, c.size, &code), c.used);
      if (c.used > 0) {
         EXPECT_EQ(code, c.code);
      }
   }
}

// Typing and Backspace: every letter goes in as UTF-8 up to sixteen
// characters, whatever their bytes; Backspace takes a whole one back.
TEST(NameText, EditsTakeWholeCharacters)
{
   char name[NAME_TEXT_MAX_BYTES + 1] = "";
   const uint32_t TYPED[] = { 'Z', 0xF6, 0x141, 0x20AC };
   for (int i = 0; i < 20; i++)
      name_text_append(name, TYPED[i % 4]);
   EXPECT_TRUE(name_text_valid(name, strlen(name)));
   EXPECT_EQ(strlen(name), 4u * (1 + 2 + 2 + 3));   // sixteen characters
   EXPECT_FALSE(name_text_append(name, 'x'));
   name_text_drop_last(name);
   EXPECT_EQ(strlen(name), 4u * 8 - 3);
   name_text_drop_last(name);
   name_text_drop_last(name);
   EXPECT_EQ(strlen(name), 4u * 8 - 7);
   EXPECT_EQ(std::string(name).substr(strlen(name) - 1), "Z");
   EXPECT_TRUE(name_text_append(name, 0xE9));
   EXPECT_EQ(std::string(name).substr(strlen(name) - 3), "Z\xc3\xa9");
   // What is no letter never goes in.
   for (uint32_t code : { 0u, 8u, 0x1Bu, 0x7Fu, 0x85u, 0xA0u, 0x180u, 0x416u, 0xD800u, 0x1F600u })
      EXPECT_FALSE(name_text_append(name, code)) << code;
   EXPECT_TRUE(name_text_valid(name, strlen(name)));
   while (name[0] != '\0')
      name_text_drop_last(name);
   name_text_drop_last(name);
   EXPECT_STREQ(name, "");
}

}  // namespace
