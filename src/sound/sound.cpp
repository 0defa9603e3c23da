// Sound: the device's start and end, mute, the waiting fanfare, and effects for what a game step did.
#include "sound/sound.h"

#include <stdio.h>

#include <chrono>

#include <alsa/asoundlib.h>

#include "render/frame.h"
#include "sound/bank.h"
#include "sound/headroom.h"
#include "world/world.h"

typedef std::chrono::steady_clock Clock;

// Enough voices for a burst of chimes over a buzz and a fanfare; the
// mixer's cost grows with every voice it mixes.
enum { SOUND_VOICES = 8 };

enum {
   VOLUME_FULL = HEADROOM_VOLUME_FULL,
   PAN_LEFT    = 0,
   PAN_CENTRE  = 128,
   PAN_RIGHT   = HEADROOM_PAN_RIGHT,
   PITCH_AS_MADE = 1000   // play_sample's frequency is in 1/1000 of the sample's own
};

// The driver's buffer, in fragments of frames. The library's own choice
// (5 of 1024, and one more mixed ahead) puts 140 ms between a click and
// its sound. Its mixing thread wakes every 10 ms and writes at most one
// fragment each time, so a fragment must outlast 10 ms; three of them
// ride over a busy frame.
enum { DRIVER_FRAGMENT_FRAMES = 512, DRIVER_FRAGMENTS = 3 };
// The driver's values reach it through the library's configuration,
// in a section of its own that lives in memory only: nothing the game
// writes holds them.
enum { DRIVER_CONFIG_SIZE = 128 };

// A stopped voice falls to silence over this long rather than at once,
// which would click. The library's mixer sets a voice's volume once per
// fragment it mixes (11.6 ms), so a ramp is a staircase: over three
// fragments each step is a third of the level, 10 dB below a plain cut.
enum { RAMP_MS = 35 };
// At the end of the process, a voice this close to its end is let finish
// (the tick of Quit); a longer one is ramped down. Either way the device
// plays out what it holds before it closes.
enum { FINISH_MS = 60, MS_PER_SECOND = 1000 };
static const int DEVICE_HOLDS_MS =
   (DRIVER_FRAGMENTS + 1) * DRIVER_FRAGMENT_FRAMES * MS_PER_SECOND / SOUND_SAMPLE_RATE + 10;

// The fanfare comes after the buzz, which lasts this long.
static const Clock::duration BUZZ_LENGTH = std::chrono::milliseconds(450);

#define NO_SOUND_LINE  "dunecoil: no sound device; playing without sound.\n"

// A voice the game started, and what it takes of each channel at its
// loudest.
struct Voice {
   int voice;             // the library's voice number
   const SAMPLE *sample;  // null for a free record
   ChannelLoad load;
};

// The sound state of the process. Only this module changes it, and only
// from the main thread (the menus' idle calls included).
static struct {
   bool started;                // a device is installed and the bank is made
   bool muted;
   SoundBank bank;
   Voice voices[SOUND_VOICES];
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

static void driver_configure(void)
{
   static char config[DRIVER_CONFIG_SIZE];
   int size = snprintf(config, sizeof config,
                       "[sound]\nalsa_fragsize = %d\nalsa_numfrags = %d\nsound_freq = %d\n",
                       DRIVER_FRAGMENT_FRAMES, DRIVER_FRAGMENTS, SOUND_SAMPLE_RATE);
   override_config_data(config, size);
}

void sound_start(void)
{
   if (sound.started)
      return;
   snd_lib_error_set_handler(alsa_quiet);
   reserve_voices(SOUND_VOICES, 0);
   driver_configure();
   if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) != 0) {
      fputs(NO_SOUND_LINE, stderr);
      return;
   }
   if (digi_card == DIGI_NONE || !sound_bank_create(&sound.bank)) {
      remove_sound();
      fputs(NO_SOUND_LINE, stderr);
      return;
   }
   for (Voice &v : sound.voices)
      v.sample = NULL;
   sound.started = true;
}

// Whether the voice still plays its sample, and can be heard.
static bool voice_sounding(const Voice *v)
{
   return v->sample && voice_check(v->voice) == v->sample && voice_get_volume(v->voice) > 0;
}

// How long the voice has left to play, in milliseconds.
static int voice_left_ms(const Voice *v)
{
   int at = voice_get_position(v->voice);
   if (at < 0)
      return 0;
   return (int)((long)(v->sample->len - at) * MS_PER_SECOND / v->sample->freq);
}

void sound_stop(void)
{
   if (!sound.started)
      return;
   sound.started = false;
   sound.fanfare_waiting = false;
   int wait_ms = -1;
   for (const Voice &v : sound.voices) {
      if (!voice_sounding(&v))
         continue;
      int left = voice_left_ms(&v);
      if (left > FINISH_MS) {
         voice_ramp_volume(v.voice, RAMP_MS, 0);
         left = RAMP_MS;
      }
      wait_ms = left > wait_ms ? left : wait_ms;
   }
   if (wait_ms >= 0)
      rest(wait_ms + DEVICE_HOLDS_MS);
   remove_sound();
   sound_bank_destroy(&sound.bank);
}

void sound_silence(void)
{
   sound.fanfare_waiting = false;
   if (!sound.started)
      return;
   for (const Voice &v : sound.voices)
      if (voice_sounding(&v))
         voice_ramp_volume(v.voice, RAMP_MS, 0);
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

// The record for a voice the library has just handed out: its own old
// record if it has one, else one whose voice has ended.
static Voice *voice_record(int voice)
{
   Voice *free_record = NULL;
   for (Voice &v : sound.voices) {
      if (v.sample && v.voice == voice)
         return &v;
      if (!free_record && (!v.sample || voice_check(v.voice) != v.sample))
         free_record = &v;
   }
   return free_record;
}

// Starts the sample at `volume`, or quieter when the voices already
// sounding leave less room: the mix never clips.
static void sound_play(const SAMPLE *sample, int pan, int volume)
{
   if (!sound.started || sound.muted)
      return;
   ChannelLoad used = { 0.0f, 0.0f };
   for (const Voice &v : sound.voices) {
      if (!voice_sounding(&v))
         continue;
      used.left += v.load.left;
      used.right += v.load.right;
   }
   float peak = sound_sample_peak(sample);
   volume = headroom_volume(peak, pan, volume, used);
   if (volume <= 0)
      return;
   int voice = play_sample(sample, volume, pan, PITCH_AS_MADE, FALSE);
   if (voice < 0)
      return;
   Voice *record = voice_record(voice);
   if (!record)
      return;
   record->voice = voice;
   record->sample = sample;
   record->load = headroom_load(peak, volume, pan);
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

int sound_chime_volume(int meals)
{
   // Shared a little below one chime's level: with the blip of a click
   // in the same pass, two chimes on one side stay under -3 dBFS.
   enum { SHARE_SIXTEENTHS = 15 };
   return meals > 1 ? VOLUME_FULL * SHARE_SIXTEENTHS / (16 * meals) : VOLUME_FULL;
}

void sound_play_events(World *world)
{
   WorldEvents *events = &world->events;
   if (events->picked)
      sound_play(sound.bank.blip, PAN_CENTRE, VOLUME_FULL);
   int volume = sound_chime_volume(events->meal_count);
   for (int i = 0; i < events->meal_count; i++) {
      const Meal *meal = &events->meals[i];
      if (meal->kind < 0 || meal->kind >= GAS_KINDS)
         continue;
      sound_play(sound.bank.chimes[meal->kind], sound_pan(world, &meal->pos), volume);
   }
   if (events->bitten) {
      sound_play(sound.bank.buzz, PAN_CENTRE, VOLUME_FULL);
      sound.buzz_ends = Clock::now() + BUZZ_LENGTH;
   }
   world_events_clear(events);
}

void sound_menu_choice(void)
{
   sound_play(sound.bank.tick, PAN_CENTRE, VOLUME_FULL);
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

void sound_game_begins(void)
{
   sound.fanfare_waiting = false;
}

void sound_update(void)
{
   if (!sound.fanfare_waiting || Clock::now() < sound.fanfare_due)
      return;
   sound.fanfare_waiting = false;
   sound_play(sound.bank.fanfare, PAN_CENTRE, VOLUME_FULL);
}
