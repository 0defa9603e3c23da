// A snake of any length coiled for a minute of play: a spiral that winds outward from the south pole, the head steered out along it.
#ifndef DUNECOIL_BENCH_COIL_H
#define DUNECOIL_BENCH_COIL_H

#include <math.h>

#include <vector>

#include "math/vec3.h"
#include "snake/snake.h"

// The arms lie far enough apart that the head, running along the outer
// one, stays out of reach of the arm inside it; the spiral starts a few
// turns out from the pole, where it bends gently enough to be followed.
static const double COIL_TURN_GAP = 0.05;
static const double COIL_FIRST_TURNS = 3.0;
static const double COIL_FULL_TURN = 2.0 * M_PI;

// The path is sampled a step's length apart; the segments lie seven
// samples apart, as a snake going straight on leaves them, and the head
// aims a few samples beyond the one nearest to it.
static const double COIL_SAMPLE_GAP = 0.005;
static const int COIL_SEGMENT_SAMPLES = 7;
static const int COIL_LOOK_AHEAD = 8;

struct Coil {
   std::vector<Vec3> path;   // from the inner end outward, COIL_SAMPLE_GAP apart
   size_t nearest;           // the sample the head was last nearest to
};

// Samples the spiral from its inner end until it holds room for a body
// of length segments and then `travel` planet units more.
static inline void coil_make(Coil *coil, int length, double travel)
{
   const double r = PLANET_RADIUS_SURFACE;
   const double k = COIL_TURN_GAP / (COIL_FULL_TURN * r);   // radians of latitude per radian
   const double needed = (length - 1) * COIL_SEGMENT_SAMPLES * COIL_SAMPLE_GAP + travel + 1.0;
   const size_t samples = (size_t)(needed / COIL_SAMPLE_GAP) + 1;
   coil->path.clear();
   coil->nearest = 0;
   double phi = COIL_FIRST_TURNS * COIL_FULL_TURN;
   while (coil->path.size() < samples) {
      double theta = k * phi;
      coil->path.push_back(Vec3{ (float)(r * sin(theta) * cos(phi)),
                                 (float)(r * sin(theta) * sin(phi)), (float)(-r * cos(theta)) });
      phi += COIL_SAMPLE_GAP / (r * sqrt(k * k + sin(theta) * sin(theta)));
   }
}

// Lays the body along the spiral, the tail at its inner end and the head
// outermost, heading on outward; files the body in its grid.
static inline void coil_lay_snake(Coil *coil, Snake *snake, int length)
{
   SnakeBody *body = &snake->body[0];
   body->length = length;
   for (int i = 0; i < length; i++)
      body->pos[i] = coil->path[(size_t)(length - 1 - i) * COIL_SEGMENT_SAMPLES];
   coil->nearest = (size_t)(length - 1) * COIL_SEGMENT_SAMPLES;
   const Vec3 &head = body->pos[0], &next = body->pos[1];
   snake->heading = { head.x - next.x, head.y - next.y, head.z - next.z };
   body_grid_file(body);
}

// The point the head should aim for next to keep to the spiral: a few
// samples past the one nearest to it.
static inline Vec3 coil_target(Coil *coil, const Vec3 *head)
{
   const std::vector<Vec3> &path = coil->path;
   while (coil->nearest + 1 < path.size() &&
          vec3_distance(&path[coil->nearest + 1], head) < vec3_distance(&path[coil->nearest], head))
      coil->nearest++;
   size_t ahead = coil->nearest + COIL_LOOK_AHEAD;
   return path[ahead < path.size() ? ahead : path.size() - 1];
}

#endif
