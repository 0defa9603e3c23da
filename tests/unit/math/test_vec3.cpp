// Lengths and the square-root-free distance test, which must decide exactly as the rounded length.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <random>

#include <gtest/gtest.h>

#include "math/vec3.h"

static double next_up(double d) { return nextafter(d, INFINITY); }
static double next_down(double d) { return nextafter(d, 0.0); }

TEST(Vec3Length, SumsInDoubleAndRoundsOnce)
{
   // The worked step of the snake: these components give 1.0249878 with a
   // double sum, one float step less with a float sum.
   Vec3 v = { 0.0049999407f, 0.0f, 1.02498782f };
   EXPECT_EQ(vec3_length(&v), (float)sqrt((double)v.x * v.x + (double)v.z * v.z));
   Vec3 three_four = { 3.0f, 4.0f, 0.0f };
   EXPECT_EQ(vec3_length(&three_four), 5.0f);
   Vec3 a = { 1.0f, 2.0f, 3.0f }, b = { 1.0f, 2.0f, 3.5f };
   EXPECT_EQ(vec3_distance(&a, &b), 0.5f);
}

// The snake's thresholds, and a few others of other magnitudes.
static const float THRESHOLDS[] = { 0.02f, 0.04f, 0.03f, 1.0f, 1e-6f, 123.456f };

TEST(Vec3SquaredBound, IsTheFirstSumWhoseRoundedLengthReachesTheThreshold)
{
   for (float t : THRESHOLDS) {
      SCOPED_TRACE(t);
      double bound = vec3_squared_bound(t);
      EXPECT_GE((float)sqrt(bound), t);
      EXPECT_LT((float)sqrt(next_down(bound)), t);
      EXPECT_GE((float)sqrt(next_up(bound)), t);
   }
}

TEST(Vec3CloserThan, DecidesExactlyAsTheRoundedDistance)
{
   std::mt19937 random(2024);
   std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
   std::uniform_real_distribution<float> spread(0.5f, 1.5f);
   for (float t : { 0.02f, 0.04f }) {
      double bound = vec3_squared_bound(t);
      int near = 0, far = 0;
      for (int i = 0; i < 200000; i++) {
         // Points on the snake's shell, the second about t away from the
         // first, so that both answers come up often.
         Vec3 a = { unit(random), unit(random), unit(random) };
         float k = t * spread(random);
         Vec3 b = { a.x + k * unit(random), a.y + k * unit(random), a.z + k * unit(random) };
         bool want = vec3_distance(&a, &b) < t;
         ASSERT_EQ(vec3_closer_than(&a, &b, bound), want) << i;
         (want ? near : far)++;
      }
      EXPECT_GT(near, 1000);
      EXPECT_GT(far, 1000);
   }
}
