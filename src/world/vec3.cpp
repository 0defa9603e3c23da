// Lengths of Vec3s, rounded the way every distance test of the game expects.
#include "world/vec3.h"

#include <cmath>

float vec3_length(const Vec3 *v)
{
   double x = v->x, y = v->y, z = v->z;
   return (float)std::sqrt(x * x + y * y + z * z);
}

float vec3_distance(const Vec3 *a, const Vec3 *b)
{
   // The differences are single precision, as every stored component is.
   Vec3 d = { a->x - b->x, a->y - b->y, a->z - b->z };
   return vec3_length(&d);
}
