// Picture files: refuses anything Allegro's BMP reader would misread before it gets the chance.
#include "files/picture.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "files/fatal.h"
#include "files/regular_file.h"

// Where the fields sit in the file header and the 40-byte info header.
enum {
   BMP_MAGIC_AT       = 0,
   BMP_DATA_AT        = 10,
   BMP_INFO_SIZE_AT   = 14,
   BMP_WIDTH_AT       = 18,
   BMP_HEIGHT_AT      = 22,
   BMP_PLANES_AT      = 26,
   BMP_BITS_AT        = 28,
   BMP_COMPRESSION_AT = 30,
   BMP_COLOURS_AT     = 46
};

// The only info header the game accepts. The reader also takes OS/2's
// 12-byte one, but nothing the game makes uses it.
enum { BMP_INFO_SIZE = 40 };

// The reader's palette holds 256 entries of 4 bytes in the file.
enum { BMP_PALETTE_ENTRIES = 256, BMP_PALETTE_ENTRY_SIZE = 4 };

// Depths whose rows the reader fills in full. It reads 16 bits as 5-5-5
// and anything else it leaves blank; run-length and bit-field data need
// no support, since the game's own pictures are plain.
static const int BMP_DEPTHS[] = { 1, 4, 8, 24, 32 };

static uint32_t read_u32(const unsigned char *p)
{
   return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static unsigned read_u16(const unsigned char *p)
{
   return (unsigned)p[0] | (unsigned)p[1] << 8;
}

static bool depth_known(unsigned bits)
{
   for (int depth : BMP_DEPTHS)
      if ((unsigned)depth == bits)
         return true;
   return false;
}

// A height is only taken from 1 up: on a 64-bit system the reader gets
// a top-down (negative) height as a number above 2^31 and makes a bitmap
// of a negative size from it.
static bool side_fits(uint32_t side)
{
   return side >= 1 && side <= PICTURE_MAX_SIDE;
}

// The palette lies between the headers and the pixels, and the reader
// takes every byte there as palette. An indexed picture must fill all of
// the reader's 256 entries, even at 1 or 4 bits: the library converts the
// picture through the whole palette and would read the rest unset.
static bool palette_fits(uint32_t data_at, unsigned bits, uint32_t colours)
{
   if (data_at < PICTURE_HEADER_SIZE)
      return false;
   uint32_t bytes = data_at - PICTURE_HEADER_SIZE;
   if (bytes % BMP_PALETTE_ENTRY_SIZE != 0 ||
       bytes > BMP_PALETTE_ENTRIES * BMP_PALETTE_ENTRY_SIZE)
      return false;
   uint32_t entries = bytes / BMP_PALETTE_ENTRY_SIZE;
   if (colours > entries)
      return false;
   return bits > 8 || entries == BMP_PALETTE_ENTRIES;
}

bool picture_check_header(const unsigned char *bytes, size_t size, long long file_length,
                          PictureSize *out)
{
   if (size < PICTURE_HEADER_SIZE || file_length < PICTURE_HEADER_SIZE)
      return false;
   if (bytes[BMP_MAGIC_AT] != 'B' || bytes[BMP_MAGIC_AT + 1] != 'M')
      return false;
   if (read_u32(bytes + BMP_INFO_SIZE_AT) != BMP_INFO_SIZE)
      return false;
   unsigned bits = read_u16(bytes + BMP_BITS_AT);
   if (read_u16(bytes + BMP_PLANES_AT) != 1 || !depth_known(bits))
      return false;
   if (read_u32(bytes + BMP_COMPRESSION_AT) != 0)
      return false;
   uint32_t width = read_u32(bytes + BMP_WIDTH_AT);
   uint32_t height = read_u32(bytes + BMP_HEIGHT_AT);
   if (!side_fits(width) || !side_fits(height))
      return false;
   uint32_t data_at = read_u32(bytes + BMP_DATA_AT);
   if (!palette_fits(data_at, bits, read_u32(bytes + BMP_COLOURS_AT)))
      return false;

   // Every row is padded to a whole number of 32-bit words.
   long long row = ((long long)width * bits + 31) / 32 * 4;
   if ((long long)data_at + row * height > file_length)
      return false;
   out->width = (int)width;
   out->height = (int)height;
   out->bytes = (long long)data_at + row * height;
   return true;
}

bool picture_check(const char *filename, PictureSize *out)
{
   // A FIFO would block the reader, a directory or a device is no picture:
   // both come back with errno 0, the game's own refusal.
   long long length;
   int fd = regular_file_open(filename, &length);
   if (fd < 0)
      return false;
   unsigned char bytes[PICTURE_HEADER_SIZE];
   ssize_t got = regular_file_read(fd, bytes, sizeof bytes);
   int error = errno;
   close(fd);
   if (got < 0) {
      errno = error;
      return false;
   }
   errno = 0;
   return picture_check_header(bytes, (size_t)got, length, out);
}

const char *picture_failure_reason(int error)
{
   // The game's own refusals and the library's failures on a file it
   // cannot parse leave errno 0; the system's text for 0 reads "Success".
   if (error == 0)
      return PICTURE_UNREADABLE;
   return ustrerror(error);
}

bool picture_read(const char *filename, PictureSize *out, unsigned char **bytes)
{
   *bytes = NULL;
   long long length;
   int fd = regular_file_open(filename, &length);
   if (fd < 0)
      return false;
   unsigned char header[PICTURE_HEADER_SIZE];
   ssize_t got = regular_file_read(fd, header, sizeof header);
   int error = errno;
   if (got < 0 || !picture_check_header(header, (size_t)got, length, out)) {
      close(fd);
      errno = got < 0 ? error : 0;
      return false;
   }
   // The check bounds the block: 4096 x 4096 at 32 bits and a palette.
   unsigned char *block = (unsigned char *)malloc((size_t)out->bytes);
   if (!block) {
      close(fd);
      errno = ENOMEM;
      return false;
   }
   memcpy(block, header, sizeof header);
   size_t rest = (size_t)out->bytes - sizeof header;
   got = regular_file_read(fd, block + sizeof header, rest);
   error = errno;
   close(fd);
   if (got < 0 || (size_t)got != rest) {
      free(block);
      errno = got < 0 ? error : 0;
      return false;
   }
   *bytes = block;
   return true;
}

// The bytes the reader takes, and how far it has come.
struct PictureSource {
   const unsigned char *bytes;
   long long size;
   long long at;
};

static int source_fclose(void *userdata) { (void)userdata; return 0; }

static int source_getc(void *userdata)
{
   PictureSource *s = (PictureSource *)userdata;
   if (s->at >= s->size)
      return EOF;
   return s->bytes[s->at++];
}

static int source_ungetc(int c, void *userdata)
{
   PictureSource *s = (PictureSource *)userdata;
   if (s->at == 0)
      return EOF;
   s->at--;
   return c;
}

static long source_fread(void *p, long n, void *userdata)
{
   PictureSource *s = (PictureSource *)userdata;
   long long left = s->size - s->at;
   long take = n < left ? n : (long)left;
   if (take <= 0)
      return 0;
   memcpy(p, s->bytes + s->at, (size_t)take);
   s->at += take;
   return take;
}

static int source_fseek(void *userdata, int offset)
{
   PictureSource *s = (PictureSource *)userdata;
   if (offset < 0 || offset > s->size - s->at)
      return -1;
   s->at += offset;
   return 0;
}

static int source_feof(void *userdata)
{
   PictureSource *s = (PictureSource *)userdata;
   return s->at >= s->size;
}

// The reader never writes, and memory has no errors to report.
static int source_no_putc(int c, void *userdata) { (void)c; (void)userdata; return EOF; }
static long source_no_fwrite(const void *p, long n, void *userdata) { (void)p; (void)n; (void)userdata; return 0; }
static int source_no_ferror(void *userdata) { (void)userdata; return 0; }

static const PACKFILE_VTABLE SOURCE_VTABLE = {
   source_fclose, source_getc, source_ungetc, source_fread,
   source_no_putc, source_no_fwrite, source_fseek, source_feof, source_no_ferror
};

BITMAP *picture_decode(const unsigned char *bytes, long long size)
{
   PictureSource source = { bytes, size, 0 };
   PACKFILE *packfile = pack_fopen_vtable(&SOURCE_VTABLE, &source);
   if (!packfile)
      return NULL;
   BITMAP *picture = load_bmp_pf(packfile, NULL);
   pack_fclose(packfile);
   return picture;
}

BITMAP *picture_load(const char *filename, const char *format)
{
   // A stale error number from an earlier call must not become the reason.
   errno = 0;
   PictureSize size;
   unsigned char *bytes;
   if (!picture_read(filename, &size, &bytes))
      fatal_error(format, filename, picture_failure_reason(errno));
   errno = 0;
   BITMAP *picture = picture_decode(bytes, size.bytes);
   int error = errno;
   free(bytes);
   if (!picture)
      fatal_error(format, filename, picture_failure_reason(error));
   return picture;
}
