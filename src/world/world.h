// World: one whole game, its creation, its logic step and its teardown.
#ifndef DUNECOIL_WORLD_H
#define DUNECOIL_WORLD_H

#include <stdint.h>
#include <allegro.h>

#include "math/vec3.h"
#include "snake/events.h"
#include "snake/particles.h"
#include "snake/snake.h"
#include "world/draw_list.h"
#include "world/mesh.h"

enum { DRAW_LIST_CAPACITY = 10000 };

// Greys a shaded face can take: 0 to 191, the grey of a face square to the viewer.
enum { FACE_GREY_LEVELS = 192 };

// The turning keys held for a step, as bits of World::steer_keys.
enum { STEER_LEFT = 1, STEER_RIGHT = 2 };

// A game. Made with new (which leaves the owned arrays null), filled by
// world_create, ended by one delete whose destructor is world_destroy.
// Field order is part of the design; see each field for who writes it.
struct World {
   int32_t vertex_count;
   int32_t face_count;
   Vec3 *vertices;          // model space, each of length 1
   Vec3 *view_vertices;     // per frame: screen x, y in pixels; camera z
   Face *faces;
   float yaw;               // radians, [0, 2 pi): turn from the last pick
   float pitch;             // radians, [0, 2 pi)
   Edge *edges;             // each edge of the faces once, in the order the faces meet them
   int32_t edge_count;
   DrawItem *items;         // the draw list
   int32_t item_count;
   int32_t item_capacity;
   BITMAP *selection;       // 16-bit pick buffer of the frame's size; a pick paints only its own row
   QUAT rotation;           // start of the current turn, or the rotation shown
   QUAT target_rotation;    // where the current turn ends
   float turn_t;            // 0 at a turn's start; >= 1 means settled
   float turn_speed;        // added to turn_t per logic step
   BITMAP *backdrop;        // the Mars picture
   ParticleSet *particles;
   Vec3 target;             // model-space point the snake steers for
   Snake snake;
   Vec3 *face_normals;      // per solid frame: camera-space, not normalised
   bool retarget;           // the next step aims the snake at target
   bool wireframe;          // draw edges instead of shaded faces
   bool f11_held;           // the wireframe key was down at the last logic step
   int wireframe_key;       // the key (a scan code) that toggles the wireframe: F11 until the
                            // shell sets the player's
   WorldEvents events;      // what the steps and picks did; the shell reads and clears it
   uint8_t steer_keys;      // STEER_* held for the next step; the shell sets it before each world_tick
   bool follow_head;        // a key has steered in this game: the view keeps the head in sight
   float inner_radius;      // set by world_create: the mesh holds the ball of this radius about
                            // the centre (mesh_inner_radius); 0 claims nothing
   int face_grey_depth;     // colour depth face_greys was made for; 0 before the first solid frame
   int32_t face_greys[FACE_GREY_LEVELS];  // makecol(g, g, g) at that depth, made by the frame

   World();
   ~World();
   World(const World &) = delete;
   World &operator=(const World &) = delete;
};

// Makes a newly constructed World ready for a game at level of detail
// lod (0 to 4): loads "mars.bmp" (or ends the process), builds the mesh,
// allocates everything the game will use, creates the snake. Reads the
// current colour depth and font, so it runs after a graphics mode is set
// (or, headless, after set_color_depth).
void world_create(World *world, int lod);

// The same game, with the same rand() draws, for a replay's check: no
// picture is read and no sprite or label is made (snake_create_logic), so
// it needs no file, no colour depth and no font. Never drawn or picked
// on; only world_tick and world_pick_apply act on it.
void world_create_logic(World *world, int lod);

// One logic step: the turn advances, the particles move, the keys in
// steer_keys turn the snake, the snake steps, the view follows a snake
// steered by keys, F11 is polled. Returns -1 while the game goes on, else the final
// score. Adds the step's meals and a bite to world->events without
// clearing what is there. Allocates nothing but the label of an eaten
// molecule.
int world_tick(World *world);

// Releases everything world_create acquired, ending with the snake.
// Runs as the World's destructor; never call it directly on a World that
// will still be deleted.
void world_destroy(World *world);

#endif
