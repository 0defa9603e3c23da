// Snake record: the body, the molecules, the score and their pictures.
#ifndef DUNECOIL_SNAKE_H
#define DUNECOIL_SNAKE_H

#include <stdint.h>
#include <allegro.h>

#include "math/vec3.h"
#include "snake/body_grid.h"

// The shell on which the snake and the molecules live (the planet is the
// unit sphere).
const float PLANET_RADIUS_SURFACE = 1.025f;

enum {
   SNAKE_BODY_SPRITES = 32,   // sprites[i] is 32 - i pixels square
   SNAKE_EYE_SPRITE = 32,     // sprites[32] is "eye.bmp"
   SNAKE_SPRITE_COUNT = 33,
   SNAKE_POSITIONS = 3000,
   SNAKE_MAX_LENGTH = 2999,   // the last position is never used
   SNAKE_START_LENGTH = 5,
   MOLECULE_COUNT = 10
};

// The length and the segments behind the head are written by
// snake_create and snake_step, which keep the grid in step with them; any
// other writer of them calls body_grid_file before the body steps again.
// The head, pos[0], is not in the grid.
struct SnakeBody {
   int32_t length;               // live segments, 5..2999
   Vec3 pos[SNAKE_POSITIONS];    // pos[0] the head; zero beyond length
   BodyGrid grid;                // where segments 1 and on lie, for the bite and eat tests
};

struct Molecule {
   int32_t kind;                 // index into GAS_NAMES, 0..15
   Vec3 pos;                     // on the sphere of PLANET_RADIUS_SURFACE
   BITMAP *label;                // owned: the formula, white on mask pink; null when unlabelled
   bool unlabelled;              // a molecule of a game never drawn (a replay's check): its
                                 // spawns make no label
};

struct Snake {
   BITMAP *sprites[SNAKE_SPRITE_COUNT];   // owned
   SnakeBody body[1];
   Molecule molecules[MOLECULE_COUNT];
   int32_t score;
   Vec3 heading;                 // last step's displacement of the head
};

// Builds the whole record: the 32 body sprites in the look of
// settings.snake_style, the eye from "eye.bmp", five segments, ten
// molecules (three rand() values each). Ends the process through
// fatal_error on any failure; never returns a half-made snake.
void snake_create(Snake *snake);

// The same record with the same rand() draws for a game that is never
// drawn, such as a replay's check: no sprite, no eye, no label (each
// pointer null, the molecules unlabelled), so it reads no file and needs
// no colour depth or font. Never drawn.
void snake_create_logic(Snake *snake);

// Releases the 33 sprites and the 10 labels, in that order; touches
// nothing else.
void snake_destroy(Snake *snake);

#endif
