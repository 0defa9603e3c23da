// Draw list: filling the frame's depth-keyed items and ordering them far to near.
#include "world/draw_list.h"

#include <stdlib.h>
#include <string.h>

#include "world/world.h"

// Depth keys are camera-space z in 1/256 units.
static const float DEPTH_UNITS = 256.0f;

// Edge grey falls linearly from white at depth 256 (z = 1) to black at
// depth 1024 (z = 4): grey = 255 - (depth * 255 - 65280) / 768.
static const int GREY_WHITE = 255;
static const int GREY_WHITE_DEPTH_TERM = 65280;   // 256 * 255
static const int GREY_FADE_SPAN = 768;            // 1024 - 256

static bool draw_list_full(const World *world)
{
   return world->item_count >= world->item_capacity;
}

static int depth_key(float z)
{
   return (int)(DEPTH_UNITS * z);
}

// Grey level of an edge at the given depth, or 0 or less when the edge is
// too far to be seen at all.
static int edge_grey(int depth)
{
   int grey = GREY_WHITE - (depth * GREY_WHITE - GREY_WHITE_DEPTH_TERM) / GREY_FADE_SPAN;
   return grey > GREY_WHITE ? GREY_WHITE : grey;
}

void draw_list_push_edge(World *world, int a, int b)
{
   if (draw_list_full(world))
      return;
   int lo = a < b ? a : b;
   int hi = a < b ? b : a;
   const Vec3 *p = &world->view_vertices[lo];
   const Vec3 *q = &world->view_vertices[hi];
   DrawItem *item = &world->items[world->item_count];
   item->kind = ITEM_EDGE;
   item->depth = (depth_key(p->z) + depth_key(q->z)) >> 1;
   item->v[0] = (int16_t)(int)p->x;
   item->v[1] = (int16_t)(int)p->y;
   item->v[2] = (int16_t)(int)q->x;
   item->v[3] = (int16_t)(int)q->y;

   int grey = edge_grey(item->depth);
   if (grey <= 0)
      return;
   item->colour = makecol(grey, grey, grey);
   world->item_count++;
}

void draw_list_push_face(World *world, const int16_t face[3], int colour)
{
   if (draw_list_full(world))
      return;
   const Vec3 *vv = world->view_vertices;
   DrawItem *item = &world->items[world->item_count];
   item->kind = ITEM_FACE;
   item->depth = (depth_key(vv[face[0]].z) + depth_key(vv[face[1]].z)
                  + depth_key(vv[face[2]].z)) / 3;
   item->v[0] = face[0];
   item->v[1] = face[1];
   item->v[2] = face[2];
   item->colour = colour;
   world->item_count++;
}

void draw_list_push_sprite(World *world, BITMAP *sprite, int x, int y, int depth, int blend)
{
   if (draw_list_full(world))
      return;
   // Only the choice of kind survives: how a glow blends is decided by
   // the snake's look when the frame is drawn.
   DrawItem *item = &world->items[world->item_count];
   item->kind = blend == -1 ? ITEM_SPRITE : ITEM_GLOW;
   item->depth = depth;
   item->sprite.bitmap = sprite;
   item->sprite.x = (int16_t)x;
   item->sprite.y = (int16_t)y;
   world->item_count++;
}

int draw_item_compare(const void *a, const void *b)
{
   const DrawItem *first = (const DrawItem *)a;
   const DrawItem *second = (const DrawItem *)b;
   return second->depth - first->depth;
}

// Depth keys in play lie between about 249 and 775; the counting sort
// covers this range with room to spare.
enum { SORT_DEPTHS = 2048 };

// Scratch of the sort: one frame's items and one count per depth. The
// game draws on one thread, so static storage serves every World.
static DrawItem sort_scratch[DRAW_LIST_CAPACITY];
static int sort_first[SORT_DEPTHS];

bool draw_list_depth_keeps_order(int32_t depth)
{
   return depth >= 0 && depth < SORT_DEPTHS;
}

static bool draw_list_depths_sortable(const World *world)
{
   if (world->item_count > DRAW_LIST_CAPACITY)
      return false;
   for (int i = 0; i < world->item_count; i++)
      if (!draw_list_depth_keeps_order(world->items[i].depth))
         return false;
   return true;
}

void draw_list_sort(World *world)
{
   int n = world->item_count;
   if (!draw_list_depths_sortable(world)) {
      qsort(world->items, (size_t)n, sizeof(DrawItem), draw_item_compare);
      return;
   }
   // Count each depth, turn the counts into first places, farthest depth
   // first, then deal the items out in push order.
   memset(sort_first, 0, sizeof sort_first);
   for (int i = 0; i < n; i++)
      sort_first[world->items[i].depth]++;
   int place = 0;
   for (int d = SORT_DEPTHS - 1; d >= 0; d--) {
      int count = sort_first[d];
      sort_first[d] = place;
      place += count;
   }
   for (int i = 0; i < n; i++)
      sort_scratch[sort_first[world->items[i].depth]++] = world->items[i];
   memcpy(world->items, sort_scratch, sizeof(DrawItem) * (size_t)n);
}
