// Sound bank: every effect of the game, computed sample by sample when the game starts.
#ifndef DUNECOIL_BANK_H
#define DUNECOIL_BANK_H

#include <allegro.h>

#include "snake/molecule.h"

// Samples per second of every effect: the rate the mixer is asked to run
// at, so that it plays them as made, without resampling.
enum { SOUND_SAMPLE_RATE = 44100 };

// The mixer's centre line: 16-bit samples are unsigned around it.
enum { SOUND_CENTRE = 0x8000 };

// Loudest sample of any effect, as a fraction of full scale (-1 dBFS):
// even panned to one side, an effect alone never reaches the limiter.
const float SOUND_PEAK_MAX = 0.891f;

// One sample per kind of moment. A chime per gas kind, the rest single.
struct SoundBank {
   SAMPLE *blip;                  // a face picked by a click
   SAMPLE *tick;                  // a menu button chosen
   SAMPLE *buzz;                  // the snake bites itself
   SAMPLE *fanfare;               // a game ends with a new top score
   SAMPLE *chimes[GAS_KINDS];     // a molecule eaten, by its kind
};

// Makes every sample (16-bit mono, unsigned, at SOUND_SAMPLE_RATE). Needs
// no sound device, only allegro_init. Returns false, with nothing left
// allocated, when memory runs out.
bool sound_bank_create(SoundBank *bank);

// Releases the samples (null ones too) and clears the pointers. Stops any
// voice still playing one of them.
void sound_bank_destroy(SoundBank *bank);

// The chime of a gas kind; null for a kind the bank has no chime for,
// which then sounds nothing rather than something read past the table.
const SAMPLE *sound_bank_chime(const SoundBank *bank, int kind);

// The loudest sample of an effect, as a fraction of full scale.
float sound_sample_peak(const SAMPLE *sample);

// The note of a kind's chime in Hz, after its rising start: one step up a
// major pentatonic scale per kind.
float sound_chime_hz(int kind);

#endif
