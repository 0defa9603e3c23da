// Additive blending: the glow of the radioactive snake.
#ifndef DUNECOIL_BLEND_H
#define DUNECOIL_BLEND_H

#include <allegro.h>

// Allegro blenders that add x (the colour drawn) and y (the colour in the
// bitmap) channel by channel, saturating at full intensity. They ignore
// the blender alpha n. additive_blender24 serves 24 and 32 bits; its
// result's alpha byte is 0.
unsigned long additive_blender15(unsigned long x, unsigned long y, unsigned long n);
unsigned long additive_blender16(unsigned long x, unsigned long y, unsigned long n);
unsigned long additive_blender24(unsigned long x, unsigned long y, unsigned long n);

// Installs the three as Allegro's current blender (set_blender_mode); the
// colour and alpha only go into Allegro's blender state.
void set_additive_blender(int r, int g, int b, int a);

#endif
