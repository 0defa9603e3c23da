// World: making one game, its logic step, and releasing everything it owns.
#include "world/world.h"

#include <string.h>

#include "files/picture.h"
#include "snake/movement.h"
#include "world/follow.h"
#include "world/steer.h"

// A turn_t of 1 or more means no turn is in progress; a fresh game starts
// well past that so the first frames show the identity rotation.
static const float TURN_SETTLED = 99.0f;

// Before the first click the snake aims at the point facing the viewer.
static const Vec3 FIRST_TARGET = { 0.0f, 0.0f, -1.0f };

World::World()
   : vertex_count(0), face_count(0), vertices(nullptr), view_vertices(nullptr),
     faces(nullptr), yaw(0.0f), pitch(0.0f), edges(nullptr), edge_count(0), items(nullptr),
     item_count(0), item_capacity(0), selection(nullptr), rotation(),
     target_rotation(), turn_t(0.0f), turn_speed(0.0f), backdrop(nullptr),
     particles(nullptr), target(), snake(), face_normals(nullptr),
     retarget(false), wireframe(false), f11_held(false), events(), steer_keys(0),
     follow_head(false), inner_radius(0.0f), face_grey_depth(0), face_greys()
{
}

World::~World()
{
   world_destroy(this);
}

// Everything of a game but its backdrop; the snake with its pictures or
// without.
static void world_build(World *world, int lod, bool pictures)
{
   world->yaw = 0.0f;
   world->pitch = 0.0f;
   mesh_load_icosahedron(world);
   for (int pass = 0; pass < lod; pass++)
      mesh_subdivide(world);

   // Sized by the final mesh; every frame writes these before reading them.
   int vertices = world->vertex_count;
   world->face_normals = new Vec3[world->face_count];
   world->view_vertices = new Vec3[vertices];
   // The wireframe's edges never change: listed once for every frame.
   world->edges = new Edge[(size_t)world->face_count * 3];
   world->edge_count = mesh_list_edges(world, world->edges);
   world->inner_radius = mesh_inner_radius(world);

   world->item_capacity = DRAW_LIST_CAPACITY;
   world->items = new DrawItem[DRAW_LIST_CAPACITY];
   memset(world->items, 0, sizeof(DrawItem) * DRAW_LIST_CAPACITY);

   world->turn_t = TURN_SETTLED;
   world->turn_speed = 0.0f;
   world->target_rotation = identity_quat;
   world->rotation = identity_quat;
   world->particles = new ParticleSet;
   world->target = FIRST_TARGET;
   if (pictures)
      snake_create(&world->snake);
   else
      snake_create_logic(&world->snake);
   world->retarget = true;
   world->wireframe = false;
   world->f11_held = false;
   world->wireframe_key = KEY_F11;
   world->follow_head = false;
   world_events_clear(&world->events);
}

void world_create(World *world, int lod)
{
   // The picture comes first: a missing file ends the game before
   // anything else is made.
   world->backdrop = picture_load("mars.bmp", "%s: %s\n");
   world_build(world, lod, true);
}

void world_create_logic(World *world, int lod)
{
   world_build(world, lod, false);
}

// The wireframe key (F11 unless the player chose another) toggles the wireframe once per press,
// however long it is held.
static void world_watch_f11(World *world)
{
   int k = world->wireframe_key;
   if (k <= 0 || k >= KEY_MAX || !key[k]) {
      world->f11_held = false;
      return;
   }
   if (!world->f11_held)
      world->wireframe = !world->wireframe;
   world->f11_held = true;
}

int world_tick(World *world)
{
   // Not clamped: a turn may end a little past 1, which still counts as done.
   if (world->turn_t < 1.0f)
      world->turn_t += world->turn_speed;
   particles_update(world->particles);
   steer_apply(world);

   int score = snake_step(&world->snake, &world->target, world->retarget, &world->events);
   if (score != -1) {
      world->events.bitten = true;
      return score;
   }

   world->retarget = false;
   follow_apply(world);
   world_watch_f11(world);
   return -1;
}

// The snake's teardown does not clear its pointers; clearing them here
// keeps a second teardown of the same World from releasing them again.
static void world_forget_snake_bitmaps(Snake *snake)
{
   for (int i = 0; i < SNAKE_SPRITE_COUNT; i++)
      snake->sprites[i] = nullptr;
   for (int k = 0; k < MOLECULE_COUNT; k++)
      snake->molecules[k].label = nullptr;
}

void world_destroy(World *world)
{
   delete[] world->vertices;
   delete[] world->view_vertices;
   delete[] world->faces;
   delete[] world->edges;
   delete[] world->items;
   world->vertices = nullptr;
   world->view_vertices = nullptr;
   world->faces = nullptr;
   world->edges = nullptr;
   world->edge_count = 0;
   world->items = nullptr;

   // destroy_bitmap takes null: a World never drawn has no selection.
   destroy_bitmap(world->selection);
   world->selection = nullptr;
   destroy_bitmap(world->backdrop);
   world->backdrop = nullptr;
   delete world->particles;
   world->particles = nullptr;
   delete[] world->face_normals;
   world->face_normals = nullptr;

   snake_destroy(&world->snake);
   world_forget_snake_bitmaps(&world->snake);
}
