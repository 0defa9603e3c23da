// Mixer: the game's own sum of the effects' voices and the music into stereo frames, with sample-exact fades and a limiter.
#ifndef DUNECOIL_MIXER_H
#define DUNECOIL_MIXER_H

#include <allegro.h>

#include "sound/headroom.h"

struct Music;

// Voices at once: a burst of chimes over a buzz and a fanfare.
enum { MIX_VOICES = 8 };

// Every stop falls to silence over this many frames (10 ms), along half
// a cosine, one step per frame: a cut with no click.
enum { MIX_FADE_FRAMES = 441 };

// The sum never goes past this level of full scale (-1 dBFS): the
// limiter turns louder moments down rather than clip them.
const float MIX_LIMIT = 0.891f;

// While an effect sounds, the music plays at this share of its level
// (-6 dB), so that the effect stands out.
const float MIX_MUSIC_DUCK = 0.5f;

// One effect sounding: its sample, where it is, its gain on each side.
struct MixVoice {
   const SAMPLE *sample;   // 16-bit mono, unsigned; null for a free voice
   unsigned long pos;      // the next frame of the sample
   float left, right;      // gains, 0 to 1
   float peak;             // the sample's loudest, of full scale
   int fade;               // frames left of its fall to silence; 0: none
   bool hushes_music;      // the music is silent under it
};

// Everything that shapes the next frame. A plain value: copying it keeps
// a moment of the mix, to render again from there.
struct Mixer {
   MixVoice voices[MIX_VOICES];
   const Music *music;     // null: none
   unsigned long music_pos;
   bool music_wanted;      // the music should sound (on, not muted, not held)
   float music_gain;       // now, 0 to 1: ramps to what is wanted
   float master, master_target;   // the player's volume, ramped
   float limit_gain;       // the limiter's, 1 when it rests
};

// An empty mix at full volume, `music` (may be null) wanted silent.
void mixer_reset(Mixer *mixer, const Music *music);

// Starts the sample from its first frame at `volume` (0 to 1) panned by
// `pan` (0 left to 255 right) under the equal-power law. False when every
// voice is busy. mixer_start_peaked takes the sample's loudest (of full
// scale, as sound_sample_peak gives it) from a caller that knows it.
bool mixer_start(Mixer *mixer, const SAMPLE *sample, float volume, int pan, bool hushes_music);
bool mixer_start_peaked(Mixer *mixer, const SAMPLE *sample, float peak, float volume, int pan,
                        bool hushes_music);

// Every voice longer to go than `keep_frames` falls to silence over
// MIX_FADE_FRAMES; the rest play out. 0 fades them all.
void mixer_fade(Mixer *mixer, unsigned long keep_frames);

// Frames until the last voice has ended.
unsigned long mixer_frames_left(const Mixer *mixer);

// What the sounding voices take of each channel at the loudest of what
// they have still to play, for the headroom of the next. Reads at most
// each voice's remaining frames; allocates nothing.
ChannelLoad mixer_load(const Mixer *mixer);

void mixer_set_music(Mixer *mixer, bool wanted);

// The player's volume, 0 to 1, reached by a ramp.
void mixer_set_volume(Mixer *mixer, float gain);

// Nothing would be heard and nothing is changing: rendering would give
// only silence.
bool mixer_silent(const Mixer *mixer);

// Renders `frames` stereo frames, unsigned 16-bit around 0x8000, left
// first, and moves every voice and the music on. Allocates nothing.
void mixer_render(Mixer *mixer, unsigned short *out, int frames);

#endif
