// Snake projection: turning the body, the eyes and the labels into draw-list items each frame.
#include "snake/projection.h"

#include "snake/snake.h"
#include "world/draw_list.h"

// Depth keys are camera-space z in 1/256 units.
static const double DEPTH_UNITS = 256.0;

// A body sprite n pixels wide stands for a segment at depth 31 / n; the
// largest one (32 pixels) is only reached closer than any point of the
// shell, so segments use sizes 31 down to 15.
static const double SEGMENT_SIZE_AT_UNIT_DEPTH = 31.0;

// Body segments beyond the plane through the planet's centre are hidden
// by the planet and are not pushed.
static const float FAR_HALF_DEPTH = 2.0f;

// The eyes sit this many pixels (at depth 1) left and right of the head.
static const double EYE_SHIFT_AT_UNIT_DEPTH = 8.0;

// Body segments glow at full strength; eyes and labels are masked sprites.
static const int BLEND_GLOW = 255;
static const int BLEND_MASKED = -1;

// The score line is printed on an opaque black background.
static const int SCORE_BACKGROUND = 0;

// A point in camera space and where it lands on the screen.
struct ViewPoint {
   float z;
   int px, py;
};

// Transforms p by the camera and projects it with the frame's viewport,
// as persp_project_f does but with 1 / z kept at full precision.
static ViewPoint view_point(const MATRIX_f *camera, const Vec3 *p)
{
   float x, y, z;
   apply_matrix_f(camera, p->x, p->y, p->z, &x, &y, &z);
   double inv_z = 1.0 / z;
   float sx = (float)(x * inv_z * _persp_xscale_f + _persp_xoffset_f);
   float sy = (float)(y * inv_z * _persp_yscale_f + _persp_yoffset_f);
   ViewPoint v = { z, (int)sx, (int)sy };
   return v;
}

static int depth_key(float z)
{
   return (int)(DEPTH_UNITS * z);
}

// The body sprite whose width matches a segment at depth z.
static int segment_sprite_index(float z)
{
   int n = (int)(SEGMENT_SIZE_AT_UNIT_DEPTH / z);
   int index = SNAKE_BODY_SPRITES - n;
   if (index < 0)
      return 0;
   if (index > SNAKE_BODY_SPRITES - 1)
      return SNAKE_BODY_SPRITES - 1;
   return index;
}

// The segments tail first, so that nearer segments of equal depth tend to
// follow farther ones, then the two eyes just in front of the head.
static void body_project(Snake *snake, const SnakeBody *body,
                         const MATRIX_f *camera, World *world)
{
   if (body->length <= 0)
      return;
   ViewPoint v = { 0, 0, 0 };
   for (int i = body->length - 1; i >= 0; i--) {
      v = view_point(camera, &body->pos[i]);
      if (v.z <= 0 || v.z >= FAR_HALF_DEPTH)
         continue;
      BITMAP *sprite = snake->sprites[segment_sprite_index(v.z)];
      draw_list_push_sprite(world, sprite, v.px, v.py, depth_key(v.z), BLEND_GLOW);
   }
   // v now holds the head. A head behind the viewer cannot occur with the
   // game's camera; it gets no eyes rather than eyes from a bogus point.
   if (v.z <= 0)
      return;
   int e = (int)(EYE_SHIFT_AT_UNIT_DEPTH / v.z);
   int d = depth_key(v.z) - 1;
   BITMAP *eye = snake->sprites[SNAKE_EYE_SPRITE];
   draw_list_push_sprite(world, eye, v.px - e, v.py, d, BLEND_MASKED);
   draw_list_push_sprite(world, eye, v.px + e, v.py, d, BLEND_MASKED);
}

void snake_project(Snake *snake, BITMAP *bmp, const MATRIX_f *camera, World *world)
{
   for (const SnakeBody &body : snake->body)
      body_project(snake, &body, camera, world);

   // Labels on the far half are pushed too: the planet's nearer faces,
   // sorted after them, cover them.
   for (const Molecule &molecule : snake->molecules) {
      ViewPoint v = view_point(camera, &molecule.pos);
      draw_list_push_sprite(world, molecule.label, v.px, v.py, depth_key(v.z), BLEND_MASKED);
   }

   // Written straight into the frame, under whatever the sorted list later
   // draws over the top rows. The opaque black background is also left as
   // the text mode for callers still printing through the older text calls.
   _textmode = SCORE_BACKGROUND;
   textprintf_centre_ex(bmp, font, SCREEN_W / 2 - 1, 0, makecol(255, 255, 255),
                        SCORE_BACKGROUND, "score: %d", snake->score);
}
