// The longest snake laid out for measuring: a spiral over the side of the moon that faces the viewer.
#ifndef DUNECOIL_BENCH_SPIRAL_H
#define DUNECOIL_BENCH_SPIRAL_H

#include <math.h>

#include "snake/snake.h"

// The segments as far apart as a snake that moves straight on leaves
// them, the turns of the spiral far enough apart that the head never
// bites its body.
static const double SPIRAL_SEGMENT_GAP = 0.035;
static const double SPIRAL_TURN_GAP = 0.05;
static const double SPIRAL_FULL_TURN = 2.0 * M_PI;

// Lays length segments along the spiral around the point nearest to the
// viewer at the identity rotation, head first, and points the heading
// along the spiral, away from segment 1; files the body in its grid. For
// the benchmark and the sound's test under the dearest frame, which must
// draw the same body.
static inline void spiral_lay_snake(Snake *snake, int length)
{
   const double r = PLANET_RADIUS_SURFACE;
   const double k = SPIRAL_TURN_GAP / (SPIRAL_FULL_TURN * r);   // radians of latitude per radian
   double phi = SPIRAL_FULL_TURN;
   SnakeBody *body = &snake->body[0];
   body->length = length;
   for (int i = 0; i < length; i++) {
      double theta = k * phi;
      body->pos[i] = { (float)(r * sin(theta) * cos(phi)), (float)(r * sin(theta) * sin(phi)),
                       (float)(-r * cos(theta)) };
      phi += SPIRAL_SEGMENT_GAP / (r * sqrt(k * k + sin(theta) * sin(theta)));
   }
   const Vec3 &head = body->pos[0], &next = body->pos[1];
   snake->heading = { head.x - next.x, head.y - next.y, head.z - next.z };
   body_grid_file(body);
}

#endif
