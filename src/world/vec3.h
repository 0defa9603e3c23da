// Points and directions in model and camera space, and the one way the game measures a length.
#ifndef DUNECOIL_VEC3_H
#define DUNECOIL_VEC3_H

struct Vec3 {
   float x, y, z;
};

// Euclidean length: the components widened to double, squared, summed and
// square-rooted in double precision, the result rounded to single precision.
// Every distance threshold of the game is compared against this value.
float vec3_length(const Vec3 *v);

// |a - b| with the same rounding as vec3_length.
float vec3_distance(const Vec3 *a, const Vec3 *b);

#endif
