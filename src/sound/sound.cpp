// Sound: the device and the game's one stream, mute, music and volume, the waiting fanfare, and effects for what a game step did.
#include "sound/sound.h"

#include <math.h>
#include <stdio.h>

#include <chrono>

#include <alsa/asoundlib.h>

#include "platform/sound_feed.h"
#include "settings/config.h"
#include "render/frame.h"
#include "sound/bank.h"
#include "sound/headroom.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "world/world.h"

typedef std::chrono::steady_clock Clock;

enum {
   VOLUME_FULL = HEADROOM_VOLUME_FULL,
   PAN_LEFT    = 0,
   PAN_CENTRE  = HEADROOM_PAN_CENTRE,
   PAN_RIGHT   = HEADROOM_PAN_RIGHT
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

// The game's one voice in the library: a stream of its own mix, each half
// as long as a fragment, so that the library's mixer takes one half per
// fragment it mixes.
enum { STREAM_BITS = 16, STREAM_CHANNELS = 2, STREAM_HALVES = 2 };

// At the end of the process, a voice this close to its end is let finish
// (the tick of Quit); a longer one falls silent over the mixer's fade.
// Either way the device plays out what it holds before it closes.
enum { FINISH_MS = 60, MS_PER_SECOND = 1000 };
static const int DEVICE_HOLDS_MS =
   (DRIVER_FRAGMENTS + STREAM_HALVES) * DRIVER_FRAGMENT_FRAMES * MS_PER_SECOND / SOUND_SAMPLE_RATE +
   10;

// The player's volume runs from 0 to this; each step below it is 3 dB.
enum { VOLUME_STEPS = 10 };
static const double VOLUME_STEP_DB = 3.0;

// The fanfare comes after the buzz, which lasts this long.
static const Clock::duration BUZZ_LENGTH = std::chrono::milliseconds(450);

#define NO_SOUND_LINE  "dunecoil: no sound device; playing without sound.\n"

// The sound state of the process. Only this module changes it, from the
// main thread; the stream's halves are also rendered on the library's
// background thread, and the main thread touches the mix (live, ahead,
// upcoming) only with that thread held off.
static struct {
   bool started;                // a device is installed and the bank is made
   bool muted;
   bool music_on = true;        // the player's choice
   bool held;                   // paused: the music waits for the game
   int volume = VOLUME_STEPS;   // 0 to VOLUME_STEPS
   SoundBank bank;
   Music music;
   AUDIOSTREAM *stream;
   Mixer live;                  // the mix at the start of the half played next
   Mixer ahead;                 // the mix after that half
   int upcoming;                // the half the library plays next
   bool half_silent[STREAM_HALVES];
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

// How the stream is fed. The library's mixer, on its background thread,
// takes the half of the stream at its place each time it mixes a
// fragment. The game keeps the half it takes next rendered from the mix
// as it stands (`live`), and renders it again whenever the main thread
// changes the mix, holding that thread off meanwhile: a click is heard in
// the very next fragment, as a voice of the library's own would be, and
// no half waits a turn. When the library has taken it, a function the
// game adds to the same background thread moves the mix past it and
// renders the next. So the stream never waits for the main thread, in
// a long frame, a menu or any screen.
static int stream_half_frames(void)
{
   return sound.stream->len * sound.stream->bufcount;
}

static unsigned short *stream_half_data(int half)
{
   return (unsigned short *)sound.stream->samp->data + half * stream_half_frames() * STREAM_CHANNELS;
}

// The half the library's mixer takes next: it takes a whole half at a
// time, so its place is always at the start of one.
static int stream_next_half(void)
{
   return voice_get_position(sound.stream->voice) >= stream_half_frames() ? 1 : 0;
}

// Renders the half played next from the live mix. Silence twice over
// costs nothing: a half of silence stays one.
static void stream_render_upcoming(void)
{
   sound.ahead = sound.live;
   int half = sound.upcoming;
   bool silent = mixer_silent(&sound.ahead);
   if (silent && sound.half_silent[half])
      return;
   mixer_render(&sound.ahead, stream_half_data(half), stream_half_frames());
   sound.half_silent[half] = silent;
}

// When the library has taken the half it was to play, the mix moves on
// past it and the next half is rendered.
static void stream_catch_up(void)
{
   int half = stream_next_half();
   if (half == sound.upcoming)
      return;
   sound.live = sound.ahead;
   sound.upcoming = half;
   stream_render_upcoming();
}

// Called by the library's background thread at every round, beside its
// own mixing: the stream is fed whatever the main thread is doing.
static void stream_feed(void)
{
   stream_catch_up();
}

// Holds the background thread off while the main thread changes the mix.
static void mix_lock(void)
{
   sound_feed_hold();
   stream_catch_up();
}

// The change takes effect in the half played next: a new voice is heard
// as soon as the library plays anything new.
static void mix_unlock(void)
{
   stream_render_upcoming();
   sound_feed_release();
}

static float volume_gain(int volume)
{
   if (volume <= 0)
      return 0.0f;
   return (float)pow(10.0, -(VOLUME_STEPS - volume) * VOLUME_STEP_DB / 20.0);
}

// Whether the music should sound now, from the player's choices.
static bool music_wanted(void)
{
   return sound.music_on && !sound.muted && !sound.held && sound.volume > 0;
}

// Hands the choices that shape the whole mix to it.
static void mix_apply_choices(void)
{
   if (!sound.started)
      return;
   mix_lock();
   mixer_set_music(&sound.live, music_wanted());
   mixer_set_volume(&sound.live, volume_gain(sound.volume));
   mix_unlock();
}

static bool stream_open(void)
{
   sound.stream = play_audio_stream(DRIVER_FRAGMENT_FRAMES, STREAM_BITS, TRUE, SOUND_SAMPLE_RATE,
                                    VOLUME_FULL, PAN_CENTRE);
   if (!sound.stream)
      return false;
   mixer_reset(&sound.live, &sound.music);
   mixer_set_volume(&sound.live, volume_gain(sound.volume));
   sound.live.master = sound.live.master_target;
   sound.ahead = sound.live;
   sound_feed_hold();
   sound.upcoming = stream_next_half();
   for (bool &silent : sound.half_silent)
      silent = true;
   stream_render_upcoming();
   // The library starts a stream's voice at the first buffer handed back
   // through it; the game writes its halves itself.
   voice_start(sound.stream->voice);
   sound_feed_attach(stream_feed);
   sound_feed_release();
   return true;
}

void sound_start(void)
{
   if (sound.started)
      return;
   // The player's choices hold, and show in Options, with a device or not.
   sound.music_on = config_get_int(CONFIG_MUSIC, 1) != 0;
   int volume = config_get_int(CONFIG_VOLUME, VOLUME_STEPS);
   sound.volume = volume < 0 || volume > VOLUME_STEPS ? VOLUME_STEPS : volume;
   snd_lib_error_set_handler(alsa_quiet);
   reserve_voices(1, 0);
   // The game's own mix is the only voice and never clips: the library
   // passes it on at full level rather than halve it for other voices.
   set_volume_per_voice(0);
   driver_configure();
   if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) != 0) {
      fputs(NO_SOUND_LINE, stderr);
      return;
   }
   music_make(&sound.music);
   if (digi_card == DIGI_NONE || !sound_bank_create(&sound.bank) || !stream_open()) {
      sound_bank_destroy(&sound.bank);
      remove_sound();
      fputs(NO_SOUND_LINE, stderr);
      return;
   }
   sound.started = true;
   mix_apply_choices();
}

void sound_stop(void)
{
   if (!sound.started)
      return;
   sound.fanfare_waiting = false;
   mix_lock();
   mixer_set_music(&sound.live, false);
   mixer_fade(&sound.live, (unsigned long)FINISH_MS * SOUND_SAMPLE_RATE / MS_PER_SECOND);
   unsigned long left = mixer_frames_left(&sound.live);
   mix_unlock();
   rest((int)(left * MS_PER_SECOND / SOUND_SAMPLE_RATE) + DEVICE_HOLDS_MS);
   sound.started = false;
   sound_feed_detach();
   stop_audio_stream(sound.stream);
   sound.stream = NULL;
   remove_sound();
   sound_bank_destroy(&sound.bank);
}

void sound_silence(void)
{
   sound.fanfare_waiting = false;
   sound.held = true;
   if (!sound.started)
      return;
   mix_lock();
   mixer_fade(&sound.live, 0);
   mixer_set_music(&sound.live, false);
   mix_unlock();
}

// The game goes on after a pause: the music with it.
static void sound_release_hold(void)
{
   if (!sound.held)
      return;
   sound.held = false;
   mix_apply_choices();
}

void sound_set_muted(bool muted)
{
   sound.muted = muted;
   if (sound.muted) {
      bool held = sound.held;
      sound_silence();
      sound.held = held;
   }
   mix_apply_choices();
}

void sound_toggle_mute(void)
{
   sound_set_muted(!sound.muted);
}

bool sound_muted(void)
{
   return sound.muted;
}

void sound_set_music(bool on)
{
   sound.music_on = on;
   mix_apply_choices();
}

bool sound_music(void)
{
   return sound.music_on;
}

void sound_set_volume(int volume)
{
   sound.volume = volume < 0 ? 0 : volume > VOLUME_STEPS ? VOLUME_STEPS : volume;
   mix_apply_choices();
}

int sound_volume(void)
{
   return sound.volume;
}

int sound_volume_after_press(int volume, bool *rising)
{
   if (*rising && volume >= VOLUME_STEPS)
      *rising = false;
   else if (!*rising && volume <= 0)
      *rising = true;
   int next = volume + (*rising ? 1 : -1);
   return next < 0 ? 0 : next > VOLUME_STEPS ? VOLUME_STEPS : next;
}

// Starts the sample at `volume` (of 255), or quieter when the voices
// already sounding leave less room.
static void sound_play(const SAMPLE *sample, int pan, int volume, bool hushes_music)
{
   if (!sound.started || sound.muted || sound.volume == 0)
      return;
   // Measured before the background thread is held off: it waits for as
   // short a time as can be.
   float peak = sound_sample_peak(sample);
   mix_lock();
   volume = headroom_volume(peak, pan, volume, mixer_load(&sound.live));
   if (volume > 0)
      mixer_start_peaked(&sound.live, sample, peak, volume / (float)VOLUME_FULL, pan, hushes_music);
   mix_unlock();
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
   sound_release_hold();
   WorldEvents *events = &world->events;
   if (events->picked)
      sound_play(sound.bank.blip, PAN_CENTRE, VOLUME_FULL, false);
   int volume = sound_chime_volume(events->meal_count);
   for (int i = 0; i < events->meal_count; i++) {
      const Meal *meal = &events->meals[i];
      const SAMPLE *chime = sound_bank_chime(&sound.bank, meal->kind);
      if (!chime)
         continue;
      sound_play(chime, sound_pan(world, &meal->pos), volume, false);
   }
   if (events->bitten) {
      sound_play(sound.bank.buzz, PAN_CENTRE, VOLUME_FULL, false);
      sound.buzz_ends = Clock::now() + BUZZ_LENGTH;
   }
   world_events_clear(events);
}

void sound_menu_choice(void)
{
   sound_play(sound.bank.tick, PAN_CENTRE, VOLUME_FULL, false);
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
   if (!sound.started)
      return;
   // The last game's sounds end here; the tick of Play is let finish.
   mix_lock();
   mixer_fade(&sound.live, (unsigned long)FINISH_MS * SOUND_SAMPLE_RATE / MS_PER_SECOND);
   mix_unlock();
}

void sound_update(void)
{
   sound_release_hold();
   if (!sound.fanfare_waiting || Clock::now() < sound.fanfare_due)
      return;
   sound.fanfare_waiting = false;
   sound_play(sound.bank.fanfare, PAN_CENTRE, VOLUME_FULL, true);
}
