// Snake projection: the body, the eyes and the labels into the draw list.
#ifndef DUNECOIL_PROJECTION_H
#define DUNECOIL_PROJECTION_H

#include <allegro.h>

struct Snake;
struct World;

// Pushes the visible body segments (tail first), both eyes and the ten
// labels into world's draw list, then prints "score: %d" straight into
// bmp. camera is the frame's camera matrix; points are projected with the
// viewport the frame has set. Draws nothing of the snake itself.
void snake_project(Snake *snake, BITMAP *bmp, const MATRIX_f *camera, World *world);

#endif
