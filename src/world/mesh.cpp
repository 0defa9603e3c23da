// Planet mesh: the icosahedron the planet starts from and its subdivision onto the unit sphere.
#include "world/mesh.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "world/world.h"

// The two coordinates of a unit icosahedron: 1 / sqrt(1 + phi^2) and
// phi / sqrt(1 + phi^2), as the nearest floats.
static const float ICOSA_A = 0.525731086730957f;
static const float ICOSA_B = 0.8506507873535156f;

// Points closer than this in every axis are one vertex: the two faces
// beside an edge compute its midpoint from opposite ends, and the results
// need not agree in their last bits.
static const float VERTEX_TOLERANCE = 0.001f;

const Vec3 ICOSA_VERTICES[ICOSA_VERTEX_COUNT] = {
   //     x         y         z
   { -ICOSA_A,  0.0f,     ICOSA_B },
   {  ICOSA_A,  0.0f,     ICOSA_B },
   { -ICOSA_A,  0.0f,    -ICOSA_B },
   {  ICOSA_A,  0.0f,    -ICOSA_B },
   {  0.0f,     ICOSA_B,  ICOSA_A },
   {  0.0f,     ICOSA_B, -ICOSA_A },
   {  0.0f,    -ICOSA_B,  ICOSA_A },
   {  0.0f,    -ICOSA_B, -ICOSA_A },
   {  ICOSA_B,  ICOSA_A,  0.0f    },
   { -ICOSA_B,  ICOSA_A,  0.0f    },
   {  ICOSA_B, -ICOSA_A,  0.0f    },
   { -ICOSA_B, -ICOSA_A,  0.0f    }
};

// Wound so that (v1 - v0) x (v2 - v0) points into the planet.
const uint8_t ICOSA_FACES[ICOSA_FACE_COUNT][3] = {
   // i0  i1  i2
   {  0,  4,  1 },
   {  0,  9,  4 },
   {  9,  5,  4 },
   {  4,  5,  8 },
   {  4,  8,  1 },
   {  8, 10,  1 },
   {  8,  3, 10 },
   {  5,  3,  8 },
   {  5,  2,  3 },
   {  2,  7,  3 },
   {  7, 10,  3 },
   {  7,  6, 10 },
   {  7, 11,  6 },
   { 11,  0,  6 },
   {  0,  1,  6 },
   {  6,  1, 10 },
   {  9,  0, 11 },
   {  9, 11,  2 },
   {  9,  2,  5 },
   {  7,  2, 11 }
};

bool vec3_near(const Vec3 *a, const Vec3 *b)
{
   return fabsf(a->x - b->x) <= VERTEX_TOLERANCE
       && fabsf(a->y - b->y) <= VERTEX_TOLERANCE
       && fabsf(a->z - b->z) <= VERTEX_TOLERANCE;
}

int mesh_find_vertex(const Vec3 *p, const Vec3 *first, const Vec3 *last)
{
   for (const Vec3 *v = first; v < last; v++) {
      if (vec3_near(p, v))
         return (int)(v - first);
   }
   return -1;
}

// The middle of the edge a-b, pushed out onto the unit sphere.
static Vec3 edge_midpoint(const Vec3 *a, const Vec3 *b)
{
   Vec3 sum = { a->x + b->x, a->y + b->y, a->z + b->z };
   float scale = 1.0f / vec3_length(&sum);
   Vec3 mid = { sum.x * scale, sum.y * scale, sum.z * scale };
   return mid;
}

// Splits one face into four. The vertices made so far in this pass are
// vertices[first_new .. *count - 1]; midpoints not among them are appended.
static void split_face(Vec3 *vertices, int first_new, int *count, const Face *face, Face *out)
{
   int a = face->v[0], b = face->v[1], c = face->v[2];
   Vec3 mid[3] = {
      edge_midpoint(&vertices[a], &vertices[b]),
      edge_midpoint(&vertices[b], &vertices[c]),
      edge_midpoint(&vertices[c], &vertices[a])
   };
   int found[3];
   int index[3];

   // All three lookups see the same vertices, so that none of this face's
   // own midpoints can be matched against another of them.
   for (int k = 0; k < 3; k++)
      found[k] = mesh_find_vertex(&mid[k], vertices + first_new, vertices + *count);
   for (int k = 0; k < 3; k++) {
      if (found[k] >= 0) {
         index[k] = first_new + found[k];
      } else {
         vertices[*count] = mid[k];
         index[k] = *count;
         (*count)++;
      }
   }

   int ab = index[0], bc = index[1], ca = index[2];
   const int corners[4][3] = {
      { a,  ab, ca },
      { b,  bc, ab },
      { c,  ca, bc },
      { ab, bc, ca }
   };
   for (int f = 0; f < 4; f++)
      for (int k = 0; k < 3; k++)
         out[f].v[k] = (int16_t)corners[f][k];
}

void mesh_load_icosahedron(World *world)
{
   world->vertices = new Vec3[ICOSA_VERTEX_COUNT];
   world->faces = new Face[ICOSA_FACE_COUNT];
   for (int i = 0; i < ICOSA_VERTEX_COUNT; i++)
      world->vertices[i] = ICOSA_VERTICES[i];
   // The table's bytes widen to the mesh's 16-bit indices.
   for (int f = 0; f < ICOSA_FACE_COUNT; f++)
      for (int k = 0; k < 3; k++)
         world->faces[f].v[k] = ICOSA_FACES[f][k];
   world->vertex_count = ICOSA_VERTEX_COUNT;
   world->face_count = ICOSA_FACE_COUNT;
}

void mesh_subdivide(World *world)
{
   int old_vertices = world->vertex_count;
   int old_faces = world->face_count;
   // Every edge borders two faces, so there are F * 3 / 2 edges, each
   // giving one new vertex.
   int new_vertex_count = old_vertices + old_faces + old_faces / 2;
   int new_face_count = 4 * old_faces;
   Vec3 *vertices = new Vec3[new_vertex_count];
   Face *faces = new Face[new_face_count];
   int count = old_vertices;

   // Old vertices keep their indices, so the old faces still read right.
   memcpy(vertices, world->vertices, sizeof(Vec3) * (size_t)old_vertices);
   for (int f = 0; f < old_faces; f++)
      split_face(vertices, old_vertices, &count, &world->faces[f], &faces[4 * f]);

   delete[] world->vertices;
   delete[] world->faces;
   world->vertices = vertices;
   world->faces = faces;
   world->vertex_count = new_vertex_count;
   world->face_count = new_face_count;
}

// One offer of an edge by a face: the pair, and where in the walk it came.
struct EdgeOffer {
   int16_t lo, hi;
   int32_t at;
};

static bool edge_offer_before(const EdgeOffer &a, const EdgeOffer &b)
{
   if (a.lo != b.lo)
      return a.lo < b.lo;
   if (a.hi != b.hi)
      return a.hi < b.hi;
   return a.at < b.at;
}

int mesh_list_edges(const World *world, Edge *edges)
{
   // Every offer in walk order; sorted by pair, the first of each run of
   // equal pairs is the first meeting, and those go out in walk order.
   std::vector<EdgeOffer> offers;
   offers.reserve((size_t)world->face_count * 3);
   for (int f = 0; f < world->face_count; f++)
      for (int k = 0; k < 3; k++) {
         int a = world->faces[f].v[k], b = world->faces[f].v[(k + 1) % 3];
         offers.push_back({ (int16_t)(a < b ? a : b), (int16_t)(a < b ? b : a),
                            (int32_t)offers.size() });
      }
   std::sort(offers.begin(), offers.end(), edge_offer_before);
   std::vector<EdgeOffer> first;
   for (size_t i = 0; i < offers.size(); i++)
      if (i == 0 || offers[i].lo != offers[i - 1].lo || offers[i].hi != offers[i - 1].hi)
         first.push_back(offers[i]);
   std::sort(first.begin(), first.end(),
             [](const EdgeOffer &a, const EdgeOffer &b) { return a.at < b.at; });
   for (size_t i = 0; i < first.size(); i++)
      edges[i] = { first[i].lo, first[i].hi };
   return (int)first.size();
}

// In double, so that the nearest plane is found to well under a pixel on
// any screen; a face's inward normal n gives its plane's distance as
// -(n . v0) / |n|.
float mesh_inner_radius(const World *world)
{
   double nearest = 1.0;
   for (int f = 0; f < world->face_count; f++) {
      const int16_t *v = world->faces[f].v;
      const Vec3 &p = world->vertices[v[0]], &q = world->vertices[v[1]], &r = world->vertices[v[2]];
      double ax = q.x - p.x, ay = q.y - p.y, az = q.z - p.z;
      double bx = r.x - p.x, by = r.y - p.y, bz = r.z - p.z;
      double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
      double length = sqrt(nx * nx + ny * ny + nz * nz);
      double distance = length > 0.0 ? -(nx * p.x + ny * p.y + nz * p.z) / length : 0.0;
      nearest = std::min(nearest, distance);
   }
   return nearest > 0.0 ? (float)nearest : 0.0f;
}
