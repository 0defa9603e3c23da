// Frame rendering: camera, sky, planet, snake and particles, painted far to near.
#include "render/frame.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "files/fatal.h"
#include "settings/settings.h"
#include "math/vec3.h"
#include "render/aa_line.h"
#include "render/glow.h"
#include "render/triangle.h"
#include "snake/particles.h"
#include "snake/projection.h"
#include "world/draw_list.h"
#include "world/world.h"

// The planet's centre sits this far in front of the viewer, in planet units.
static const float CAMERA_DISTANCE = 2.0f;

// Grey of a face turned squarely to the viewer: the one light shines along
// the viewing axis and there is no ambient term.
static const float FACE_GREY_MAX = 191.0f;

// Depth keys are 256 x camera z, so a sprite at depth 256 (z = 1) is
// shown at its own size.
static const int SPRITE_UNIT_DEPTH = 256;

// Opacity of the jelly-like snake's body segments, out of 255.
static const int JELLY_ALPHA = 63;

// How many items ahead the rows under a body segment are fetched: a few
// items' worth of blending covers a fetch from memory.
static const int ITEM_PREFETCH_AHEAD = 4;

// The item counter sits under the game loop's frame-rate line.
static const int COUNTER_Y = 10;

// Screen positions beyond this are far off any target; they are not turned
// into ints, which keeps the float-to-int conversion defined.
static const float SCREEN_COORD_LIMIT = 32767.0f;

// Pixels this close to the outline of the ball's projection are cleared
// all the same: the corners' truncation to whole pixels moves the faces by
// under 1.5 pixels, and the filler's rules at an edge by under one more.
static const float CLEAR_MARGIN = 4.0f;

// The outline of the planet's projection must lie this close to the
// bitmap for the faces to be drawn by the filler's exact rows; farther
// out a frame is cleared whole.
static const float CLEAR_COORD_LIMIT = 2048.0f;

// The inner disc: every pixel whose square lies within radius of (x, y)
// is painted by a solid frame's faces. radius <= 0 claims no pixel.
struct ClearDisc {
   float x, y, radius;
};

// The viewport is square, as wide as the target and centred on it, so
// the planet always fills the same part of a frame of a given size.
static void frame_viewport(BITMAP *target)
{
   set_projection_viewport(0, (target->h - target->w) / 2, target->w, target->w);
}

// The faces viewed from the eye tile the projection of the planet, which
// holds the projection of the inner ball: the disc of the cone tangent to
// it from the eye. The faces the frame keeps (n.z > 0) include all of
// those. Only where the faces reach the target through the game's own
// filler, clipped to the whole bitmap, is the disc claimed; in any other
// drawing mode a face's pixels depend on what lay under it.
static ClearDisc frame_clear_disc(const World *world, BITMAP *target)
{
   ClearDisc none = { 0.0f, 0.0f, 0.0f };
   if (world->wireframe || world->inner_radius <= 0.0f || !is_memory_bitmap(target)
       || !triangle_fill_is_own() || !target->clip || target->cl != 0
       || target->ct != 0 || target->cr != target->w || target->cb != target->h)
      return none;
   float scale = std::min(_persp_xscale_f, _persp_yscale_f);
   float r = world->inner_radius;
   float outer = std::max(_persp_xscale_f, _persp_yscale_f)
                 / sqrtf(CAMERA_DISTANCE * CAMERA_DISTANCE - 1.0f);
   if (fabsf(_persp_xoffset_f) + outer > CLEAR_COORD_LIMIT
       || fabsf(_persp_yoffset_f) + outer > CLEAR_COORD_LIMIT)
      return none;
   ClearDisc disc = { _persp_xoffset_f, _persp_yoffset_f,
                      scale * r / sqrtf(CAMERA_DISTANCE * CAMERA_DISTANCE - r * r) - CLEAR_MARGIN };
   return disc;
}

// The columns [*lo, *hi) of row y whose pixels lie wholly inside the disc.
static void frame_clear_stretch(const ClearDisc *disc, int y, int w, int *lo, int *hi)
{
   *lo = *hi = 0;
   float dy = std::max(fabsf((float)y - disc->y), fabsf((float)(y + 1) - disc->y));
   if (dy >= disc->radius)
      return;
   float half = sqrtf(disc->radius * disc->radius - dy * dy);
   *lo = std::max(0, std::min(w, (int)ceilf(disc->x - half)));
   *hi = std::max(*lo, std::min(w, (int)floorf(disc->x + half)));
}

void world_clear(World *world, BITMAP *target)
{
   frame_viewport(target);
   ClearDisc disc = frame_clear_disc(world, target);
   if (disc.radius <= 0.0f) {
      clear_bitmap(target);
      return;
   }
   // clear_bitmap writes colour 0, all bytes zero at every depth.
   size_t bytes = (size_t)(bitmap_color_depth(target) + 7) / 8;
   for (int y = 0; y < target->h; y++) {
      uint8_t *row = target->line[y];
      int lo, hi;
      frame_clear_stretch(&disc, y, target->w, &lo, &hi);
      if (lo == hi) {
         memset(row, 0, (size_t)target->w * bytes);
         continue;
      }
      memset(row, 0, (size_t)lo * bytes);
      memset(row + (size_t)hi * bytes, 0, (size_t)(target->w - hi) * bytes);
   }
}

static void frame_fit_selection(World *world, BITMAP *target)
{
   BITMAP *old = world->selection;
   if (old && old->w == target->w && old->h == target->h)
      return;
   destroy_bitmap(old);
   world->selection = create_bitmap_ex(16, target->w, target->h);
   if (!world->selection)
      fatal_error("Not enough memory for selection buffer.");
}

void frame_view_camera(const World *world, MATRIX_f *camera)
{
   QUAT shown = world->target_rotation;
   if (world->turn_t < 1.0f)
      quat_slerp(&world->rotation, &world->target_rotation, world->turn_t,
                 &shown, QUAT_SHORT);
   quat_to_matrix(&shown, camera);
   qtranslate_matrix_f(camera, 0.0f, 0.0f, CAMERA_DISTANCE);
}

// A finished turn is committed here, so that a pick always starts its turn
// from what the last frame showed.
static void frame_camera(World *world, MATRIX_f *camera)
{
   if (world->turn_t >= 1.0f)
      world->rotation = world->target_rotation;
   frame_view_camera(world, camera);
}

// The picture hangs by its top-left corner at the anchor's projection; it
// is not centred on it.
static void frame_backdrop(World *world, BITMAP *target, const MATRIX_f *camera)
{
   float x, y, z, sx, sy;
   apply_matrix_f(camera, BACKDROP_ANCHOR_X, 0.0f, 0.0f, &x, &y, &z);
   if (z <= 0.0f)
      return;
   persp_project_f(x, y, z, &sx, &sy);
   if (sx < -SCREEN_COORD_LIMIT || sx > SCREEN_COORD_LIMIT
       || sy < -SCREEN_COORD_LIMIT || sy > SCREEN_COORD_LIMIT)
      return;
   // A picture wholly outside the clipping rectangle is not handed to
   // blit at all, which would find that out only after its set-up.
   BITMAP *picture = world->backdrop;
   int x0 = (int)sx, y0 = (int)sy;
   if (x0 >= target->cr || y0 >= target->cb || x0 + picture->w <= target->cl
       || y0 + picture->h <= target->ct)
      return;
   blit(picture, target, 0, 0, x0, y0, picture->w, picture->h);
}

// The library's apply_matrix_f worked inline, term by term in its order
// (x, y and z products summed left to right, then the translation): the
// same single-precision sums, so the same coordinates, without a call per
// vertex. Contraction into fused multiply-adds is off for the whole build.
static void frame_transform(World *world, const MATRIX_f *camera)
{
   const float (*m)[3] = camera->v;
   const float *t = camera->t;
   for (int i = 0; i < world->vertex_count; i++) {
      const Vec3 p = world->vertices[i];
      Vec3 *out = &world->view_vertices[i];
      out->x = p.x * m[0][0] + p.y * m[0][1] + p.z * m[0][2] + t[0];
      out->y = p.x * m[1][0] + p.y * m[1][1] + p.z * m[1][2] + t[1];
      out->z = p.x * m[2][0] + p.y * m[2][1] + p.z * m[2][2] + t[2];
   }
}

// Camera-space normals, taken before projection; with the mesh's winding
// they point into the planet, so a face towards the viewer has n.z > 0.
static void frame_normals(World *world)
{
   const Vec3 *vv = world->view_vertices;
   for (int f = 0; f < world->face_count; f++) {
      const int16_t *v = world->faces[f].v;
      Vec3 a = { vv[v[1]].x - vv[v[0]].x, vv[v[1]].y - vv[v[0]].y, vv[v[1]].z - vv[v[0]].z };
      Vec3 b = { vv[v[2]].x - vv[v[0]].x, vv[v[2]].y - vv[v[0]].y, vv[v[2]].z - vv[v[0]].z };
      Vec3 *n = &world->face_normals[f];
      n->x = a.y * b.z - a.z * b.y;
      n->y = a.z * b.x - a.x * b.z;
      n->z = a.x * b.y - a.y * b.x;
   }
}

// Every vertex lies at camera z of at least 1, so no test of z is needed.
static void frame_project(World *world)
{
   for (int i = 0; i < world->vertex_count; i++) {
      Vec3 *p = &world->view_vertices[i];
      persp_project_f(p->x, p->y, p->z, &p->x, &p->y);
   }
}

// The faces' greys, made by makecol itself once for the colour depth in
// use. False at 8 bits, where makecol reads the palette, which may change.
static bool frame_fit_greys(World *world)
{
   int depth = get_color_depth();
   if (depth == 8)
      return false;
   if (world->face_grey_depth == depth)
      return true;
   for (int g = 0; g < FACE_GREY_LEVELS; g++)
      world->face_greys[g] = makecol(g, g, g);
   world->face_grey_depth = depth;
   return true;
}

// Wireframe offers every edge once, far side included, in the order the
// faces meet them.
static void frame_push_planet(World *world)
{
   if (world->wireframe) {
      for (int e = 0; e < world->edge_count; e++)
         draw_list_push_edge(world, world->edges[e].lo, world->edges[e].hi);
      return;
   }
   bool table = frame_fit_greys(world);
   for (int f = 0; f < world->face_count; f++) {
      const int16_t *v = world->faces[f].v;
      const Vec3 *n = &world->face_normals[f];
      if (n->z <= 0.0f)
         continue;
      int grey = (int)(FACE_GREY_MAX * n->z / vec3_length(n));
      int colour = table && grey >= 0 && grey < FACE_GREY_LEVELS ? world->face_greys[grey]
                                                                  : makecol(grey, grey, grey);
      draw_list_push_face(world, v, colour);
   }
}

// Sprites are scaled by 1 / z: their own size at z = 1.
static void frame_draw_sprite(BITMAP *target, const DrawItem *item)
{
   BITMAP *sprite = item->sprite.bitmap;
   if (item->depth <= 0)
      return;
   int w = (sprite->w * SPRITE_UNIT_DEPTH) / item->depth;
   int h = (sprite->h * SPRITE_UNIT_DEPTH) / item->depth;
   if (w <= 0 || h <= 0)
      return;
   stretch_sprite(target, sprite, item->sprite.x - w / 2, item->sprite.y - h / 2, w, h);
}

// The body segments are blended by the game's own row loop, which gives
// exactly what draw_trans_sprite gives with the look's blender installed,
// without a call through the blender for every pixel.
static void frame_draw_glow(BITMAP *target, const DrawItem *item)
{
   BITMAP *sprite = item->sprite.bitmap;
   int x = item->sprite.x - sprite->w / 2;
   int y = item->sprite.y - sprite->h / 2;
   if (settings.snake_style == 0)
      glow_draw_additive(target, sprite, x, y);
   else
      glow_draw_translucent(target, sprite, x, y, JELLY_ALPHA);
}

static void frame_draw_face(World *world, BITMAP *target, const DrawItem *item)
{
   const Vec3 *p0 = &world->view_vertices[item->v[0]];
   const Vec3 *p1 = &world->view_vertices[item->v[1]];
   const Vec3 *p2 = &world->view_vertices[item->v[2]];
   triangle_fill(target, (int)p0->x, (int)p0->y, (int)p1->x, (int)p1->y,
            (int)p2->x, (int)p2->y, item->colour);
}

// The rows under a body segment are mostly cold when it is blended; they
// are asked for while the items before it are drawn.
static void frame_prefetch_item(BITMAP *target, const DrawItem *item)
{
   if (item->kind != ITEM_GLOW)
      return;
   BITMAP *sprite = item->sprite.bitmap;
   glow_prefetch(target, sprite, item->sprite.x - sprite->w / 2,
                 item->sprite.y - sprite->h / 2);
}

static void frame_draw_items(World *world, BITMAP *target)
{
   for (int i = 0; i < world->item_count; i++) {
      const DrawItem *item = &world->items[i];
      if (i + ITEM_PREFETCH_AHEAD < world->item_count)
         frame_prefetch_item(target, item + ITEM_PREFETCH_AHEAD);
      switch (item->kind) {
         case ITEM_EDGE:
            aa_line(target, item->v[0], item->v[1], item->v[2], item->v[3], item->colour);
            break;
         case ITEM_FACE:
            frame_draw_face(world, target, item);
            break;
         case ITEM_SPRITE:
            frame_draw_sprite(target, item);
            break;
         case ITEM_GLOW:
            frame_draw_glow(target, item);
            break;
         default:
            break;
      }
   }
}

// The order matters: snake projection and the particles project with the
// viewport set here, and picking reads the view_vertices left behind.
void world_render(World *world, BITMAP *target)
{
   MATRIX_f camera;
   frame_fit_selection(world, target);
   frame_camera(world, &camera);
   frame_viewport(target);
   frame_backdrop(world, target, &camera);
   frame_transform(world, &camera);
   if (!world->wireframe)
      frame_normals(world);
   frame_project(world);

   world->item_count = 0;
   frame_push_planet(world);
   snake_project(&world->snake, target, &camera, world);
   draw_list_sort(world);
   frame_draw_items(world, target);

   particles_draw(world->particles, target, &camera);
   textprintf_ex(target, font, 0, COUNTER_Y, makecol(255, 255, 255), 0,
                 "%d Z-sorted", world->item_count);
}
