// Sound: the device's start and end, mute, the waiting fanfare, and effects for what a game step did.
#include "sound/sound.h"

#include <stdio.h>

#include <chrono>

#include <alsa/asoundlib.h>

#include "render/frame.h"
#include "sound/bank.h"
#include "world/world.h"

typedef std::chrono::steady_clock Clock;

// Enough voices for a burst of chimes over a buzz and a fanfare; the
// mixer's cost grows with every voice it mixes.
enum { SOUND_VOICES = 8 };

enum {
   VOLUME_FULL = 255,
   PAN_LEFT    = 0,
   PAN_CENTRE  = 128,
   PAN_RIGHT   = 255,
   PITCH_AS_MADE = 1000   // play_sample's frequency is in 1/1000 of the sample's own
};

// The fanfare comes after the buzz, which lasts this long.
static const Clock::duration BUZZ_LENGTH = std::chrono::milliseconds(450);

#define NO_SOUND_LINE  "dunecoil: no sound device; playing without sound.\n"

// The sound state of the process. Only this module changes it, and only
// from the main thread (the menus' idle calls included).
static struct {
   bool started;                // a device is installed and the bank is made
   bool muted;
   SoundBank bank;
   Clock::time_point buzz_ends;
   bool fanfare_waiting;
   Clock::time_point fanfare_due;
} sound;

// The library probes every device it knows of; without a sound card the
// probe fills the terminal with the sound library's complaints.
static void alsa_quiet(const char *file, int line, const char *function, int err,
                       const char *format, ...)
{
   (void)file;
   (void)line;
   (void)function;
   (void)err;
   (void)format;
}

void sound_start(void)
{
   if (sound.started)
      return;
   snd_lib_error_set_handler(alsa_quiet);
   reserve_voices(SOUND_VOICES, 0);
   if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) != 0) {
      fputs(NO_SOUND_LINE, stderr);
      return;
   }
   if (digi_card == DIGI_NONE || !sound_bank_create(&sound.bank)) {
      remove_sound();
      fputs(NO_SOUND_LINE, stderr);
      return;
   }
   sound.started = true;
}

void sound_stop(void)
{
   if (!sound.started)
      return;
   sound.started = false;
   sound.fanfare_waiting = false;
   remove_sound();
   sound_bank_destroy(&sound.bank);
}

void sound_silence(void)
{
   sound.fanfare_waiting = false;
   if (!sound.started)
      return;
   stop_sample(sound.bank.blip);
   stop_sample(sound.bank.tick);
   stop_sample(sound.bank.buzz);
   stop_sample(sound.bank.fanfare);
   for (int kind = 0; kind < GAS_KINDS; kind++)
      stop_sample(sound.bank.chimes[kind]);
}

void sound_set_muted(bool muted)
{
   sound.muted = muted;
   if (sound.muted)
      sound_silence();
}

void sound_toggle_mute(void)
{
   sound_set_muted(!sound.muted);
}

bool sound_muted(void)
{
   return sound.muted;
}

static void sound_play(const SAMPLE *sample, int pan)
{
   if (!sound.started || sound.muted)
      return;
   play_sample(sample, VOLUME_FULL, pan, PITCH_AS_MADE, FALSE);
}

int sound_pan(const World *world, const Vec3 *pos)
{
   MATRIX_f camera;
   frame_view_camera(world, &camera);

   float x, y, z;
   apply_matrix_f(&camera, pos->x, pos->y, pos->z, &x, &y, &z);
   if (z <= 0.0f)
      return PAN_CENTRE;
   // The frame's viewport is as wide as the screen and x / z = -1 and 1
   // land on its edges, so x / z is the place across the screen.
   float across = x / z;
   if (across <= -1.0f)
      return PAN_LEFT;
   if (across >= 1.0f)
      return PAN_RIGHT;
   return (int)((across + 1.0f) * 0.5f * PAN_RIGHT + 0.5f);
}

void sound_play_events(World *world)
{
   WorldEvents *events = &world->events;
   if (events->picked)
      sound_play(sound.bank.blip, PAN_CENTRE);
   for (int i = 0; i < events->meal_count; i++) {
      const Meal *meal = &events->meals[i];
      if (meal->kind < 0 || meal->kind >= GAS_KINDS)
         continue;
      sound_play(sound.bank.chimes[meal->kind], sound_pan(world, &meal->pos));
   }
   if (events->bitten) {
      sound_play(sound.bank.buzz, PAN_CENTRE);
      sound.buzz_ends = Clock::now() + BUZZ_LENGTH;
   }
   world_events_clear(events);
}

void sound_menu_choice(void)
{
   sound_play(sound.bank.tick, PAN_CENTRE);
}

void sound_new_top_score(void)
{
   if (!sound.started || sound.muted)
      return;
   Clock::time_point now = Clock::now();
   sound.fanfare_due = sound.buzz_ends > now ? sound.buzz_ends : now;
   sound.fanfare_waiting = true;
   sound_update();
}

void sound_update(void)
{
   if (!sound.fanfare_waiting || Clock::now() < sound.fanfare_due)
      return;
   sound.fanfare_waiting = false;
   sound_play(sound.bank.fanfare, PAN_CENTRE);
}

static bool is_mute_key(int c)
{
   int ascii = c & 0xff;
   return ascii == 'm' || ascii == 'M';
}

int d_sound_proc(int msg, DIALOG *d, int c)
{
   (void)d;
   if (msg == MSG_XCHAR && is_mute_key(c)) {
      sound_toggle_mute();
      return D_USED_CHAR;
   }
   if (msg == MSG_IDLE)
      sound_update();
   return D_O_K;
}
