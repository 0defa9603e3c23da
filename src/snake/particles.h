// Particles: the fading markers thrown out where the player clicks.
#ifndef DUNECOIL_PARTICLES_H
#define DUNECOIL_PARTICLES_H

#include <allegro.h>

#include "math/vec3.h"

enum { PARTICLE_SLOTS = 10 };

struct Particle {
   Vec3 pos;      // planet units
   Vec3 vel;      // added to pos every logic step
   float size;    // disc radius in pixels at camera depth 1
   int colour;    // makecol value for the screen's depth
   int life;      // alive while > 0; drawn with alpha life >> 2
   int decay;     // life lost per logic step
};

// A fixed set of slots; a slot is free while its life is 0 or less.
struct ParticleSet {
   Particle slots[PARTICLE_SLOTS];
   ParticleSet();
};

// Zeroes every field of every slot: all slots free.
void particles_clear(ParticleSet *set);

// Starts up to n particles in free slots, in slot order (n <= 0 fills
// every free slot). Each started particle draws three rand() values for
// the x, y and z parts of its random velocity, uniform in
// [spread_min, spread_max] around base_vel. Live particles are never
// replaced.
void particles_emit(ParticleSet *set, float size, int n, const Vec3 *pos,
                    const Vec3 *base_vel, float spread_min, float spread_max,
                    int colour, int life, int decay);

// One logic step for every live particle: move, bounce off the unit
// sphere, pull towards the centre, age.
void particles_update(ParticleSet *set);

// Draws the live particles as translucent discs into bmp, through the
// frame's camera matrix and the projection viewport the frame has set.
// Leaves the drawing mode solid.
void particles_draw(ParticleSet *set, BITMAP *bmp, const MATRIX_f *camera);

#endif
