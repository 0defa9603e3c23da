// Loudness: how loud an effect sounds as the mixer plays it, measured as players' meters do (BS.1770), to set its level.
#ifndef DUNECOIL_LOUDNESS_H
#define DUNECOIL_LOUDNESS_H

// The loudest 400 ms of a mono signal (values of full scale at
// SOUND_SAMPLE_RATE) played centred under the equal-power pan law, in
// LUFS, silence before and after it: the K-weighted power of both sides
// together, which is that of the signal itself. -HUGE_VAL for silence.
// `count` at most SOUND_SAMPLE_RATE. Allocates nothing.
double loudness_loudest(const float *x, int count);

#endif
