// Sound bank: the notes of each effect, their waveforms and envelopes, rendered into samples.
#include "sound/bank.h"

#include <math.h>
#include <stdlib.h>

#include "sound/loudness.h"

// The longest effect, in samples: half a second.
enum { SOUND_LENGTH_MAX = SOUND_SAMPLE_RATE / 2 };

enum Waveform {
   WAVE_SINE,      // pure: the soft blip and tick
   WAVE_BELL,      // a sine with its octave: bright
   WAVE_BUZZ       // a rough tone whose strongest partials lie above its note
};

// sin x + a sin 2x = sin x (1 + 2a cos x): with a below one half the sum
// crosses zero only where the sine does, so a bell note keeps its pitch
// to a zero-crossing count.
static const double BELL_OCTAVE = 0.4;
// The buzz's partials, cosines in phase, weighted by a bell curve round
// the third: most of its power lies above the fundamental, in the range a
// laptop's speaker plays (the note itself falls from 180 to 70 Hz), and
// the sum still crosses zero upwards once a period, so its pitch reads
// as the note's.
enum { BUZZ_PARTIALS = 10 };
static const double BUZZ_STRONGEST = 3.0, BUZZ_SPREAD = 3.0;

// One note inside an effect. The pitch glides exponentially from from_hz
// to to_hz during the first glide_ms, then holds. The envelope rises
// linearly for attack_ms, decays by exp(-decay * seconds), and falls
// linearly to nothing over the last release_ms, so no note clicks.
struct Note {
   int start_ms, length_ms;
   float from_hz, to_hz;
   int glide_ms;
   int attack_ms, release_ms;
   float decay;
   Waveform wave;
};

// An effect: its notes (they may overlap) and its loudness, the loudest
// 400 ms as the mixer plays it centred, in LUFS.
struct Effect {
   const Note *notes;
   int note_count;
   float lufs;
};

// Short and high, quiet: a confirmation, not an event.
static const Note BLIP_NOTES[] = {
   /* start  len  from    to      glide  attack  release  decay  wave */
   {  0,     70,  660.0f, 880.0f, 20,    4,      30,      20.0f, WAVE_SINE }
};

static const Note TICK_NOTES[] = {
   /* start  len  from     to       glide  attack  release  decay  wave */
   {  0,     30,  1200.0f, 1200.0f, 0,     2,      15,      20.0f, WAVE_SINE }
};

// Low and falling by more than an octave: the end of the snake.
static const Note BUZZ_NOTES[] = {
   /* start  len  from    to     glide  attack  release  decay  wave */
   {  0,     450, 180.0f, 70.0f, 450,   8,      120,     2.0f,  WAVE_BUZZ }
};

// G5, B5, D6: a major triad upwards.
static const Note FANFARE_NOTES[] = {
   /* start  len  from    to      glide  attack  release  decay  wave */
   {  0,     150, 784.0f, 784.0f, 0,     5,      40,      4.0f,  WAVE_BELL },
   {  140,   150, 988.0f, 988.0f, 0,     5,      40,      4.0f,  WAVE_BELL },
   {  280,   220, 1175.0f, 1175.0f, 0,   5,      120,     3.0f,  WAVE_BELL }
};

// Each effect's loudness, as a game's effects usually sit: the events
// loud, the confirmations of a click a little under them but clear over a
// desktop's own sounds. A short effect that cannot reach its loudness
// under SOUND_PEAK_MAX stops there.
static const float TICK_LUFS    = -17.0f;
static const float BLIP_LUFS    = -16.0f;
static const float BUZZ_LUFS    = -14.0f;
static const float FANFARE_LUFS = -13.0f;
static const float CHIME_LUFS   = -14.0f;

// The chime starts a fourth below its note and rises to it, then rings
// out like a struck bell.
static const float CHIME_RISE_RATIO = 0.75f;
static const int CHIME_RISE_MS = 40;
static const int CHIME_LENGTH_MS = 350;
static const int CHIME_ATTACK_MS = 3;
static const int CHIME_RELEASE_MS = 80;
static const float CHIME_DECAY = 6.0f;

// Chimes step up a major pentatonic scale from G4: any two kinds eaten
// together still sound well.
static const float CHIME_BASE_HZ = 392.0f;
static const int PENTATONIC_STEPS[] = { 0, 2, 4, 7, 9 };
enum { PENTATONIC_DEGREES = 5, SEMITONES_PER_OCTAVE = 12 };

// The mixing buffer: made once at start, never per frame.
static float mix[SOUND_LENGTH_MAX];

static int ms_to_samples(int ms)
{
   return (int)((long)ms * SOUND_SAMPLE_RATE / 1000);
}

float sound_chime_hz(int kind)
{
   int octave = kind / PENTATONIC_DEGREES;
   int semitones = octave * SEMITONES_PER_OCTAVE + PENTATONIC_STEPS[kind % PENTATONIC_DEGREES];
   return (float)(CHIME_BASE_HZ * pow(2.0, semitones / (double)SEMITONES_PER_OCTAVE));
}

static double wave_value(Waveform wave, double phase)
{
   switch (wave) {
   case WAVE_BELL:
      return sin(phase) + BELL_OCTAVE * sin(2.0 * phase);
   case WAVE_BUZZ: {
      double sum = 0.0;
      for (int n = 1; n <= BUZZ_PARTIALS; n++) {
         double from_strongest = (n - BUZZ_STRONGEST) / BUZZ_SPREAD;
         sum += exp(-from_strongest * from_strongest) * cos(n * phase);
      }
      return sum;
   }
   case WAVE_SINE:
      break;
   }
   return sin(phase);
}

static double note_envelope(const Note *note, int i, int count)
{
   int attack = ms_to_samples(note->attack_ms);
   int release = ms_to_samples(note->release_ms);
   double level = exp(-note->decay * i / (double)SOUND_SAMPLE_RATE);
   if (i < attack)
      level *= i / (double)attack;
   int left = count - 1 - i;
   if (left < release)
      level *= left / (double)release;
   return level;
}

static double note_hz(const Note *note, int i)
{
   int glide = ms_to_samples(note->glide_ms);
   if (i >= glide)
      return note->to_hz;
   return note->from_hz * pow(note->to_hz / (double)note->from_hz, i / (double)glide);
}

// Adds the note into the mix; the phase is summed so a glide stays smooth.
static void note_render(const Note *note, int length)
{
   int start = ms_to_samples(note->start_ms);
   int count = ms_to_samples(note->length_ms);
   if (start + count > length)
      count = length - start;
   double phase = 0.0;
   for (int i = 0; i < count; i++) {
      mix[start + i] += (float)(wave_value(note->wave, phase) * note_envelope(note, i, count));
      phase += 2.0 * M_PI * note_hz(note, i) / SOUND_SAMPLE_RATE;
   }
}

static int effect_length(const Effect *effect)
{
   int end_ms = 0;
   for (int n = 0; n < effect->note_count; n++) {
      const Note *note = &effect->notes[n];
      if (note->start_ms + note->length_ms > end_ms)
         end_ms = note->start_ms + note->length_ms;
   }
   int length = ms_to_samples(end_ms);
   return length > SOUND_LENGTH_MAX ? SOUND_LENGTH_MAX : length;
}

// Renders the notes, scales them to the effect's loudness (or to the
// peak bound, whichever is lower) and stores the mix around the centre
// line.
static SAMPLE *effect_make(const Effect *effect)
{
   int length = effect_length(effect);
   SAMPLE *sample = create_sample(16, FALSE, SOUND_SAMPLE_RATE, length);
   if (!sample)
      return NULL;
   for (int i = 0; i < length; i++)
      mix[i] = 0.0f;
   for (int n = 0; n < effect->note_count; n++)
      note_render(&effect->notes[n], length);

   float loudest = 0.0f;
   for (int i = 0; i < length; i++)
      loudest = fabsf(mix[i]) > loudest ? fabsf(mix[i]) : loudest;
   double gain = 0.0;
   if (loudest > 0.0f) {
      gain = pow(10.0, (effect->lufs - loudness_loudest(mix, length)) / 20.0);
      gain = gain * loudest > SOUND_PEAK_MAX ? SOUND_PEAK_MAX / loudest : gain;
   }
   double scale = gain * (SOUND_CENTRE - 1);
   unsigned short *data = (unsigned short *)sample->data;
   for (int i = 0; i < length; i++)
      data[i] = (unsigned short)(SOUND_CENTRE + lrint(mix[i] * scale));
   return sample;
}

const SAMPLE *sound_bank_chime(const SoundBank *bank, int kind)
{
   if (kind < 0 || kind >= GAS_KINDS)
      return NULL;
   return bank->chimes[kind];
}

float sound_sample_peak(const SAMPLE *sample)
{
   const unsigned short *data = (const unsigned short *)sample->data;
   int loudest = 0;
   for (unsigned long i = 0; i < sample->len; i++) {
      int distance = abs((int)data[i] - SOUND_CENTRE);
      loudest = distance > loudest ? distance : loudest;
   }
   return loudest / (float)SOUND_CENTRE;
}

static SAMPLE *chime_make(int kind)
{
   float hz = sound_chime_hz(kind);
   const Note note = {
      0, CHIME_LENGTH_MS, hz * CHIME_RISE_RATIO, hz, CHIME_RISE_MS,
      CHIME_ATTACK_MS, CHIME_RELEASE_MS, CHIME_DECAY, WAVE_BELL
   };
   const Effect chime = { &note, 1, CHIME_LUFS };
   return effect_make(&chime);
}

#define EFFECT_OF(notes, lufs)  { notes, (int)(sizeof notes / sizeof notes[0]), lufs }

bool sound_bank_create(SoundBank *bank)
{
   static const Effect BLIP    = EFFECT_OF(BLIP_NOTES, BLIP_LUFS);
   static const Effect TICK    = EFFECT_OF(TICK_NOTES, TICK_LUFS);
   static const Effect BUZZ    = EFFECT_OF(BUZZ_NOTES, BUZZ_LUFS);
   static const Effect FANFARE = EFFECT_OF(FANFARE_NOTES, FANFARE_LUFS);

   bank->blip = effect_make(&BLIP);
   bank->tick = effect_make(&TICK);
   bank->buzz = effect_make(&BUZZ);
   bank->fanfare = effect_make(&FANFARE);
   bool whole = bank->blip && bank->tick && bank->buzz && bank->fanfare;
   for (int kind = 0; kind < GAS_KINDS; kind++) {
      bank->chimes[kind] = chime_make(kind);
      whole = whole && bank->chimes[kind];
   }
   if (!whole)
      sound_bank_destroy(bank);
   return whole;
}

static void sample_release(SAMPLE **sample)
{
   if (!*sample)
      return;
   destroy_sample(*sample);
   *sample = NULL;
}

void sound_bank_destroy(SoundBank *bank)
{
   sample_release(&bank->blip);
   sample_release(&bank->tick);
   sample_release(&bank->buzz);
   sample_release(&bank->fanfare);
   for (int kind = 0; kind < GAS_KINDS; kind++)
      sample_release(&bank->chimes[kind]);
}
