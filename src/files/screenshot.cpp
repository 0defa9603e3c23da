// Screenshots: the library's BMP writer streams through a buffer into a safe save's temporary copy.
#include "files/screenshot.h"

#include <errno.h>
#include <string.h>

#include "files/safe_file.h"

// The writer hands over one byte at a time; they reach the copy in
// blocks of this size.
enum { SCREENSHOT_BLOCK_SIZE = 64 * 1024 };

// Where the writer's bytes gather. One for the process, so that a held
// F12 allocates no block per frame; only the main thread saves.
struct ScreenshotSink {
   int fd;
   int error;    // the first failure of a write; 0 while all went well
   size_t used;
   unsigned char block[SCREENSHOT_BLOCK_SIZE];
};

static ScreenshotSink sink;

static void sink_flush(ScreenshotSink *s)
{
   if (s->error == 0 && s->used > 0)
      s->error = safe_file_write_all(s->fd, s->block, s->used);
   s->used = 0;
}

static int sink_putc(int c, void *userdata)
{
   ScreenshotSink *s = (ScreenshotSink *)userdata;
   if (s->used == sizeof s->block)
      sink_flush(s);
   s->block[s->used++] = (unsigned char)c;
   return s->error == 0 ? (c & 0xff) : EOF;
}

static long sink_fwrite(const void *bytes, long n, void *userdata)
{
   ScreenshotSink *s = (ScreenshotSink *)userdata;
   const unsigned char *at = (const unsigned char *)bytes;
   for (long left = n; left > 0;) {
      if (s->used == sizeof s->block)
         sink_flush(s);
      size_t room = sizeof s->block - s->used;
      size_t take = (size_t)left < room ? (size_t)left : room;
      memcpy(s->block + s->used, at, take);
      s->used += take;
      at += take;
      left -= (long)take;
   }
   return s->error == 0 ? n : 0;
}

// The descriptor stays open: the safe save closes it when it commits.
static int sink_fclose(void *userdata)
{
   ScreenshotSink *s = (ScreenshotSink *)userdata;
   sink_flush(s);
   return s->error == 0 ? 0 : EOF;
}

static int sink_ferror(void *userdata)
{
   return ((ScreenshotSink *)userdata)->error;
}

// The writer never reads or seeks.
static int sink_no_getc(void *userdata) { (void)userdata; return EOF; }
static int sink_no_ungetc(int c, void *userdata) { (void)c; (void)userdata; return EOF; }
static long sink_no_fread(void *p, long n, void *userdata) { (void)p; (void)n; (void)userdata; return 0; }
static int sink_no_fseek(void *userdata, int offset) { (void)userdata; (void)offset; return -1; }
static int sink_no_feof(void *userdata) { (void)userdata; return 0; }

static const PACKFILE_VTABLE SINK_VTABLE = {
   sink_fclose, sink_no_getc, sink_no_ungetc, sink_no_fread,
   sink_putc, sink_fwrite, sink_no_fseek, sink_no_feof, sink_ferror
};

int screenshot_save(BITMAP *frame)
{
   SafeFile file;
   int error = safe_file_begin(&file, SCREENSHOT_FILE);
   if (error != 0)
      return error;
   sink.fd = file.fd;
   sink.error = 0;
   sink.used = 0;
   PACKFILE *packfile = pack_fopen_vtable(&SINK_VTABLE, &sink);
   if (!packfile) {
      safe_file_abort(&file);
      return ENOMEM;
   }
   int written = save_bmp_pf(packfile, frame, NULL);
   int closed = pack_fclose(packfile);
   error = sink.error;
   if (error == 0 && (written != 0 || closed != 0))
      error = EIO;
   if (error != 0) {
      safe_file_abort(&file);
      return error;
   }
   return safe_file_commit(&file, false);
}
