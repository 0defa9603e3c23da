// Tests of the molecules: the gas table, the label pictures, the seeded placement and the release of old labels.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "math/random.h"
#include "snake/molecule.h"
#include "snake/snake.h"
#include "support.h"

namespace {

// A seed whose first rand() value gives the kind wanted.
unsigned seed_for_kind(int kind)
{
   for (unsigned seed = 1;; seed++) {
      srand(seed);
      if ((rand() & 15) == kind)
         return seed;
   }
}

Molecule spawned_kind(int kind)
{
   Molecule m{};
   srand(seed_for_kind(kind));
   molecule_spawn(&m);
   return m;
}

int pink(void) { return makecol(255, 0, 255); }
int white(void) { return makecol(255, 255, 255); }

// The glyph the library's font draws for c, on pink, in a bitmap of its own.
BITMAP *glyph_alone(char c)
{
   BITMAP *g = create_bitmap(8, 8);
   const char text[2] = { c, '\0' };
   clear_to_color(g, pink());
   textout_ex(g, font, text, 0, 0, white(), -1);
   return g;
}

// Every pixel of the label either matches the glyph placed at its corner,
// or is pink where no glyph lies.
void expect_label(BITMAP *label, const std::string &text, const int *drops)
{
   for (size_t j = 0; j < text.size(); j++) {
      BITMAP *g = glyph_alone(text[j]);
      for (int y = 0; y < label->h; y++) {
         for (int x = 0; x < 8; x++) {
            const int gy = y - drops[j];
            const bool in_glyph = gy >= 0 && gy < 8;
            const int want = in_glyph ? getpixel(g, x, gy) : pink();
            ASSERT_EQ(getpixel(label, (int)(8 * j) + x, y), want)
               << "char " << j << " at (" << x << ", " << y << ")";
         }
      }
      destroy_bitmap(g);
   }
}

int white_pixels_in_rows(BITMAP *b, int x0, int x1, int y0, int y1)
{
   int n = 0;
   for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
         n += getpixel(b, x, y) == white();
   return n;
}

}  // namespace

TEST(Molecule, GasTableByWorth)
{
   const char *const expected[GAS_KINDS] = {
      "N2", "O2", "Ar", "CO2", "Ne", "He", "CH4", "Kr",
      "NO", "H2", "Xe", "H2O", "O3", "O",  "N",   "H",
   };
   for (int k = 0; k < GAS_KINDS; k++)
      EXPECT_STREQ(GAS_NAMES[k], expected[k]) << "kind " << k;
}

class MoleculeLabel : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override { test_set_depth(GetParam()); }
};

TEST_P(MoleculeLabel, WaterHasItsDigitLowered)
{
   Molecule m = spawned_kind(11);
   ASSERT_EQ(m.kind, 11);
   ASSERT_NE(m.label, nullptr);
   EXPECT_EQ(bitmap_color_depth(m.label), GetParam());
   EXPECT_EQ(m.label->w, 24);
   EXPECT_EQ(m.label->h, 12);

   const int drops[] = { 0, 4, 0 };
   expect_label(m.label, "H2O", drops);
   // The "2" starts below the letters' top rows; the letters end above
   // the last four rows.
   EXPECT_EQ(white_pixels_in_rows(m.label, 8, 16, 0, 4), 0);
   EXPECT_GT(white_pixels_in_rows(m.label, 8, 16, 4, 12), 0);
   EXPECT_EQ(white_pixels_in_rows(m.label, 0, 8, 8, 12), 0);
   EXPECT_GT(white_pixels_in_rows(m.label, 0, 8, 0, 8), 0);
   destroy_bitmap(m.label);
}

TEST_P(MoleculeLabel, OxygenAtomIsOneLetterWide)
{
   Molecule m = spawned_kind(13);
   ASSERT_NE(m.label, nullptr);
   EXPECT_EQ(m.label->w, 8);
   EXPECT_EQ(m.label->h, 12);

   const int drops[] = { 0 };
   expect_label(m.label, "O", drops);
   EXPECT_EQ(white_pixels_in_rows(m.label, 0, 8, 8, 12), 0);
   EXPECT_GT(white_pixels_in_rows(m.label, 0, 8, 0, 8), 0);
   destroy_bitmap(m.label);
}

INSTANTIATE_TEST_SUITE_P(Depths, MoleculeLabel, ::testing::ValuesIn(GAME_DEPTHS));

TEST(Molecule, LabelWidthIsEightPixelsPerCharacter)
{
   for (int kind = 0; kind < GAS_KINDS; kind++) {
      Molecule m = spawned_kind(kind);
      EXPECT_EQ(m.label->w, 8 * (int)strlen(GAS_NAMES[kind])) << GAS_NAMES[kind];
      destroy_bitmap(m.label);
   }
}

// Kind, latitude, longitude: three values in that order, the fractions
// scaled by the C library's RAND_MAX.
TEST(Molecule, SpawnDrawsKindLatitudeLongitude)
{
   for (unsigned seed : { 1u, 77u, 2024u, 31337u }) {
      SCOPED_TRACE(seed);
      srand(seed);
      const int r0 = rand(), r1 = rand(), r2 = rand(), next = rand();
      const double lat = (double)r1 / RAND_MAX * M_PI - M_PI / 2;
      const double lon = (double)r2 / RAND_MAX * 2 * M_PI;

      Molecule m{};
      srand(seed);
      molecule_spawn(&m);

      EXPECT_EQ(rand(), next);
      EXPECT_EQ(m.kind, r0 & 15);
      EXPECT_NEAR(m.pos.x, 1.025 * cos(lat) * cos(lon), 1e-6);
      EXPECT_NEAR(m.pos.y, 1.025 * cos(lat) * sin(lon), 1e-6);
      EXPECT_NEAR(m.pos.z, 1.025 * sin(lat), 1e-6);
      destroy_bitmap(m.label);
   }
}

TEST(Molecule, SpawnLeavesTextModeTransparent)
{
   _textmode = 0;
   Molecule m = spawned_kind(3);
   EXPECT_EQ(_textmode, -1);
   destroy_bitmap(m.label);
}

// Respawning again and again must hold the heap steady: each spawn gives
// back exactly the label it replaces. Whenever the new label has the size
// of the one held at the start, the bytes in use must be the same again.
TEST(Molecule, RespawnReleasesTheOldLabel)
{
   Molecule m{};
   srand(12);
   molecule_spawn(&m);
   const int width = m.label->w;
   const size_t start = test_heap_in_use();

   int same_size = 0;
   for (int i = 0; i < 100; i++) {
      molecule_spawn(&m);
      ASSERT_NE(m.label, nullptr);
      if (m.label->w != width)
         continue;
      same_size++;
      EXPECT_EQ(test_heap_in_use(), start) << "spawn " << i;
   }
   EXPECT_GT(same_size, 10);
   destroy_bitmap(m.label);
}

TEST(Molecule, SphericalPoints)
{
   struct Case { const char *what; float lon, lat; double x, y, z; };
   const float rand_max_fraction = RAND_MAX * RANDOM_SCALE;
   const Case cases[] = {
      { "equator at longitude 0", 0.0f, 0.0f, 1.025, 0, 0 },
      { "equator a quarter round", (float)(M_PI / 2), 0.0f, 0, 1.025, 0 },
      { "rand() 0 and 0: south pole", (float)(0 * RANDOM_SCALE * 2 * M_PI),
        (float)(0 * RANDOM_SCALE * M_PI - M_PI / 2), 0, 0, -1.025 },
      { "rand() RAND_MAX twice: north pole", (float)(rand_max_fraction * 2 * M_PI),
        (float)(rand_max_fraction * M_PI - M_PI / 2), 0, 0, 1.025 },
   };
   for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      Vec3 v;
      vec3_from_spherical(&v, c.lon, c.lat, 1.025f);
      EXPECT_NEAR(v.x, c.x, 1e-6);
      EXPECT_NEAR(v.y, c.y, 1e-6);
      EXPECT_NEAR(v.z, c.z, 1e-6);
   }
}

// The products are formed in double and each part rounded once.
TEST(Molecule, SphericalRoundsEachPartOnce)
{
   const float lon = 0.7f, lat = 0.3f, radius = 1.025f;
   Vec3 v;
   vec3_from_spherical(&v, lon, lat, radius);
   EXPECT_EQ(v.x, (float)((double)radius * cos((double)lat) * cos((double)lon)));
   EXPECT_EQ(v.y, (float)((double)radius * cos((double)lat) * sin((double)lon)));
   EXPECT_EQ(v.z, (float)((double)radius * sin((double)lat)));
}
