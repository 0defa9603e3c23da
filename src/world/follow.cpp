// The view's follow: a turn towards the head whenever it strays too far from the front.
#include "world/follow.h"

#include <math.h>

#include "world/pick.h"
#include "world/world.h"

const float FOLLOW_MAX_DEGREES = 20.0f;

static const float FOLLOW_MAX_ANGLE = (float)(FOLLOW_MAX_DEGREES * M_PI / 180.0);

// The follow's speed is measured on the frame the game first opens, not
// on the one it happens to draw, so that a step depends on the logic's
// state alone and a replay of the keys turns the view the same on any
// screen. The projection maps x / z = 1 to the frame's right edge.
static const float FOLLOW_FRAME_HALF_WIDTH = 320.0f;

// The planet's centre lies this far from the viewer, in planet units; the
// rim of the unit sphere seen from there is where cos = 1 / distance.
static const float FOLLOW_CAMERA_DISTANCE = 2.0f;
static const float FOLLOW_RIM_COSINE = 1.0f / FOLLOW_CAMERA_DISTANCE;

float follow_head_angle(const World *world)
{
   QUAT shown = world->target_rotation;
   if (world->turn_t < 1.0f)
      quat_slerp(&world->rotation, &world->target_rotation, world->turn_t, &shown, QUAT_SHORT);
   const Vec3 *head = &world->snake.body[0].pos[0];
   Vec3 seen;
   apply_quat(&shown, head->x, head->y, head->z, &seen.x, &seen.y, &seen.z);
   // The front lies along -z from the centre.
   float cosine = -seen.z / vec3_length(&seen);
   if (cosine > 1.0f)
      cosine = 1.0f;
   if (cosine < -1.0f)
      cosine = -1.0f;
   return (float)acos((double)cosine);
}

float follow_pick_distance(float angle)
{
   float cosine = (float)cos((double)angle);
   if (cosine < FOLLOW_RIM_COSINE)
      cosine = FOLLOW_RIM_COSINE;
   float sine = (float)sqrt((double)(1.0f - cosine * cosine));
   return FOLLOW_FRAME_HALF_WIDTH * sine / (FOLLOW_CAMERA_DISTANCE - cosine);
}

void follow_apply(World *world)
{
   if (!world->follow_head)
      return;
   float angle = follow_head_angle(world);
   if (!(angle > FOLLOW_MAX_ANGLE))
      return;
   world_turn_towards(world, &world->snake.body[0].pos[0], follow_pick_distance(angle));
}
