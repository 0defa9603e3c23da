// Headroom: how loud a new voice may start so that it and the voices still sounding never clip.
#ifndef DUNECOIL_HEADROOM_H
#define DUNECOIL_HEADROOM_H

enum { HEADROOM_VOLUME_FULL = 255, HEADROOM_PAN_RIGHT = 255 };

// What a voice takes of each channel at its loudest, as a fraction of
// full scale.
struct ChannelLoad {
   float left, right;
};

// The share of each channel the library's mixer gives a voice: volume /
// 255 times (255 - pan) / 255 on the left and pan / 255 on the right, so
// a centred voice sounds at half on each side. volume 0..255, pan 0..255.
ChannelLoad headroom_load(float peak, int volume, int pan);

// The volume, at most `wanted`, at which a voice whose loudest sample is
// `peak` (of full scale) and panned to `pan` fits beside `used`, what the
// sounding voices take: the sum stays within full scale on both sides. 0
// when nothing is left.
int headroom_volume(float peak, int pan, int wanted, ChannelLoad used);

#endif
