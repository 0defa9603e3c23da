// Picking and steering: a left click on the planet becomes the snake's goal.
#ifndef DUNECOIL_PICK_H
#define DUNECOIL_PICK_H

#include "math/vec3.h"
#include <stdint.h>

struct World;

// What a click works out, all a pick needs to act on the logic: the face
// whose centre becomes the target, and the speed of the turn towards it
// (turn_t per logic step). Kept by recordings, so a pick can act again
// without the frame it was made on.
struct PickResult {
   int32_t face;        // index into World::faces
   float turn_speed;
};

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
// The first half of world_pick: paints row y of the selection buffer (the
// only row it touches; its clipping rectangle is left on that row) and
// finds the face under (x, y). Returns false for a click that hits
// nothing. Changes nothing of the logic and draws nothing from rand().
bool world_pick_work_out(World *world, int x, int y, PickResult *result);

// The second half: the face's centre becomes the target, the marker is
// thrown (three rand() draws), the turn starts, events.picked is set.
// result->face must lie in 0 .. face_count - 1.
void world_pick_apply(World *world, const PickResult *result);

// The largest square of a click's distance from the middle of a frame, in
// pixels: half the widest and half the tallest frame the settings allow.
enum { PICK_MAX_SQUARED_DISTANCE = 2 * 8192 * 8192 };

// The turn speed a click gives at `squared` pixels (dx * dx + dy * dy)
// from the middle of the frame: +inf at 0, falling as the distance grows.
// Every speed a pick can have is this of some squared distance from 0 to
// PICK_MAX_SQUARED_DISTANCE.
float world_pick_turn_speed(int32_t squared);

#endif
