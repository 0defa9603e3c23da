// Music: the loop's score (slow chords in A minor under sparse bells), its soft waveform, and the sum of its notes at any frame.
#include "sound/music.h"

#include <math.h>

#include "sound/bank.h"
#include "sound/headroom.h"

// Eight chords of eight seconds: a minute and four seconds before the
// loop comes round, slow enough to sit under the game without asking for
// attention.
enum { CHORDS = 8, CHORD_SECONDS = 8, CHORD_NOTES = 3, BELLS_PER_CHORD = 4 };

// Semitones above A2 (110 Hz): the bass, then the three notes of the pad.
struct Chord {
   int bass;
   int pad[CHORD_NOTES];
};

// Am, F, C, G, Em, Dm, Fmaj7, Esus4: no leading note, nothing that
// resolves hard, no chord twice in the loop; a grey, open sound.
static const Chord CHORD_TABLE[CHORDS] = {
   /* bass  pad           */
   {  0,    { 12, 15, 19 } },
   {  -4,   { 12, 15, 20 } },
   {  3,    { 15, 19, 22 } },
   {  -2,   { 14, 17, 22 } },
   {  -5,   { 14, 19, 22 } },
   {  5,    { 17, 20, 24 } },
   {  -4,   { 15, 19, 24 } },
   {  -5,   { 12, 14, 19 } },
};

// A minor pentatonic, two octaves up from the bass's A: the bells' notes.
static const int BELL_STEPS[] = { 24, 27, 29, 31, 34, 36, 39 };
enum { BELL_STEP_COUNT = (int)(sizeof BELL_STEPS / sizeof BELL_STEPS[0]) };

static const double BASE_HZ = 110.0;
enum { SEMITONES_PER_OCTAVE = 12 };

// Pads swell in over two seconds and linger into the next chord; bells
// strike and ring out over three.
static const double PAD_SECONDS = 9.5, PAD_ATTACK_SECONDS = 2.0, PAD_RELEASE_SECONDS = 3.0;
static const double BELL_SECONDS = 3.0, BELL_ATTACK_SECONDS = 0.01;

// The levels of the voices, as fractions of full scale, set so that the
// whole loop measures about -23 LUFS: well under the effects.
static const float PAD_LEVEL = 0.052f, BASS_LEVEL = 0.064f, BELL_LEVEL = 0.058f;
// The pad's notes spread a little across the stereo field.
static const int PAD_PANS[CHORD_NOTES] = { 96, 128, 160 };
enum { BELL_PAN_LOW = 64, BELL_PAN_SPREAD = 128 };

// The waveform: a sine with a little of its octave and twelfth, soft.
static const double TABLE_OCTAVE = 0.25, TABLE_TWELFTH = 0.08;

// A small generator of the loop's own, so that the bells fall the same
// way every run and rand() is left alone.
static unsigned music_next(unsigned *state)
{
   *state = *state * 1103515245u + 12345u;
   return (*state >> 16) & 0x7fff;
}

static unsigned long seconds_to_frames(double seconds)
{
   return (unsigned long)(seconds * SOUND_SAMPLE_RATE);
}

static double semitones_hz(int semitones)
{
   return BASE_HZ * pow(2.0, semitones / (double)SEMITONES_PER_OCTAVE);
}

static void music_note_add(Music *music, unsigned long start, double seconds, int semitones,
                           float level, int pan, double attack_seconds, double release_seconds)
{
   if (music->note_count >= MUSIC_NOTES_MAX)
      return;
   MusicNote *note = &music->notes[music->note_count++];
   note->start = start;
   note->length = seconds_to_frames(seconds);
   note->step = semitones_hz(semitones) * MUSIC_TABLE_SIZE / SOUND_SAMPLE_RATE;
   float left, right;
   headroom_pan_gains(pan, &left, &right);
   note->left = level * left;
   note->right = level * right;
   note->attack = seconds_to_frames(attack_seconds);
   note->release = seconds_to_frames(release_seconds);
   if (note->length > music->longest)
      music->longest = note->length;
}

static void music_table_make(Music *music)
{
   for (int i = 0; i <= MUSIC_TABLE_SIZE; i++) {
      double phase = 2.0 * M_PI * i / MUSIC_TABLE_SIZE;
      music->table[i] = (float)(sin(phase) + TABLE_OCTAVE * sin(2.0 * phase) +
                                TABLE_TWELFTH * sin(3.0 * phase));
   }
}

void music_make(Music *music)
{
   music->note_count = 0;
   music->longest = 0;
   music->length = seconds_to_frames(CHORDS * CHORD_SECONDS);
   music_table_make(music);
   unsigned state = 1;
   unsigned long chord_frames = seconds_to_frames(CHORD_SECONDS);
   for (int c = 0; c < CHORDS; c++) {
      const Chord *chord = &CHORD_TABLE[c];
      unsigned long start = c * chord_frames;
      music_note_add(music, start, PAD_SECONDS, chord->bass, BASS_LEVEL, HEADROOM_PAN_CENTRE,
                     PAD_ATTACK_SECONDS, PAD_RELEASE_SECONDS);
      for (int n = 0; n < CHORD_NOTES; n++)
         music_note_add(music, start, PAD_SECONDS, chord->pad[n], PAD_LEVEL, PAD_PANS[n],
                        PAD_ATTACK_SECONDS, PAD_RELEASE_SECONDS);
      // The bells on the half seconds of the chord's second half, each
      // two beats apart at least: sparse, never a tune that insists.
      for (int b = 0; b < BELLS_PER_CHORD; b++) {
         unsigned long at = start + chord_frames / 8 + b * chord_frames / 5 +
                            music_next(&state) % (chord_frames / 16);
         int step = BELL_STEPS[music_next(&state) % BELL_STEP_COUNT];
         int pan = BELL_PAN_LOW + (int)(music_next(&state) % BELL_PAN_SPREAD);
         music_note_add(music, at, BELL_SECONDS, step, BELL_LEVEL, pan, BELL_ATTACK_SECONDS,
                        BELL_SECONDS - BELL_ATTACK_SECONDS);
      }
   }
}

// Adds the note's frames from `offset` (frames into the note) on.
static void note_add(const Music *music, const MusicNote *note, unsigned long offset,
                     float *left, float *right, int frames)
{
   double phase = fmod(offset * note->step, (double)MUSIC_TABLE_SIZE);
   for (int i = 0; i < frames; i++, offset++) {
      float level = 1.0f;
      if (offset < note->attack)
         level = offset / (float)note->attack;
      unsigned long left_frames = note->length - offset;
      if (left_frames < note->release)
         level *= left_frames / (float)note->release;
      int index = (int)phase;
      float frac = (float)(phase - index);
      float value = music->table[index] + frac * (music->table[index + 1] - music->table[index]);
      left[i] += value * level * note->left;
      right[i] += value * level * note->right;
      phase += note->step;
      if (phase >= MUSIC_TABLE_SIZE)
         phase -= MUSIC_TABLE_SIZE;
   }
}

// Adds the part of a note that falls in [from, from + frames) of the
// loop, for the note played at `start` (which may lie before the loop's
// beginning, for a note that runs on past its end).
static void note_add_span(const Music *music, const MusicNote *note, long start, long from,
                          float *left, float *right, int frames)
{
   long end = start + (long)note->length;
   long a = from > start ? from : start;
   long b = from + frames < end ? from + frames : end;
   if (a >= b)
      return;
   note_add(music, note, (unsigned long)(a - start), left + (a - from), right + (a - from),
            (int)(b - a));
}

void music_add(const Music *music, unsigned long pos, float *left, float *right, int frames)
{
   while (frames > 0) {
      long from = (long)(pos % music->length);
      int piece = frames;
      if (from + piece > (long)music->length)
         piece = (int)(music->length - from);
      for (int n = 0; n < music->note_count; n++) {
         const MusicNote *note = &music->notes[n];
         note_add_span(music, note, (long)note->start, from, left, right, piece);
         note_add_span(music, note, (long)note->start - (long)music->length, from, left, right,
                       piece);
      }
      pos += piece;
      left += piece;
      right += piece;
      frames -= piece;
   }
}
