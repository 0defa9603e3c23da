// The view's follow: once the snake is steered by keys, the planet turns to keep its head in sight.
#ifndef DUNECOIL_FOLLOW_H
#define DUNECOIL_FOLLOW_H

struct World;

// Degrees from the front (the point of the planet nearest the viewer,
// seen from the planet's centre) the head may stray before the view turns.
extern const float FOLLOW_MAX_DEGREES;

// The angle in radians, seen from the planet's centre, between the head
// and the front of the rotation the next frame shows. Changes nothing.
float follow_head_angle(const World *world);

// The distance in pixels from the middle of a 640-pixel frame at which
// the planet's point angle radians from the front shows: a follow turns
// as fast as a pick there would. A point beyond the rim, which no pick
// can reach, counts as one on the rim.
float follow_pick_distance(float angle);

// Called by world_tick after the snake has stepped. While
// world->follow_head is raised and the head lies more than
// FOLLOW_MAX_DEGREES from the front, starts a turn that brings the head
// to the front, from the rotation shown, as a pick's turn does; it
// leaves the snake's target alone. Otherwise changes nothing.
void follow_apply(World *world);

#endif
