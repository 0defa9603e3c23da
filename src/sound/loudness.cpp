// Loudness: the K-weighting filter of BS.1770, and the loudest 400 ms window of a signal after it.
#include "sound/loudness.h"

#include <math.h>

#include "sound/bank.h"

// The meter's window, and the step by which it slides (10 ms).
enum { WINDOW_FRAMES = SOUND_SAMPLE_RATE * 4 / 10, STEP_FRAMES = SOUND_SAMPLE_RATE / 100 };
enum { LONGEST = SOUND_SAMPLE_RATE + WINDOW_FRAMES };

// The standard's offset, so that a 997 Hz sine at full scale on one
// channel reads -3.01 LUFS.
static const double LUFS_OFFSET = -0.691;

// One second-order section: y = (b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2).
struct Biquad {
   double b0, b1, b2, a1, a2;
   double x1, x2, y1, y2;
};

static double biquad_step(Biquad *f, double x)
{
   double y = f->b0 * x + f->b1 * f->x1 + f->b2 * f->x2 - f->a1 * f->y1 - f->a2 * f->y2;
   f->x2 = f->x1;
   f->x1 = x;
   f->y2 = f->y1;
   f->y1 = y;
   return y;
}

// The two stages of K-weighting at the game's rate, from the standard's
// analogue prototypes: a shelf that lifts the highs by 4 dB (the head's
// own effect), then a high-pass under 40 Hz.
static void k_weighting(Biquad *shelf, Biquad *highpass)
{
   const double rate = SOUND_SAMPLE_RATE;
   double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
   double k = tan(M_PI * f0 / rate);
   double vh = pow(10.0, gain_db / 20.0);
   double vb = pow(vh, 0.4996667741545416);
   double a0 = 1.0 + k / q + k * k;
   *shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
              2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, 0, 0, 0, 0 };
   f0 = 38.13547087602444;
   q = 0.5003270373238773;
   k = tan(M_PI * f0 / rate);
   a0 = 1.0 + k / q + k * k;
   *highpass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0, 0, 0, 0, 0 };
}

// The running sum of the weighted signal's squares, over the signal and
// a window of silence after it, where the filters still ring.
static double sums[LONGEST + 1];

double loudness_loudest(const float *x, int count)
{
   if (count > SOUND_SAMPLE_RATE)
      count = SOUND_SAMPLE_RATE;
   Biquad shelf, highpass;
   k_weighting(&shelf, &highpass);
   int total = count + WINDOW_FRAMES;
   sums[0] = 0.0;
   for (int i = 0; i < total; i++) {
      double y = biquad_step(&highpass, biquad_step(&shelf, i < count ? x[i] : 0.0));
      sums[i + 1] = sums[i] + y * y;
   }
   double loudest = 0.0;
   for (int end = STEP_FRAMES; end <= total; end += STEP_FRAMES) {
      int begin = end > WINDOW_FRAMES ? end - WINDOW_FRAMES : 0;
      double power = (sums[end] - sums[begin]) / WINDOW_FRAMES;
      loudest = power > loudest ? power : loudest;
   }
   return loudest > 0.0 ? LUFS_OFFSET + 10.0 * log10(loudest) : -HUGE_VAL;
}
