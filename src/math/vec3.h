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

// For loops that test many distances against one threshold: the least sum
// of squares whose length, rounded as vec3_length rounds it, reaches
// threshold (> 0). Computed once per threshold, it lets vec3_closer_than
// skip the square root and still decide exactly as
// vec3_distance(a, b) < threshold does.
double vec3_squared_bound(float threshold);

// vec3_distance(a, b) < threshold, for bound = vec3_squared_bound(threshold).
inline bool vec3_closer_than(const Vec3 *a, const Vec3 *b, double bound)
{
   double x = a->x - b->x, y = a->y - b->y, z = a->z - b->z;
   return x * x + y * y + z * z < bound;
}

#endif
