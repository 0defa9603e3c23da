// Frame rendering: one whole frame of a game into a memory bitmap.
#ifndef DUNECOIL_FRAME_H
#define DUNECOIL_FRAME_H

#include <allegro.h>

struct World;

// Where the Mars picture hangs: a model-space point far outside the planet.
const float BACKDROP_ANCHOR_X = 100.0f;

// Draws one frame into target (a memory bitmap of the screen's depth):
// sky, planet, snake, molecules, particles, the "score: %d" and
// "%d Z-sorted" lines. Leaves selection at target's size, view_vertices
// holding this frame's projection, and a finished turn committed to
// rotation. Allocates only when the selection buffer must be (re)made.
void world_render(World *world, BITMAP *target);

// Clears target for the next world_render: the same pixels to the same
// value as clear_bitmap, except, in a solid frame, those well inside the
// projection of the ball the planet's faces enclose (World::inner_radius),
// which that frame's faces are sure to paint over. Called just before
// world_render with the same target; sets the projection's viewport as
// world_render does and changes nothing else in the World.
void world_clear(World *world, BITMAP *target);

// The camera of the rotation the World shows now (mid-turn, the slerp
// from rotation towards target_rotation): model space to camera space,
// with the planet's centre 2 units ahead. Changes nothing; the sound's
// pan uses it to place a molecule across the screen as the frame does.
void frame_view_camera(const World *world, MATRIX_f *camera);

#endif
