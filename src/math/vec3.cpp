// Lengths of Vec3s, rounded the way every distance test of the game expects.
#include "math/vec3.h"

#include <stdint.h>
#include <string.h>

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

static bool reaches(uint64_t bits, float threshold)
{
   double sum;
   memcpy(&sum, &bits, sizeof sum);
   return (float)std::sqrt(sum) >= threshold;
}

double vec3_squared_bound(float threshold)
{
   // The rounded length never falls as the sum grows, and non-negative
   // doubles order like their bit patterns: bisect over the bits for the
   // first sum that reaches the threshold.
   double above = 4.0 * (double)threshold * (double)threshold;
   uint64_t low = 0, high;
   memcpy(&high, &above, sizeof high);
   while (high - low > 1) {
      uint64_t mid = low + (high - low) / 2;
      if (reaches(mid, threshold))
         high = mid;
      else
         low = mid;
   }
   double bound;
   memcpy(&bound, &high, sizeof bound);
   return bound;
}
