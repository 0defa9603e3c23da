// Names as UTF-8: the font's letters, strict decoding, and edits by whole characters.
#include "settings/name_text.h"

#include <string.h>

// The ranges of characters the built-in font of Allegro 4.4 draws, less
// ASCII's DEL, which is a control.
struct NameTextRange {
   uint32_t first, last;
};

static const NameTextRange NAME_TEXT_LETTERS[] = {
   //  first     last
   { 0x0020, 0x007E },   // printable ASCII
   { 0x00A1, 0x00FF },   // Latin-1's signs and letters
   { 0x0100, 0x017F },   // Latin Extended-A
   { 0x20AC, 0x20AC },   // the euro sign
};

bool name_text_letter(uint32_t code)
{
   for (const NameTextRange &range : NAME_TEXT_LETTERS)
      if (code >= range.first && code <= range.last)
         return true;
   return false;
}

// The bytes after a lead byte and the least code each length may carry
// (a smaller one is an overlong form, which would give a second spelling
// of the same name).
static int name_text_tail(unsigned char lead, uint32_t *code, uint32_t *least)
{
   if (lead >= 0xC0 && lead <= 0xDF) {
      *code = lead & 0x1F;
      *least = 0x80;
      return 1;
   }
   if (lead >= 0xE0 && lead <= 0xEF) {
      *code = lead & 0x0F;
      *least = 0x800;
      return 2;
   }
   if (lead >= 0xF0 && lead <= 0xF7) {
      *code = lead & 0x07;
      *least = 0x10000;
      return 3;
   }
   return -1;
}

int name_text_decode(const char *text, size_t size, uint32_t *code)
{
   if (size == 0)
      return 0;
   unsigned char lead = (unsigned char)text[0];
   if (lead < 0x80) {
      *code = lead;
      return 1;
   }
   uint32_t value, least;
   int tail = name_text_tail(lead, &value, &least);
   if (tail < 0 || size <= (size_t)tail)
      return 0;
   for (int i = 1; i <= tail; i++) {
      unsigned char next = (unsigned char)text[i];
      if ((next & 0xC0) != 0x80)
         return 0;
      value = value << 6 | (next & 0x3F);
   }
   if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return 0;
   *code = value;
   return tail + 1;
}

bool name_text_valid(const char *text, size_t size)
{
   size_t at = 0;
   for (int chars = 0; at < size; chars++) {
      uint32_t code;
      int used = name_text_decode(text + at, size - at, &code);
      if (used == 0 || chars == NAME_TEXT_MAX_CHARS || !name_text_letter(code))
         return false;
      at += (size_t)used;
   }
   return true;
}

// Characters in a valid name.
static int name_text_chars(const char *name)
{
   int chars = 0;
   for (const char *c = name; *c != '\0'; c++)
      if (((unsigned char)*c & 0xC0) != 0x80)
         chars++;
   return chars;
}

bool name_text_append(char *name, uint32_t code)
{
   if (!name_text_letter(code) || name_text_chars(name) >= NAME_TEXT_MAX_CHARS)
      return false;
   char *at = name + strlen(name);
   if (code < 0x80) {
      *at++ = (char)code;
   } else if (code < 0x800) {
      *at++ = (char)(0xC0 | code >> 6);
      *at++ = (char)(0x80 | (code & 0x3F));
   } else {
      *at++ = (char)(0xE0 | code >> 12);
      *at++ = (char)(0x80 | (code >> 6 & 0x3F));
      *at++ = (char)(0x80 | (code & 0x3F));
   }
   *at = '\0';
   return true;
}

void name_text_drop_last(char *name)
{
   size_t n = strlen(name);
   while (n > 0 && ((unsigned char)name[n - 1] & 0xC0) == 0x80)
      n--;
   if (n > 0)
      n--;
   name[n] = '\0';
}
