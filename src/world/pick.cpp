// Picking and steering: the face under a click becomes the snake's target and the view turns to it.
#include "world/pick.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "settings/settings.h"
#include "render/triangle.h"
#include "world/world.h"

// The click marker: a still, pure red dot that fades over 64 logic steps.
static const float MARKER_SIZE = 4.0f;
static const int MARKER_LIFE = 1023;
static const int MARKER_DECAY = 16;

// One third as the nearest float: the centroid is a sum of three vertices.
static const float ONE_THIRD = 0.33333334f;

// Allegro's rotations take 256 units to the full turn.
static const double RADIANS_TO_ALLEGRO = 128.0 / M_PI;

// The picked point comes to the middle at about this many pixels per step.
static const float TURN_PIXELS_PER_STEP = 2.0f;

// The planet's centre lies this far from the viewer. A face with all three
// corners beyond it lies on the far half, which the faces of the near half,
// painted after it, always cover: a click can never reach it. A face lying
// in that plane itself is kept, so a flat planet of one face still works.
static const float FAR_HALF_Z = 2.0f;

static bool pick_face_on_far_half(const World *world, const int16_t v[3])
{
   const Vec3 *view = world->view_vertices;
   return view[v[0]].z > FAR_HALF_Z && view[v[1]].z > FAR_HALF_Z
       && view[v[2]].z > FAR_HALF_Z;
}

// Whether the rows of the face, from its highest corner to its lowest
// (integer corners, as painted), hold row y: the filler paints no row
// outside them.
static bool pick_face_holds_row(const World *world, const int16_t v[3], int y)
{
   const Vec3 *view = world->view_vertices;
   int y0 = (int)view[v[0]].y, y1 = (int)view[v[1]].y, y2 = (int)view[v[2]].y;
   int top = y0 < y1 ? y0 : y1, bottom = y0 < y1 ? y1 : y0;
   top = y2 < top ? y2 : top;
   bottom = y2 > bottom ? y2 : bottom;
   return top <= y && y <= bottom;
}

// Every face a click can hit, as a full list takes them.
static void pick_push_every_face(World *world)
{
   world->item_count = 0;
   for (int k = 0; k < world->face_count; k++)
      if (!pick_face_on_far_half(world, world->faces[k].v))
         draw_list_push_face(world, world->faces[k].v, k + 1);
}

// Pushes the faces a click can hit, back faces too, in their index + 1,
// as many as a full list takes. Only the faces whose rows hold row y are
// kept for the sort, while every depth is one the sort keeps in push
// order: the kept ones then come out in the order they take among all of
// them. A depth out of that range keeps them all.
static void pick_push_faces(World *world, int y)
{
   world->item_count = 0;
   int offered = 0;
   for (int k = 0; k < world->face_count && offered < world->item_capacity; k++) {
      const int16_t *v = world->faces[k].v;
      if (pick_face_on_far_half(world, v))
         continue;
      offered++;
      int at = world->item_count;
      draw_list_push_face(world, v, k + 1);
      if (!draw_list_depth_keeps_order(world->items[at].depth)) {
         pick_push_every_face(world);
         return;
      }
      if (!pick_face_holds_row(world, v, y))
         world->item_count = at;
   }
}

// Paints row y of the selection buffer as painting those faces far ones
// first over the whole buffer would leave it, at the integer corners the
// frame drew the visible faces from, clipped to that row alone (the rest
// of the buffer is left as it was, and the clipping rectangle stays on
// that row: only picks paint this buffer, and each sets its own). Each
// row of a triangle is worked out from its own edges, so clipping to a
// row leaves that row unchanged.
static void pick_paint_row(World *world, int y)
{
   pick_push_faces(world, y);
   draw_list_sort(world);

   BITMAP *selection = world->selection;
   memset(selection->line[y], 0, (size_t)selection->w * sizeof(uint16_t));
   set_clip_rect(selection, 0, y, selection->w - 1, y);
   const Vec3 *view = world->view_vertices;
   for (int i = 0; i < world->item_count; i++) {
      const DrawItem *item = &world->items[i];
      const Vec3 *p0 = &view[item->v[0]], *p1 = &view[item->v[1]], *p2 = &view[item->v[2]];
      triangle_fill(selection, (int)p0->x, (int)p0->y, (int)p1->x, (int)p1->y, (int)p2->x,
                    (int)p2->y, item->colour);
   }
}

// The centre of face k in model space, a little inside the unit sphere.
static Vec3 pick_face_centre(const World *world, int k)
{
   const Face *face = &world->faces[k];
   const Vec3 *a = &world->vertices[face->v[0]];
   const Vec3 *b = &world->vertices[face->v[1]];
   const Vec3 *c = &world->vertices[face->v[2]];
   Vec3 centre = {
      (a->x + b->x + c->x) * ONE_THIRD,
      (a->y + b->y + c->y) * ONE_THIRD,
      (a->z + b->z + c->z) * ONE_THIRD
   };
   return centre;
}

// Yaw about y, then pitch about x, that carry the target to the front:
// both in radians, wrapped into [0, 2 pi).
static void pick_aim_angles(World *world, const Vec3 *t)
{
   // The squares are summed in single precision like all geometry; the
   // angles come from the double-precision functions, since the float
   // overloads would not give exactly 0 for a target straight ahead.
   double ground = sqrt((double)(t->x * t->x + t->z * t->z));

   world->yaw = (float)(atan2((double)t->x, (double)t->z) - M_PI);
   if (world->yaw < 0.0f)
      world->yaw = (float)(world->yaw + 2.0 * M_PI);
   world->pitch = (float)atan2((double)t->y, ground);
   if (world->pitch < 0.0f)
      world->pitch = (float)(world->pitch + 2.0 * M_PI);
}

// Starts a new turn from whatever rotation the last frame showed.
static void pick_start_turn(World *world)
{
   if (world->turn_t >= 1.0f) {
      world->rotation = world->target_rotation;
   } else {
      QUAT shown;
      quat_slerp(&world->rotation, &world->target_rotation, world->turn_t, &shown, QUAT_SHORT);
      world->rotation = shown;
   }

   QUAT about_y, about_x;
   get_y_rotate_quat(&about_y, (float)(world->yaw * RADIANS_TO_ALLEGRO));
   get_x_rotate_quat(&about_x, (float)(world->pitch * RADIANS_TO_ALLEGRO));
   // quat_mul(p, q) applies p to a point first: the yaw, then the pitch.
   quat_mul(&about_y, &about_x, &world->target_rotation);
   world->turn_t = 0.0f;
}

// Turn speed in turn_t per logic step: a click d pixels from the middle
// takes about d / 2 steps to come round. A click at the very middle gives
// infinity, which ends the turn at the next step.
static_assert(PICK_MAX_SQUARED_DISTANCE == 2 * (SETTINGS_MAX_SIDE / 2) * (SETTINGS_MAX_SIDE / 2),
              "a click lies at most half the largest frame from its middle");

float world_pick_turn_speed(int32_t squared)
{
   float d = (float)sqrt((double)squared);
   return TURN_PIXELS_PER_STEP / d;
}

static float pick_turn_speed(const World *world, int x, int y)
{
   int dx = x - world->selection->w / 2;
   int dy = y - world->selection->h / 2;
   return world_pick_turn_speed(dx * dx + dy * dy);
}

bool world_pick_work_out(World *world, int x, int y, PickResult *result)
{
   if (x < 0 || y < 0 || x >= world->selection->w || y >= world->selection->h)
      return false;
   pick_paint_row(world, y);
   int c = getpixel(world->selection, x, y);
   if (c < 1)
      return false;
   result->face = c - 1;
   result->turn_speed = pick_turn_speed(world, x, y);
   return true;
}

void world_pick_apply(World *world, const PickResult *result)
{
   world->target = pick_face_centre(world, result->face);
   const Vec3 still = { 0.0f, 0.0f, 0.0f };
   particles_emit(world->particles, MARKER_SIZE, 1, &world->target, &still, 0.0f, 0.0f,
                  makecol(255, 0, 0), MARKER_LIFE, MARKER_DECAY);
   pick_aim_angles(world, &world->target);
   pick_start_turn(world);
   world->turn_speed = result->turn_speed;
   world->retarget = true;
   world->events.picked = true;
}

void world_turn_towards(World *world, const Vec3 *point, float distance)
{
   pick_aim_angles(world, point);
   pick_start_turn(world);
   world->turn_speed = TURN_PIXELS_PER_STEP / distance;
}

void world_pick(World *world, int x, int y)
{
   PickResult result;
   if (world_pick_work_out(world, x, y, &result))
      world_pick_apply(world, &result);
}
