// Picking and steering: a left click on the planet becomes the snake's goal.
#ifndef DUNECOIL_PICK_H
#define DUNECOIL_PICK_H

#include "world/vec3.h"

struct World;

// Handles a click at (x, y), pixels of the target last given to
// world_render (which must have run for this World). A click on a face
// makes its centroid the target, throws a red marker there, and starts a
// turn that brings it to the front at a speed set by the click's distance
// from the middle, and sets world->events.picked. A click beside the
// planet or outside the frame changes nothing. Reuses the draw list;
// allocates nothing.
void world_pick(World *world, int x, int y);

// Starts a turn, from the rotation shown, that brings point (model space)
// to the front, as fast as a pick `distance` pixels from the middle of
// the frame would turn. Sets yaw and pitch as a pick does; leaves the
// target, the marker and retarget alone. For the view's follow.
void world_turn_towards(World *world, const Vec3 *point, float distance);

#endif
