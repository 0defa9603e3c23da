// Snake record: building the body sprites, the eye, the first segments and the molecules, and releasing them.
#include "snake/snake.h"

#include <string.h>

#include "files/fatal.h"
#include "files/picture.h"
#include "settings/settings.h"
#include "snake/molecule.h"

// Look of the body sprites; any value but the glow is the jelly.
enum { SNAKE_STYLE_GLOW = 0 };

enum {
   GLOW_GAIN = 4,     // glow numerator is GLOW_GAIN * width * width
   GLOW_FULL = 255    // brightest green a pixel can get
};

// Where a new snake lies: the head a little off the pole on the shell,
// the rest of the body piled on the pole of the planet itself.
static const Vec3 START_HEAD_DIRECTION = { 0.0f, 0.1f, 1.0f };
static const Vec3 START_TAIL = { 0.0f, 0.0f, 1.0f };

// A green glow, brightest in the middle and falling with the inverse
// square of the distance from it. The numerator grows with the width, so
// every size has the same shape and no pixel comes out black.
static void sprite_draw_glow(BITMAP *sprite)
{
   const int w = sprite->w;
   const int h = sprite->h;
   const int cx = w / 2;
   const int cy = h / 2;

   for (int y = 0; y < h; y++) {
      for (int x = 0; x < w; x++) {
         int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
         if (d2 == 0)
            d2 = 1;
         int g = (GLOW_GAIN * w * w) / d2;
         if (g > GLOW_FULL)
            g = GLOW_FULL;
         putpixel(sprite, x, y, makecol(0, g, 0));
      }
   }
}

// The body sprites in every size from 32 pixels down to 1, pre-drawn so
// that nothing is scaled while the snake is shown.
static void snake_create_body_sprites(Snake *snake)
{
   for (int i = 0; i < SNAKE_BODY_SPRITES; i++) {
      const int size = SNAKE_BODY_SPRITES - i;
      BITMAP *sprite = create_bitmap(size, size);
      if (!sprite)
         fatal_error("not enough memory");
      snake->sprites[i] = sprite;
      if (settings.snake_style == SNAKE_STYLE_GLOW)
         sprite_draw_glow(sprite);
      else
         clear_to_color(sprite, makecol(255, 255, 191));
   }
}

// Five segments: the head on the shell, the other four together on the
// pole; everything beyond the tail stays zero until growth reaches it.
static void snake_body_start(SnakeBody *body)
{
   memset(body, 0, sizeof *body);
   body->length = SNAKE_START_LENGTH;

   const float f = 1.0f / vec3_length(&START_HEAD_DIRECTION);
   body->pos[0].x = START_HEAD_DIRECTION.x * f * PLANET_RADIUS_SURFACE;
   body->pos[0].y = START_HEAD_DIRECTION.y * f * PLANET_RADIUS_SURFACE;
   body->pos[0].z = START_HEAD_DIRECTION.z * f * PLANET_RADIUS_SURFACE;
   for (int i = 1; i < SNAKE_START_LENGTH; i++)
      body->pos[i] = START_TAIL;
}

// The body, the molecules and the score, after the sprites (which draw
// nothing from rand()).
static void snake_start(Snake *snake, bool labelled)
{
   snake_body_start(&snake->body[0]);

   // A fresh record holds no labels, and spawning releases the old one.
   for (Molecule &molecule : snake->molecules) {
      molecule.label = NULL;
      molecule.unlabelled = !labelled;
      molecule_spawn(&molecule);
   }

   snake->score = 0;
   snake->heading = Vec3{ 0.0f, 0.0f, 0.0f };
}

void snake_create(Snake *snake)
{
   snake_create_body_sprites(snake);
   snake->sprites[SNAKE_EYE_SPRITE] = picture_load("eye.bmp", "%s: %s");
   snake_start(snake, true);
}

void snake_create_logic(Snake *snake)
{
   for (BITMAP *&sprite : snake->sprites)
      sprite = NULL;
   snake_start(snake, false);
}

void snake_destroy(Snake *snake)
{
   for (BITMAP *sprite : snake->sprites)
      destroy_bitmap(sprite);
   for (Molecule &molecule : snake->molecules)
      destroy_bitmap(molecule.label);
}
