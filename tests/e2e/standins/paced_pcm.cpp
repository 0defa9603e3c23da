// A stand-in sound card for the tests: an ALSA device that plays at 44100 frames a second, like a real card, and records what it plays and when.
//
// The tests' ALSA configuration names it as the default device:
//
//   pcm_type.paced { lib "/path/to/this/library.so" }
//   pcm.!default { type paced; file "/path/out.raw"; log "/path/out.log" }
//
// The card's buffer drains by the clock from the moment the stream
// starts. The frames are appended to `file` (signed 16-bit stereo) as the
// game hands them over, and those not yet played when the stream stops or
// closes are taken off again; `log` gets, per start, a line "period
// FRAMES BUFFER" (the sizes the game chose) and a line "start NS FRAME":
// the monotonic time in nanoseconds at which frame FRAME of the file was
// heard, the frames after it following at the card's rate. When the game
// falls behind and the buffer runs dry, a line "xrun NS FRAME" is written
// and the stream stops until the game prepares it again, as a card would.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

namespace {

const unsigned RATE = 44100;
const unsigned CHANNELS = 2;
const unsigned FRAME_BYTES = 4;
const long long NS_PER_SECOND = 1000000000LL;

struct Paced {
   snd_pcm_ioplug_t io;
   int out_fd;                // the frames handed over
   int log_fd;                // the starts and the underruns
   int poll_fd;               // always writable: the free room decides
   long long started_ns;      // when the stream started; 0 while stopped
   snd_pcm_uframes_t written; // frames handed over since the start
   long long file_frames;     // frames in the file so far
};

long long now_ns(void)
{
   struct timespec ts;
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return ts.tv_sec * NS_PER_SECOND + ts.tv_nsec;
}

void log_line(Paced *p, const char *what, long long ns, long long frame)
{
   char line[96];
   int size = snprintf(line, sizeof line, "%s %lld %lld\n", what, ns, frame);
   if (write(p->log_fd, line, (size_t)size) != size)
      return;
}

// Frames the card has played since the start.
snd_pcm_uframes_t played(const Paced *p)
{
   if (!p->started_ns)
      return 0;
   return (snd_pcm_uframes_t)((now_ns() - p->started_ns) * RATE / NS_PER_SECOND);
}

int paced_start(snd_pcm_ioplug_t *io)
{
   Paced *p = (Paced *)io->private_data;
   log_line(p, "period", (long long)io->period_size, (long long)io->buffer_size);
   p->started_ns = now_ns();
   log_line(p, "start", p->started_ns, p->file_frames - (long long)p->written);
   return 0;
}

// A card that stops, or closes, drops what it has not played yet: the
// file keeps only what was heard.
void drop_unplayed(Paced *p)
{
   if (!p->started_ns)
      return;
   snd_pcm_uframes_t heard = played(p);
   if (heard < p->written) {
      p->file_frames -= (long long)(p->written - heard);
      if (ftruncate(p->out_fd, (off_t)p->file_frames * FRAME_BYTES) != 0)
         return;
   }
   p->started_ns = 0;
}

int paced_stop(snd_pcm_ioplug_t *io)
{
   drop_unplayed((Paced *)io->private_data);
   return 0;
}

int paced_prepare(snd_pcm_ioplug_t *io)
{
   Paced *p = (Paced *)io->private_data;
   p->started_ns = 0;
   p->written = 0;
   return 0;
}

snd_pcm_sframes_t paced_pointer(snd_pcm_ioplug_t *io)
{
   Paced *p = (Paced *)io->private_data;
   snd_pcm_uframes_t done = played(p);
   if (p->started_ns && done > p->written) {
      long long dry_ns = p->started_ns + (long long)p->written * NS_PER_SECOND / RATE;
      log_line(p, "xrun", dry_ns, p->file_frames);
      p->started_ns = 0;
      return -EPIPE;
   }
   return (snd_pcm_sframes_t)done;
}

snd_pcm_sframes_t paced_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                 snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
   Paced *p = (Paced *)io->private_data;
   const char *from = (const char *)areas[0].addr + (areas[0].first + offset * areas[0].step) / 8;
   ssize_t bytes = (ssize_t)(size * FRAME_BYTES);
   if (write(p->out_fd, from, (size_t)bytes) != bytes)
      return -EIO;
   p->written += size;
   p->file_frames += (long long)size;
   return (snd_pcm_sframes_t)size;
}

int paced_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds,
                       unsigned short *revents)
{
   (void)pfd;
   (void)nfds;
   snd_pcm_sframes_t avail = snd_pcm_avail_update(io->pcm);
   if (avail < 0)
      *revents = POLLERR;
   else
      *revents = (snd_pcm_uframes_t)avail >= io->period_size ? POLLOUT : 0;
   return 0;
}

int paced_close(snd_pcm_ioplug_t *io)
{
   Paced *p = (Paced *)io->private_data;
   drop_unplayed(p);
   close(p->out_fd);
   close(p->log_fd);
   close(p->poll_fd);
   free(p);
   return 0;
}

// The callbacks the card answers; the others keep the library's defaults.
snd_pcm_ioplug_callback_t paced_callbacks(void)
{
   snd_pcm_ioplug_callback_t callbacks;
   memset(&callbacks, 0, sizeof callbacks);
   callbacks.start = paced_start;
   callbacks.stop = paced_stop;
   callbacks.pointer = paced_pointer;
   callbacks.transfer = paced_transfer;
   callbacks.close = paced_close;
   callbacks.prepare = paced_prepare;
   callbacks.poll_revents = paced_poll_revents;
   return callbacks;
}

int paced_constrain(snd_pcm_ioplug_t *io)
{
   static const unsigned int ACCESS[] = { SND_PCM_ACCESS_RW_INTERLEAVED };
   static const unsigned int FORMATS[] = { SND_PCM_FORMAT_S16_LE };
   int err;
   if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, ACCESS)) < 0 ||
       (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, FORMATS)) < 0 ||
       (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, CHANNELS,
                                              CHANNELS)) < 0 ||
       (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, RATE, RATE)) < 0 ||
       (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64 * FRAME_BYTES,
                                              65536 * FRAME_BYTES)) < 0 ||
       (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
      return err;
   return 0;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(paced)
{
   (void)root;
   const char *file = NULL, *log = NULL;
   snd_config_iterator_t i, next;
   snd_config_for_each(i, next, conf) {
      snd_config_t *n = snd_config_iterator_entry(i);
      const char *id;
      if (snd_config_get_id(n, &id) < 0)
         continue;
      if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
         continue;
      if (!strcmp(id, "file") && snd_config_get_string(n, &file) >= 0)
         continue;
      if (!strcmp(id, "log") && snd_config_get_string(n, &log) >= 0)
         continue;
      SNDERR("Unknown field %s", id);
      return -EINVAL;
   }
   if (!file || !log || stream != SND_PCM_STREAM_PLAYBACK)
      return -EINVAL;

   Paced *p = (Paced *)calloc(1, sizeof *p);
   if (!p)
      return -ENOMEM;
   p->out_fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
   p->log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
   p->poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
   if (p->out_fd < 0 || p->log_fd < 0 || p->poll_fd < 0) {
      int err = -errno;
      close(p->out_fd);
      close(p->log_fd);
      close(p->poll_fd);
      free(p);
      return err;
   }
   // A stream opened again goes on at the end of the same file.
   p->file_frames = lseek(p->out_fd, 0, SEEK_END) / FRAME_BYTES;

   p->io.version = SND_PCM_IOPLUG_VERSION;
   p->io.name = "dunecoil paced stand-in card";
   static const snd_pcm_ioplug_callback_t CALLBACKS = paced_callbacks();
   p->io.callback = &CALLBACKS;
   p->io.private_data = p;
   p->io.poll_fd = p->poll_fd;
   p->io.poll_events = POLLOUT;
   p->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
   int err = snd_pcm_ioplug_create(&p->io, name, stream, mode);
   if (err < 0) {
      paced_close(&p->io);
      return err;
   }
   if ((err = paced_constrain(&p->io)) < 0) {
      snd_pcm_ioplug_delete(&p->io);
      return err;
   }
   *pcmp = p->io.pcm;
   return 0;
}
extern "C" {
SND_PCM_PLUGIN_SYMBOL(paced);
}
