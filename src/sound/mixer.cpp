// Mixer: voices and music summed frame by frame, every gain moved one small step per frame, the sum held under the limit.
#include "sound/mixer.h"

#include <math.h>
#include <stdlib.h>

#include "sound/bank.h"
#include "sound/music.h"

// The mix is built in pieces of this many frames on the stack.
enum { MIX_PIECE_FRAMES = 256 };

// How fast the music's gain moves, per frame: down to silence over the
// fade of a stop, into its duck over 30 ms, back up over half a second.
static const float MUSIC_STOP_STEP = 1.0f / MIX_FADE_FRAMES;
static const float MUSIC_DUCK_STEP = (1.0f - MIX_MUSIC_DUCK) / (0.030f * SOUND_SAMPLE_RATE);
static const float MUSIC_RISE_STEP = 1.0f / (0.5f * SOUND_SAMPLE_RATE);
// The player's volume moves as a stop does: a change is never a step.
static const float MASTER_STEP = 1.0f / MIX_FADE_FRAMES;
// After a loud moment the limiter lets go over a tenth of a second.
static const float LIMIT_RELEASE_STEP = 1.0f / (0.1f * SOUND_SAMPLE_RATE);

static const float FULL_SCALE = 32767.0f;

void mixer_reset(Mixer *mixer, const Music *music)
{
   for (MixVoice &v : mixer->voices)
      v.sample = NULL;
   mixer->music = music;
   mixer->music_pos = 0;
   mixer->music_wanted = false;
   mixer->music_gain = 0.0f;
   mixer->master = 1.0f;
   mixer->master_target = 1.0f;
   mixer->limit_gain = 1.0f;
}

bool mixer_start(Mixer *mixer, const SAMPLE *sample, float volume, int pan, bool hushes_music)
{
   return mixer_start_peaked(mixer, sample, sound_sample_peak(sample), volume, pan, hushes_music);
}

bool mixer_start_peaked(Mixer *mixer, const SAMPLE *sample, float peak, float volume, int pan,
                        bool hushes_music)
{
   for (MixVoice &v : mixer->voices) {
      if (v.sample)
         continue;
      float left, right;
      headroom_pan_gains(pan, &left, &right);
      v.sample = sample;
      v.pos = 0;
      v.left = left * volume;
      v.right = right * volume;
      v.peak = peak;
      v.fade = 0;
      v.hushes_music = hushes_music;
      return true;
   }
   return false;
}

void mixer_fade(Mixer *mixer, unsigned long keep_frames)
{
   for (MixVoice &v : mixer->voices) {
      if (!v.sample || v.fade > 0)
         continue;
      if (keep_frames > 0 && v.sample->len - v.pos <= keep_frames)
         continue;
      v.fade = MIX_FADE_FRAMES;
   }
}

unsigned long mixer_frames_left(const Mixer *mixer)
{
   unsigned long most = 0;
   for (const MixVoice &v : mixer->voices) {
      if (!v.sample)
         continue;
      unsigned long left = v.fade > 0 ? (unsigned long)v.fade : v.sample->len - v.pos;
      most = left > most ? left : most;
   }
   return most;
}

// The loudest of the frames a voice has still to play, never more than
// its peak. A voice in its quiet release, or one whose last frame is
// played but which is let go only at the next render, must not crowd the
// voice started beside it: a bite just after a click would buzz 4.7 dB
// low for a blip no longer heard. The scan stops at the peak, which most
// effects reach in their first milliseconds.
static float voice_peak_to_come(const MixVoice *v)
{
   const unsigned short *data = (const unsigned short *)v->sample->data;
   int whole = (int)ceilf(v->peak * SOUND_CENTRE), loudest = 0;
   for (unsigned long i = v->pos; i < v->sample->len && loudest < whole; i++) {
      int distance = abs((int)data[i] - SOUND_CENTRE);
      loudest = distance > loudest ? distance : loudest;
   }
   return loudest >= whole ? v->peak : loudest / (float)SOUND_CENTRE;
}

ChannelLoad mixer_load(const Mixer *mixer)
{
   ChannelLoad used = { 0.0f, 0.0f };
   for (const MixVoice &v : mixer->voices) {
      if (!v.sample || v.fade > 0)
         continue;
      float peak = voice_peak_to_come(&v);
      used.left += peak * v.left;
      used.right += peak * v.right;
   }
   return used;
}

void mixer_set_music(Mixer *mixer, bool wanted)
{
   mixer->music_wanted = wanted && mixer->music;
}

void mixer_set_volume(Mixer *mixer, float gain)
{
   mixer->master_target = gain < 0.0f ? 0.0f : gain > 1.0f ? 1.0f : gain;
}

static bool voices_idle(const Mixer *mixer)
{
   for (const MixVoice &v : mixer->voices)
      if (v.sample)
         return false;
   return true;
}

bool mixer_silent(const Mixer *mixer)
{
   return voices_idle(mixer) && !mixer->music_wanted && mixer->music_gain == 0.0f &&
          mixer->limit_gain == 1.0f && mixer->master == mixer->master_target;
}

// The gain with `left` frames of a fade to go: half a cosine from 1 to 0,
// whose slope is nil at both ends, so that the fade itself adds nothing
// high to the sound.
static float fade_gain(int left)
{
   return 0.5f - 0.5f * cosf((float)M_PI * left / MIX_FADE_FRAMES);
}

// Adds a voice into the piece; it is freed at its end or at the end of
// its fade.
static void voice_add(MixVoice *v, float *left, float *right, int frames)
{
   const unsigned short *data = (const unsigned short *)v->sample->data;
   for (int i = 0; i < frames; i++) {
      if (v->pos >= v->sample->len) {
         v->sample = NULL;
         return;
      }
      float x = ((int)data[v->pos++] - SOUND_CENTRE) * (1.0f / SOUND_CENTRE);
      if (v->fade > 0) {
         x *= fade_gain(v->fade);
         if (--v->fade == 0) {
            v->sample = NULL;
            return;
         }
      }
      left[i] += x * v->left;
      right[i] += x * v->right;
   }
}

// What the music's gain heads for: silence when unwanted or under an
// effect that hushes it, its duck under any other effect.
static float music_target(const Mixer *mixer)
{
   if (!mixer->music_wanted)
      return 0.0f;
   float target = 1.0f;
   for (const MixVoice &v : mixer->voices) {
      if (!v.sample || v.fade > 0)
         continue;
      if (v.hushes_music)
         return 0.0f;
      target = MIX_MUSIC_DUCK;
   }
   return target;
}

static float step_towards(float now, float target, float down, float up)
{
   if (now > target)
      return now - down > target ? now - down : target;
   return now + up < target ? now + up : target;
}

// Adds the music, its gain moving a step per frame. A silent music
// stands still: paused, it goes on where it stopped.
static void music_mix(Mixer *mixer, float *left, float *right, int frames)
{
   float target = music_target(mixer);
   if (!mixer->music || (mixer->music_gain == 0.0f && target == 0.0f))
      return;
   float tune_left[MIX_PIECE_FRAMES] = {}, tune_right[MIX_PIECE_FRAMES] = {};
   music_add(mixer->music, mixer->music_pos, tune_left, tune_right, frames);
   mixer->music_pos = (mixer->music_pos + frames) % mixer->music->length;
   float down = target == 0.0f ? MUSIC_STOP_STEP : MUSIC_DUCK_STEP;
   for (int i = 0; i < frames; i++) {
      mixer->music_gain = step_towards(mixer->music_gain, target, down, MUSIC_RISE_STEP);
      left[i] += tune_left[i] * mixer->music_gain;
      right[i] += tune_right[i] * mixer->music_gain;
   }
}

// The player's volume, then the limiter, then the stream's unsigned form.
static void piece_store(Mixer *mixer, const float *left, const float *right,
                        unsigned short *out, int frames)
{
   for (int i = 0; i < frames; i++) {
      mixer->master = step_towards(mixer->master, mixer->master_target, MASTER_STEP, MASTER_STEP);
      float l = left[i] * mixer->master, r = right[i] * mixer->master;
      float peak = fabsf(l) > fabsf(r) ? fabsf(l) : fabsf(r);
      float gain = mixer->limit_gain + LIMIT_RELEASE_STEP;
      gain = gain > 1.0f ? 1.0f : gain;
      if (peak * gain > MIX_LIMIT)
         gain = MIX_LIMIT / peak;
      mixer->limit_gain = gain;
      out[2 * i] = (unsigned short)(SOUND_CENTRE + lrintf(l * gain * FULL_SCALE));
      out[2 * i + 1] = (unsigned short)(SOUND_CENTRE + lrintf(r * gain * FULL_SCALE));
   }
}

void mixer_render(Mixer *mixer, unsigned short *out, int frames)
{
   while (frames > 0) {
      int piece = frames < MIX_PIECE_FRAMES ? frames : MIX_PIECE_FRAMES;
      float left[MIX_PIECE_FRAMES] = {}, right[MIX_PIECE_FRAMES] = {};
      music_mix(mixer, left, right, piece);
      for (MixVoice &v : mixer->voices)
         if (v.sample)
            voice_add(&v, left, right, piece);
      piece_store(mixer, left, right, out, piece);
      out += 2 * piece;
      frames -= piece;
   }
}
