// Pictures the game reads: a check of every field before the library trusts the file, then the load from the bytes checked.
#ifndef DUNECOIL_PICTURE_H
#define DUNECOIL_PICTURE_H

#include <stddef.h>

#include <allegro.h>

#define PICTURE_UNREADABLE "not a picture the game can read"

// Neither side of a picture may be longer: it bounds what one file can
// make the game allocate (4096 x 4096 at 32 bits is 64 MB).
enum { PICTURE_MAX_SIDE = 4096 };

// The bytes at the start of a BMP file that the check reads: the 14-byte
// file header and the 40-byte info header.
enum { PICTURE_HEADER_SIZE = 54 };

// What a picture that passed the check will be loaded as.
struct PictureSize {
   int width;
   int height;
   long long bytes;   // what the reader takes: headers, palette and rows
};

// Checks the first bytes of a BMP file (`size` of them, at most
// PICTURE_HEADER_SIZE are looked at) against the file's whole length:
// true only for a file that Allegro's reader reads within its buffers and
// within the file, row by row, in which case *out holds its size. Reads
// nothing else; the fuzz target and the tests call it directly.
bool picture_check_header(const unsigned char *bytes, size_t size, long long file_length,
                          PictureSize *out);

// Opens `filename` without blocking and checks it as above. False when it
// cannot be read: errno is then the system's reason when there is one
// (a missing file, no permission), or 0 for a file the game refuses (not
// a regular file, not a BMP, or a header the library must not be given).
bool picture_check(const char *filename, PictureSize *out);

// Reads `filename` once, through the descriptor it checks: opened as
// picture_check opens it, the header checked, then exactly out->bytes
// bytes read into a block from malloc that *bytes points to (the caller
// frees it). Whatever rewrites the file meanwhile, the block holds the
// header that passed the check. False as picture_check, and for a file
// cut short since its length was taken (errno 0); *bytes is then null.
bool picture_read(const char *filename, PictureSize *out, unsigned char **bytes);

// Loads a picture from `size` bytes that passed the check, through a
// packfile over that memory: the library reads nothing else. Null when
// the library fails.
BITMAP *picture_decode(const unsigned char *bytes, long long size);

// Loads a picture the game cannot run without, for "mars.bmp" (menu and
// sky) and "eye.bmp" (the snake), with picture_read and picture_decode,
// so that the load sees the bytes the check saw. On failure ends the
// process through fatal_error with `format` ("%s: %s" or "%s: %s\n")
// filled with the file name and picture_failure_reason of errno.
BITMAP *picture_load(const char *filename, const char *format);

// The reason picture_load gives for a failed load: ustrerror(error) or,
// for an error number of 0, PICTURE_UNREADABLE.
const char *picture_failure_reason(int error);

#endif
