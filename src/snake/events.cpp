// Step events: clearing the record and listing meals within its bound.
#include "snake/events.h"

void world_events_clear(WorldEvents *events)
{
   events->meal_count = 0;
   events->bitten = false;
   events->picked = false;
}

void world_events_add_meal(WorldEvents *events, int kind, const Vec3 *pos)
{
   if (events->meal_count >= EVENTS_MEALS_MAX)
      return;
   Meal *meal = &events->meals[events->meal_count++];
   meal->kind = kind;
   meal->pos = *pos;
}
