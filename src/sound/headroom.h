// Headroom: the equal-power pan law, and how loud a new voice may start beside the voices still sounding.
#ifndef DUNECOIL_HEADROOM_H
#define DUNECOIL_HEADROOM_H

enum { HEADROOM_VOLUME_FULL = 255, HEADROOM_PAN_CENTRE = 128, HEADROOM_PAN_RIGHT = 255 };

// What a voice takes of each channel at its loudest, as a fraction of
// full scale.
struct ChannelLoad {
   float left, right;
};

// The gains of the game's pan law, pan 0 (left) to 255 (right): the
// power of the two sides adds up to one wherever the voice is, so a
// centred voice sounds at -3 dB on each side and as loud as one at the
// edge. Exactly 1 and 0 at the edges.
void headroom_pan_gains(int pan, float *left, float *right);

// The share of each channel the mixer gives a voice: volume / 255 times
// the pan law's gains. volume 0..255, pan 0..255.
ChannelLoad headroom_load(float peak, int volume, int pan);

// The volume, at most `wanted`, at which a voice whose loudest sample is
// `peak` (of full scale) and panned to `pan` fits beside `used`, what the
// sounding voices take: the sum stays within full scale on both sides. 0
// when nothing is left.
int headroom_volume(float peak, int pan, int wanted, ChannelLoad used);

#endif
