// Steering by keys: the snake's target is put ahead of the head, turned about the head's normal.
#include "world/steer.h"

#include <math.h>

#include "world/world.h"

// Half a turn a second at 50 steps a second. At the snake's 0.25 units a
// second that is a circle of about 0.16 units across, eight bite
// distances: a short snake can circle on the spot without biting its own
// neck, yet reversing takes a full second, slow enough to aim with.
const float STEER_STEP_ANGLE = (float)(M_PI / 50.0);

// How far ahead of the head the turned target is put. Far beside the
// step's 0.005, so that the step's target - head loses no bits of the
// turn to the head's own rounding.
static const float STEER_REACH = 1.0f;

// A heading shorter than this along the surface points nowhere to turn
// from (the snake aimed straight below itself).
static const float STEER_LEAST_HEADING = 1e-9f;

bool steer_turned_target(const Vec3 *head, const Vec3 *heading, float angle, Vec3 *target)
{
   float f = 1.0f / vec3_length(head);
   Vec3 n = { head->x * f, head->y * f, head->z * f };

   // The heading's part along the surface, and the surface's direction a
   // quarter turn to its left as seen from outside.
   float along = heading->x * n.x + heading->y * n.y + heading->z * n.z;
   Vec3 flat = { heading->x - n.x * along, heading->y - n.y * along, heading->z - n.z * along };
   Vec3 left = { n.y * flat.z - n.z * flat.y, n.z * flat.x - n.x * flat.z,
                 n.x * flat.y - n.y * flat.x };

   float c = (float)cos((double)angle);
   float s = (float)sin((double)angle);
   Vec3 turned = { flat.x * c + left.x * s, flat.y * c + left.y * s, flat.z * c + left.z * s };
   float length = vec3_length(&turned);
   if (!(length >= STEER_LEAST_HEADING))
      return false;

   float k = STEER_REACH / length;
   target->x = head->x + turned.x * k;
   target->y = head->y + turned.y * k;
   target->z = head->z + turned.z * k;
   return true;
}

// +1 for left, -1 for right, 0 for none or both.
static int steer_sense(uint8_t keys)
{
   bool left = (keys & STEER_LEFT) != 0;
   bool right = (keys & STEER_RIGHT) != 0;
   return (int)left - (int)right;
}

void steer_apply(World *world)
{
   if (world->steer_keys == 0)
      return;
   world->follow_head = true;
   int sense = steer_sense(world->steer_keys);
   if (sense == 0 || world->retarget)
      return;

   const Snake *snake = &world->snake;
   float angle = sense > 0 ? STEER_STEP_ANGLE : -STEER_STEP_ANGLE;
   if (steer_turned_target(&snake->body[0].pos[0], &snake->heading, angle, &world->target))
      world->retarget = true;
}
