// Planet mesh: the icosahedron, its subdivision and the vertex lookup.
#ifndef DUNECOIL_MESH_H
#define DUNECOIL_MESH_H

#include <stdint.h>

#include "math/vec3.h"

struct World;

// Three indices into the planet's vertices. The cross product
// (v[1] - v[0]) x (v[2] - v[0]) points towards the planet's centre.
struct Face {
   int16_t v[3];
};

// One edge of the planet's faces: two vertex indices, the lower first.
struct Edge {
   int16_t lo, hi;
};

enum { ICOSA_VERTEX_COUNT = 12, ICOSA_FACE_COUNT = 20 };

extern const Vec3 ICOSA_VERTICES[ICOSA_VERTEX_COUNT];
extern const uint8_t ICOSA_FACES[ICOSA_FACE_COUNT][3];

// Gives the World a new copy of the starting icosahedron: vertices,
// faces and both counts. Called by world_create before mesh_subdivide.
void mesh_load_icosahedron(World *world);

// One pass of subdivision: every face split in four, the edge midpoints
// pushed out onto the unit sphere and added once each. Replaces
// vertices, faces, vertex_count and face_count and touches nothing else.
// Called only by world_create, before the arrays sized by the counts.
void mesh_subdivide(World *world);

// Lists every edge of world's faces once into edges, which has room for
// 3 * face_count, in the order a walk of the faces meets each edge first
// (faces in order, each one's edges v0-v1, v1-v2, v2-v0); returns how
// many. Called by world_create once the mesh is built; allocates only
// for the time of the call.
int mesh_list_edges(const World *world, Edge *edges);

// Distance from the planet's centre to the nearest plane of its faces:
// the radius of the largest ball about the centre that the mesh holds.
// 0 when some face does not turn its inner side to the centre. Called by
// world_create once the mesh is built; reads only the mesh.
float mesh_inner_radius(const World *world);

// Position, counted from first, of the first vertex in [first, last) that
// is vec3_near to p; -1 when there is none.
int mesh_find_vertex(const Vec3 *p, const Vec3 *first, const Vec3 *last);

// True when every component of a and b differs by 0.001 or less.
bool vec3_near(const Vec3 *a, const Vec3 *b);

#endif
