// Draw list: the depth-keyed items of a frame or a pick, and their order.
#ifndef DUNECOIL_DRAW_LIST_H
#define DUNECOIL_DRAW_LIST_H

#include <stdint.h>
#include <allegro.h>

struct World;

enum DrawItemKind {
   ITEM_EDGE = 0,
   ITEM_FACE = 1,
   ITEM_SPRITE = 2,
   ITEM_GLOW = 3
};

// The sprite view of an item's payload.
struct DrawSprite {
   BITMAP *bitmap;     // not owned
   int16_t x, y;       // screen position of the sprite's centre
};

struct DrawItem {
   int32_t depth;      // 256 x camera-space z; larger is farther
   int32_t kind;       // a DrawItemKind
   union {
      int16_t v[4];        // edge: x0, y0, x1, y1; face: three vertex indices
      DrawSprite sprite;   // ITEM_SPRITE and ITEM_GLOW
   };
   int32_t colour;     // edges and faces only
};

// Adds the wireframe edge between planet vertices a and b (either order),
// from the lower one to the higher, grey by depth; an edge at depth 1024
// or more is not added. Ignored when the list is full. The frame offers
// each edge of World::edges once. Reads view_vertices; allocates nothing.
void draw_list_push_edge(World *world, int a, int b);

// Adds a filled triangle over three planet vertices with the caller's
// colour, at the mean depth of its vertices. Ignored when the list is full.
void draw_list_push_face(World *world, const int16_t face[3], int colour);

// Adds a sprite centred at (x, y): ITEM_SPRITE for blend -1, ITEM_GLOW
// for any other value. Ignored when the list is full.
void draw_list_push_sprite(World *world, BITMAP *sprite, int x, int y, int depth, int blend);

// qsort comparator: farthest item first.
int draw_item_compare(const void *a, const void *b);

// Sorts the first item_count items farthest first, items of equal depth
// keeping the order in which they were pushed: the order a stable sort
// with draw_item_compare gives. Allocates nothing (the C library's qsort
// takes a buffer from malloc on every call); depths outside the range met
// in play fall back to qsort.
void draw_list_sort(World *world);

// True when draw_list_sort puts an item of this depth in its place by
// counting: among such items those of equal depth keep their push order,
// so any subset of them sorts into the order it takes in the whole.
bool draw_list_depth_keeps_order(int32_t depth);

#endif
