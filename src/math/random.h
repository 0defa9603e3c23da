// The random fraction shared by the molecules and the particles.
#ifndef DUNECOIL_RANDOM_H
#define DUNECOIL_RANDOM_H

#include <stdlib.h>

// rand() * RANDOM_SCALE is a uniform fraction in [0, 1]. Held in single
// precision on purpose: the products it enters are rounded as floats.
// glibc's RAND_MAX is 2^31 - 1, so the scale follows RAND_MAX rather than
// the 32767 of older C libraries.
const float RANDOM_SCALE = (float)(1.0 / RAND_MAX);

#endif
