// Steering by keys: a held turning key bends the snake's course a little at every step.
#ifndef DUNECOIL_STEER_H
#define DUNECOIL_STEER_H

#include "math/vec3.h"

struct World;

// Radians the heading turns in one logic step while a turning key is held.
extern const float STEER_STEP_ANGLE;

// The point a snake at head (model space, on the shell) should aim for to
// turn its heading by angle radians about the head's outward normal:
// positive turns left as seen from outside the planet. The point lies a
// little over one planet unit ahead. Returns false, leaving *target alone,
// when the heading has no part along the surface to turn.
bool steer_turned_target(const Vec3 *head, const Vec3 *heading, float angle, Vec3 *target);

// Called by world_tick before the snake steps. With one turning key in
// world->steer_keys, sets world->target to turn the heading by
// STEER_STEP_ANGLE and raises retarget; and from the first step with any
// key down on, keeps world->follow_head raised. A pick still waiting for
// its step (retarget already raised) goes first: that step is the
// click's. With steer_keys 0 it changes nothing.
void steer_apply(World *world);

#endif
