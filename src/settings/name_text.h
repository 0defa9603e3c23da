// A best game's name as text: UTF-8 of the letters the game's font can draw.
#ifndef DUNECOIL_NAME_TEXT_H
#define DUNECOIL_NAME_TEXT_H

#include <stddef.h>
#include <stdint.h>

// A name holds at most NAME_TEXT_MAX_CHARS characters (not bytes); the
// widest letter, the euro sign, takes three bytes of UTF-8.
enum {
   NAME_TEXT_MAX_CHARS = 16,
   NAME_TEXT_CHAR_BYTES = 3,
   NAME_TEXT_MAX_BYTES = NAME_TEXT_MAX_CHARS * NAME_TEXT_CHAR_BYTES
};

// Whether a name may hold the character (a Unicode code point): one the
// library's built-in font draws and no control, that is printable ASCII,
// Latin-1 from U+00A1 (the font has no no-break space), Latin Extended-A
// (U+0100 to U+017F) and the euro sign.
bool name_text_letter(uint32_t code);

// Reads the character at the front of `size` bytes into *code. Returns
// the bytes it takes (1 to 4), or 0 when they start no well-formed UTF-8
// character: none at all, a byte that leads nothing, a sequence cut
// short, an overlong form, a surrogate, a code past U+10FFFF.
int name_text_decode(const char *text, size_t size, uint32_t *code);

// Whether the `size` bytes are a name: well-formed UTF-8 of at most
// NAME_TEXT_MAX_CHARS characters, each a name_text_letter. Spaces at the
// ends are for the caller to judge.
bool name_text_valid(const char *text, size_t size);

// Adds the character at the end of the valid name (room for
// NAME_TEXT_MAX_BYTES + 1 bytes) when it is a letter and the name has
// fewer than NAME_TEXT_MAX_CHARS; returns whether it did.
bool name_text_append(char *name, uint32_t code);

// Takes the last character of the valid name away, all its bytes; does
// nothing to "".
void name_text_drop_last(char *name);

#endif
