// Tests of the planet mesh: the icosahedron, its subdivision and the vertex lookup.
#include <math.h>

#include <algorithm>
#include <set>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "world/mesh.h"
#include "world/world.h"
#include "support.h"

namespace {

// A World holding only a mesh: the icosahedron, subdivided `passes` times.
// The rest of the record stays as the constructor left it.
void load_icosahedron(World *world, int passes)
{
   mesh_load_icosahedron(world);
   for (int p = 0; p < passes; p++)
      mesh_subdivide(world);
}

Vec3 sub(const Vec3 &a, const Vec3 &b) { return { a.x - b.x, a.y - b.y, a.z - b.z }; }

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
   return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

float dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// What one pass must give for the midpoint of a and b.
Vec3 expected_midpoint(const Vec3 &a, const Vec3 &b)
{
   Vec3 sum = { a.x + b.x, a.y + b.y, a.z + b.z };
   float scale = 1.0f / vec3_length(&sum);
   return { sum.x * scale, sum.y * scale, sum.z * scale };
}

void expect_same_vec(const Vec3 &got, const Vec3 &want)
{
   EXPECT_EQ(got.x, want.x);
   EXPECT_EQ(got.y, want.y);
   EXPECT_EQ(got.z, want.z);
}

void expect_face(const Face &face, int i0, int i1, int i2)
{
   EXPECT_EQ(face.v[0], i0);
   EXPECT_EQ(face.v[1], i1);
   EXPECT_EQ(face.v[2], i2);
}

struct MeshSize {
   int lod;
   int vertices;
   int faces;
   int edges;
};

const MeshSize MESH_SIZES[] = {
   // lod  vertices  faces  edges
   {  0,     12,      20,    30 },
   {  1,     42,      80,   120 },
   {  2,    162,     320,   480 },
   {  3,    642,    1280,  1920 },
   {  4,   2562,    5120,  7680 },
};

void PrintTo(const MeshSize &size, std::ostream *out) { *out << "lod " << size.lod; }

class MeshSizes : public ::testing::TestWithParam<MeshSize> {};

} // namespace

TEST(Mesh, IcosahedronTablesHoldTheExactCoordinates)
{
   const float a = 0.525731086730957f, b = 0.8506507873535156f;
   expect_same_vec(ICOSA_VERTICES[0], { -a, 0.0f, b });
   expect_same_vec(ICOSA_VERTICES[3], { a, 0.0f, -b });
   expect_same_vec(ICOSA_VERTICES[6], { 0.0f, -b, a });
   expect_same_vec(ICOSA_VERTICES[9], { -b, a, 0.0f });
   expect_same_vec(ICOSA_VERTICES[11], { -b, -a, 0.0f });
   EXPECT_EQ(ICOSA_FACES[0][0], 0); EXPECT_EQ(ICOSA_FACES[0][1], 4); EXPECT_EQ(ICOSA_FACES[0][2], 1);
   EXPECT_EQ(ICOSA_FACES[13][0], 11); EXPECT_EQ(ICOSA_FACES[13][1], 0); EXPECT_EQ(ICOSA_FACES[13][2], 6);
   EXPECT_EQ(ICOSA_FACES[19][0], 7); EXPECT_EQ(ICOSA_FACES[19][1], 2); EXPECT_EQ(ICOSA_FACES[19][2], 11);
}

TEST_P(MeshSizes, CountsWindingAndUnitLength)
{
   const MeshSize &size = GetParam();
   World world;
   load_icosahedron(&world, size.lod);

   ASSERT_EQ(world.vertex_count, size.vertices);
   ASSERT_EQ(world.face_count, size.faces);

   // Every index in range, every vertex used, every edge shared by two
   // faces; the newest vertex is the last entry of the array.
   std::set<std::pair<int, int>> edges;
   std::set<int> used;
   int highest = -1;
   int outward = 0;
   for (int f = 0; f < world.face_count; f++) {
      const Face &face = world.faces[f];
      for (int k = 0; k < 3; k++) {
         int from = face.v[k], to = face.v[(k + 1) % 3];
         ASSERT_GE(from, 0);
         ASSERT_LT(from, world.vertex_count);
         used.insert(from);
         highest = std::max(highest, from);
         edges.insert({ std::min(from, to), std::max(from, to) });
      }
      // The face's plane lies beyond the centre as seen from v0, so an
      // inward normal has a negative dot product with v0.
      const Vec3 &v0 = world.vertices[face.v[0]];
      Vec3 n = cross(sub(world.vertices[face.v[1]], v0), sub(world.vertices[face.v[2]], v0));
      if (dot(n, v0) >= 0.0f)
         outward++;
   }
   EXPECT_EQ(outward, 0) << "faces whose cross product does not point inwards";
   EXPECT_EQ((int)edges.size(), size.edges);
   EXPECT_EQ((int)used.size(), size.vertices);
   EXPECT_EQ(highest, size.vertices - 1);

   float worst = 0.0f;
   for (int i = 0; i < world.vertex_count; i++)
      worst = std::max(worst, fabsf(vec3_length(&world.vertices[i]) - 1.0f));
   EXPECT_LE(worst, 3.0e-7f);

   // No vertex made twice: the lookup found every shared midpoint.
   for (int i = ICOSA_VERTEX_COUNT; i < world.vertex_count; i++)
      EXPECT_EQ(mesh_find_vertex(&world.vertices[i], world.vertices, world.vertices + i), -1)
         << "vertex " << i << " repeats an earlier one";
}

// The inner radius is the distance to the nearest face plane: no face's
// plane is nearer, one of them is that near, and it grows with each pass
// towards the unit sphere the vertices lie on.
TEST_P(MeshSizes, InnerRadiusIsTheNearestFacePlane)
{
   World world;
   load_icosahedron(&world, GetParam().lod);
   float inner = mesh_inner_radius(&world);
   float nearest = 2.0f;
   for (int f = 0; f < world.face_count; f++) {
      const Face &face = world.faces[f];
      const Vec3 &a = world.vertices[face.v[0]];
      Vec3 n = cross(sub(world.vertices[face.v[1]], a), sub(world.vertices[face.v[2]], a));
      nearest = std::min(nearest, -dot(n, a) / vec3_length(&n));
   }
   EXPECT_NEAR(inner, nearest, 1e-5f);
   EXPECT_LT(inner, 1.0f);
   if (GetParam().lod > 0) {
      World coarser;
      load_icosahedron(&coarser, GetParam().lod - 1);
      EXPECT_GT(inner, mesh_inner_radius(&coarser));
   }
}

// The icosahedron's inscribed ball, from its edge a: r = a (3 + sqrt 5) sqrt 3 / 12
// with the circumradius a sin(2 pi / 5) scaled to 1. A face turned inside out
// puts the centre on its outer side, and then no ball is claimed.
TEST(Mesh, InnerRadiusOfTheIcosahedronAndOfATurnedFace)
{
   World world;
   load_icosahedron(&world, 0);
   const double PI = 3.14159265358979323846;
   double ratio = (3.0 + sqrt(5.0)) * sqrt(3.0) / 12.0 / sin(2.0 * PI / 5.0);
   EXPECT_NEAR(mesh_inner_radius(&world), ratio, 1e-6);
   std::swap(world.faces[7].v[1], world.faces[7].v[2]);
   EXPECT_EQ(mesh_inner_radius(&world), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Lod, MeshSizes, ::testing::ValuesIn(MESH_SIZES),
                         [](const ::testing::TestParamInfo<MeshSize> &info) {
                            return "lod" + std::to_string(info.param.lod);
                         });

TEST(Mesh, OnePassNumbersVerticesInTheOrderFacesReachTheirEdges)
{
   World world;
   load_icosahedron(&world, 1);
   const Vec3 *ico = ICOSA_VERTICES;

   // First old face (0, 4, 1): midpoints of 0-4, 4-1, 1-0.
   expect_same_vec(world.vertices[12], expected_midpoint(ico[0], ico[4]));
   expect_same_vec(world.vertices[13], expected_midpoint(ico[4], ico[1]));
   expect_same_vec(world.vertices[14], expected_midpoint(ico[1], ico[0]));
   EXPECT_NEAR(world.vertices[12].x, -0.309017f, 1e-6f);
   EXPECT_NEAR(world.vertices[12].y, 0.5f, 1e-6f);
   EXPECT_NEAR(world.vertices[12].z, 0.809017f, 1e-6f);
   EXPECT_NEAR(world.vertices[14].x, 0.0f, 1e-7f);
   EXPECT_NEAR(world.vertices[14].y, 0.0f, 1e-7f);
   EXPECT_NEAR(world.vertices[14].z, 1.0f, 1e-7f);
   expect_face(world.faces[0], 0, 12, 14);
   expect_face(world.faces[1], 4, 13, 12);
   expect_face(world.faces[2], 1, 14, 13);
   expect_face(world.faces[3], 12, 13, 14);

   // Second old face (0, 9, 4): two new midpoints, and 4-0 found again.
   expect_same_vec(world.vertices[15], expected_midpoint(ico[0], ico[9]));
   expect_same_vec(world.vertices[16], expected_midpoint(ico[9], ico[4]));
   expect_face(world.faces[4], 0, 15, 12);
   expect_face(world.faces[5], 9, 16, 15);
   expect_face(world.faces[6], 4, 12, 16);
   expect_face(world.faces[7], 15, 16, 12);
}

TEST(Mesh, LaterPassesStartFromThePreviousMesh)
{
   World once, twice;
   load_icosahedron(&once, 1);
   load_icosahedron(&twice, 2);

   for (int i = 0; i < once.vertex_count; i++)
      expect_same_vec(twice.vertices[i], once.vertices[i]);
   // Faces 4k..4k+3 replace old face k; the corners come first.
   for (int k = 0; k < once.face_count; k++)
      for (int corner = 0; corner < 3; corner++)
         EXPECT_EQ(twice.faces[4 * k + corner].v[0], once.faces[k].v[corner]) << "face " << k;
   const Face &old = once.faces[0];
   expect_same_vec(twice.vertices[once.vertex_count],
                   expected_midpoint(once.vertices[old.v[0]], once.vertices[old.v[1]]));
}

TEST(Mesh, NearToleranceIsAThousandthPerComponent)
{
   const Vec3 origin = { 0.25f, -0.5f, 0.75f };
   const Vec3 close = { 0.25f + 0.0009f, -0.5f - 0.0009f, 0.75f + 0.0009f };
   EXPECT_TRUE(vec3_near(&origin, &close));
   EXPECT_TRUE(vec3_near(&close, &origin));

   const Vec3 apart[] = {
      { 0.25f + 0.0011f, -0.5f, 0.75f },
      { 0.25f, -0.5f - 0.0011f, 0.75f },
      { 0.25f, -0.5f, 0.75f + 0.0011f },
   };
   for (const Vec3 &p : apart) {
      EXPECT_FALSE(vec3_near(&origin, &p)) << p.x << " " << p.y << " " << p.z;
      EXPECT_FALSE(vec3_near(&p, &origin));
   }

   // The bound itself is near.
   const Vec3 zero = { 0.0f, 0.0f, 0.0f };
   const Vec3 bound = { 0.001f, -0.001f, 0.001f };
   EXPECT_TRUE(vec3_near(&zero, &bound));
}

TEST(Mesh, FindVertexGivesTheFirstMatchCountedFromFirst)
{
   const Vec3 points[] = {
      { 1.0f, 0.0f, 0.0f },
      { 0.0f, 1.0f, 0.0f },
      { 0.0f, 1.0005f, 0.0f },
      { 0.0f, 0.0f, 1.0f },
   };
   const Vec3 probe = { 0.0f, 1.0002f, 0.0f };
   const Vec3 *end = points + 4;

   EXPECT_EQ(mesh_find_vertex(&probe, points, end), 1);
   EXPECT_EQ(mesh_find_vertex(&probe, points + 1, end), 0);
   EXPECT_EQ(mesh_find_vertex(&probe, points + 2, end), 0);
   EXPECT_EQ(mesh_find_vertex(&probe, points + 3, end), -1);
   EXPECT_EQ(mesh_find_vertex(&probe, points, points), -1);
   EXPECT_EQ(mesh_find_vertex(&points[3], points, points + 3), -1) << "last is excluded";
   EXPECT_EQ(mesh_find_vertex(&points[3], points, end), 3);
}

// The edge list holds each edge of the faces once, lower vertex first, in
// the order a walk of the faces (v0-v1, v1-v2, v2-v0 of each) first meets
// it: the order the wireframe offers them in.
TEST(Mesh, EdgeListTakesEachEdgeAtItsFirstOfferInTheWalk)
{
   ScratchDir dir;
   test_set_depth(16);
   for (int lod = 0; lod <= 3; lod++) {
      World world;
      world_create(&world, lod);
      std::vector<std::pair<int, int>> expected;
      std::set<std::pair<int, int>> met;
      for (int f = 0; f < world.face_count; f++)
         for (int k = 0; k < 3; k++) {
            int a = world.faces[f].v[k], b = world.faces[f].v[(k + 1) % 3];
            std::pair<int, int> edge(std::min(a, b), std::max(a, b));
            if (met.insert(edge).second)
               expected.push_back(edge);
         }
      std::vector<Edge> listed((size_t)world.face_count * 3);
      ASSERT_EQ(mesh_list_edges(&world, listed.data()), (int)expected.size()) << "lod " << lod;
      for (size_t i = 0; i < expected.size(); i++) {
         EXPECT_EQ(listed[i].lo, expected[i].first) << "lod " << lod << " edge " << i;
         EXPECT_EQ(listed[i].hi, expected[i].second) << "lod " << lod << " edge " << i;
      }
      EXPECT_EQ(world.edge_count, (int)expected.size());
   }
}
