// Snake movement: crawling over the shell, dragging the body, eating and biting.
#include "snake/movement.h"

#include "snake/events.h"
#include "snake/molecule.h"
#include "snake/snake.h"

// Distances in planet units, all straight-line.
static const float FOLLOW_GAP = 0.03f;      // head this far from segment 1: shift the chain
static const float STEP_LENGTH = 0.005f;    // head travel per step, 0.25 units a second
static const float BITE_DISTANCE = 0.02f;   // a segment from index 2 this close kills
static const float EAT_DISTANCE = 0.04f;    // a molecule this close to a segment is eaten

// The bite and eat tests run for every segment of every step: compared
// as squared distances, exactly as vec3_distance would decide them.
static const double BITE_BOUND = vec3_squared_bound(BITE_DISTANCE);
static const double EAT_BOUND = vec3_squared_bound(EAT_DISTANCE);

// Segment 1 always trails within reach of the head, so biting starts here.
static const int FIRST_BITING_SEGMENT = 2;

// Every segment takes the place of the one before it; the head stays.
static void body_follow(SnakeBody *body)
{
   if (vec3_distance(&body->pos[0], &body->pos[1]) <= FOLLOW_GAP)
      return;
   for (int j = body->length - 1; j >= 1; j--)
      body->pos[j] = body->pos[j - 1];
}

// Removes the heading's part along the head's position. The position has
// length 1.025, not 1, so a small outward part remains; the move back
// onto the shell cancels it.
static void heading_flatten(Vec3 *heading, const Vec3 *head)
{
   float dot = heading->x * head->x + heading->y * head->y + heading->z * head->z;
   heading->x = heading->x - head->x * dot;
   heading->y = heading->y - head->y * dot;
   heading->z = heading->z - head->z * dot;
}

// Rescales the heading to one step and moves the head along it, then puts
// the head back on the shell.
static void head_advance(Vec3 *head, Vec3 *heading)
{
   float length = vec3_length(heading);
   float s = (float)((1.0f / length) * (double)STEP_LENGTH);
   heading->x = heading->x * s;
   heading->y = heading->y * s;
   heading->z = heading->z * s;
   head->x = head->x + heading->x;
   head->y = head->y + heading->y;
   head->z = head->z + heading->z;

   float f = 1.0f / vec3_length(head);
   head->x = head->x * f * PLANET_RADIUS_SURFACE;
   head->y = head->y * f * PLANET_RADIUS_SURFACE;
   head->z = head->z * f * PLANET_RADIUS_SURFACE;
}

// Grows the body by the molecule's kind (new segments pile up on the
// tail), scores it in full even past the length cap, and spawns it anew.
static void snake_eat(Snake *snake, SnakeBody *body, Molecule *molecule,
                      WorldEvents *events)
{
   if (events)
      world_events_add_meal(events, molecule->kind, &molecule->pos);
   int old = body->length;
   int k = molecule->kind;
   body->length = old + k;
   snake->score += k * k + 1;
   if (body->length > SNAKE_MAX_LENGTH)
      body->length = SNAKE_MAX_LENGTH;
   for (int n = old; n < body->length; n++)
      body->pos[n] = body->pos[old - 1];
   molecule_spawn(molecule);
}

// Tests every segment behind the head against the head and the molecules.
// The length may grow during the pass, and the new segments are tested
// too. Returns true when the head has bitten the body.
static bool body_collide(Snake *snake, SnakeBody *body, WorldEvents *events)
{
   const Vec3 *head = &body->pos[0];
   for (int j = 1; j < body->length; j++) {
      const Vec3 *segment = &body->pos[j];
      if (j >= FIRST_BITING_SEGMENT && vec3_closer_than(segment, head, BITE_BOUND))
         return true;
      for (int i = 0; i < MOLECULE_COUNT; i++) {
         Molecule *molecule = &snake->molecules[i];
         if (vec3_closer_than(segment, &molecule->pos, EAT_BOUND))
            snake_eat(snake, body, molecule, events);
      }
   }
   return false;
}

int snake_step(Snake *snake, const Vec3 *target, bool retarget, WorldEvents *events)
{
   for (SnakeBody &body : snake->body) {
      if (body.length <= 0)
         continue;
      body_follow(&body);
      Vec3 *head = &body.pos[0];
      if (retarget) {
         snake->heading.x = target->x - head->x;
         snake->heading.y = target->y - head->y;
         snake->heading.z = target->z - head->z;
      }
      heading_flatten(&snake->heading, head);
      head_advance(head, &snake->heading);
      if (body_collide(snake, &body, events))
         return snake->score;
   }
   return -1;
}
