// Music: a calm loop of slow chords and a few bell notes, written out at start and played by the mixer.
#ifndef DUNECOIL_MUSIC_H
#define DUNECOIL_MUSIC_H

// Notes of the whole loop: chords, their bass and the bell notes over them.
enum { MUSIC_NOTES_MAX = 160 };
// One period of the notes' waveform.
enum { MUSIC_TABLE_SIZE = 2048 };

// One note of the loop, in frames of the loop (44100 a second).
struct MusicNote {
   unsigned long start;
   unsigned long length;
   double step;          // table entries per frame: its pitch
   float left, right;    // its level on each side
   unsigned long attack, release;   // frames of its rise and of its fall
};

// The score of the loop and the waveform its notes play. Made once by
// music_make; the mixer only reads it.
struct Music {
   MusicNote notes[MUSIC_NOTES_MAX];
   int note_count;
   unsigned long length;          // frames before it repeats
   unsigned long longest;         // the longest note, in frames
   float table[MUSIC_TABLE_SIZE + 1];   // one period, and the first entry again
};

// Writes the loop's score and its waveform. Needs nothing but memory of
// its own; deterministic, and uses no rand(), whose order the game pins.
void music_make(Music *music);

// Adds `frames` frames of the loop from frame `pos` (taken modulo its
// length) into `left` and `right`. The sound at a frame depends on that
// frame alone, so the loop repeats exactly.
void music_add(const Music *music, unsigned long pos, float *left, float *right, int frames);

#endif
