// Snake movement: one logic step of crawling, eating, growing and biting.
#ifndef DUNECOIL_MOVEMENT_H
#define DUNECOIL_MOVEMENT_H

#include "math/vec3.h"

struct Snake;
struct WorldEvents;

// Moves the snake one step. With retarget true the heading is first aimed
// at target (model space). Returns -1 while the snake lives, else the
// score at the moment the head bit the body. Each molecule eaten is listed
// in events (when not null) with its kind and place before it respawned.
// Allocates nothing but the label of an eaten molecule.
int snake_step(Snake *snake, const Vec3 *target, bool retarget,
               WorldEvents *events = nullptr);

#endif
