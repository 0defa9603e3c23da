// Snake movement: crawling over the shell, dragging the body, eating and biting.
#include "snake/movement.h"

#include "snake/body_grid.h"
#include "snake/events.h"
#include "snake/molecule.h"
#include "snake/snake.h"

// Distances in planet units, all straight-line.
static const float FOLLOW_GAP = 0.03f;      // head this far from segment 1: shift the chain
static const float STEP_LENGTH = 0.005f;    // head travel per step, 0.25 units a second
static const float BITE_DISTANCE = 0.02f;   // a segment from index 2 this close kills
static const float EAT_DISTANCE = 0.04f;    // a molecule this close to a segment is eaten

// The bite and eat tests are made through the body's grid, on the
// segments near their point: compared as squared distances, exactly as
// vec3_distance would decide them.
static const BodyGridReach BITE_REACH = body_grid_reach(BITE_DISTANCE);
static const BodyGridReach EAT_REACH = body_grid_reach(EAT_DISTANCE);

// Up to this length a step tests every segment in turn; longer bodies
// look through their grid.
static const int SHORT_BODY = 16;

// Segment 1 always trails within reach of the head, so biting starts here.
static const int FIRST_BITING_SEGMENT = 2;

// Every segment takes the place of the one before it; the head stays.
static void body_follow(SnakeBody *body)
{
   if (vec3_distance(&body->pos[0], &body->pos[1]) <= FOLLOW_GAP)
      return;
   for (int j = body->length - 1; j >= 1; j--)
      body->pos[j] = body->pos[j - 1];
   body_grid_shift(body);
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
   body_grid_grow(body, old);
   molecule_spawn(molecule);
}

// A short body is tested segment by segment, as the grid's search would
// decide but for less than the cost of looking into the cells. Tests
// every segment behind the head against the head and the molecules; the
// length may grow during the pass, and the new segments are tested too.
// Returns true when the head has bitten the body.
static bool body_collide_each(Snake *snake, SnakeBody *body, WorldEvents *events)
{
   const Vec3 *head = &body->pos[0];
   for (int j = 1; j < body->length; j++) {
      const Vec3 *segment = &body->pos[j];
      if (j >= FIRST_BITING_SEGMENT && vec3_closer_than(segment, head, BITE_REACH.bound))
         return true;
      for (int i = 0; i < MOLECULE_COUNT; i++) {
         Molecule *molecule = &snake->molecules[i];
         if (vec3_closer_than(segment, &molecule->pos, EAT_REACH.bound))
            snake_eat(snake, body, molecule, events);
      }
   }
   return false;
}

// The molecule to be eaten first: the one found on the lowest segment,
// the lowest-numbered of those on the same one.
static int meal_next(const int meal[MOLECULE_COUNT])
{
   int next = 0;
   for (int i = 1; i < MOLECULE_COUNT; i++)
      if (meal[i] < meal[next])
         next = i;
   return next;
}

// Decides as a pass over every segment behind the head would, in order:
// at segment j, the bite test first (from segment 2), then each molecule
// in turn, eating it (and spawning it anew) when it lies within reach.
// The grid gives each test's first segment, and after a meal the eaten
// molecule's next one further on; the segments that growth adds lie past
// every other test's, so only the tests that found nothing look at them.
// Returns true when the head has bitten the body.
static bool body_collide(Snake *snake, SnakeBody *body, WorldEvents *events)
{
   const Vec3 *head = &body->pos[0];
   int bite = body_grid_first(body, head, &BITE_REACH, FIRST_BITING_SEGMENT);
   int meal[MOLECULE_COUNT];
   for (int i = 0; i < MOLECULE_COUNT; i++)
      meal[i] = body_grid_first(body, &snake->molecules[i].pos, &EAT_REACH, 1);
   for (;;) {
      const int i = meal_next(meal);
      if (bite <= meal[i])
         return bite != BODY_GRID_NONE;
      const int old = body->length;
      Molecule *molecule = &snake->molecules[i];
      snake_eat(snake, body, molecule, events);
      meal[i] = body_grid_first(body, &molecule->pos, &EAT_REACH, meal[i] + 1);
      if (body->length == old)
         continue;
      for (int k = 0; k < MOLECULE_COUNT; k++)
         if (meal[k] == BODY_GRID_NONE)
            meal[k] = body_grid_first(body, &snake->molecules[k].pos, &EAT_REACH, old);
      if (bite == BODY_GRID_NONE)
         bite = body_grid_first(body, head, &BITE_REACH,
                                old > FIRST_BITING_SEGMENT ? old : FIRST_BITING_SEGMENT);
   }
}

int snake_step(Snake *snake, const Vec3 *target, bool retarget, WorldEvents *events)
{
   for (SnakeBody &body : snake->body) {
      if (body.length <= 0)
         continue;
      if (!body.grid.filed)
         body_grid_file(&body);
      body_follow(&body);
      Vec3 *head = &body.pos[0];
      if (retarget) {
         snake->heading.x = target->x - head->x;
         snake->heading.y = target->y - head->y;
         snake->heading.z = target->z - head->z;
      }
      heading_flatten(&snake->heading, head);
      head_advance(head, &snake->heading);
      bool bitten = body.length <= SHORT_BODY ? body_collide_each(snake, &body, events)
                                              : body_collide(snake, &body, events);
      if (bitten)
         return snake->score;
   }
   return -1;
}
