// Tests of the snake record: the body sprites of both looks, the eye, the starting body, the molecules and the release of it all.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "settings/settings.h"
#include "snake/molecule.h"
#include "snake/snake.h"
#include "support.h"

namespace {

const int EYE_W = 6, EYE_H = 4;

// A small eye of the test's own: pink all round, a white eyeball with a
// black pupil, so that the loaded sprite can be told from anything else.
void write_eye(void)
{
   BITMAP *eye = create_bitmap(EYE_W, EYE_H);
   ASSERT_NE(eye, nullptr);
   clear_to_color(eye, makecol(255, 0, 255));
   rectfill(eye, 1, 1, 4, 2, makecol(255, 255, 255));
   putpixel(eye, 2, 1, makecol(0, 0, 0));
   ASSERT_EQ(save_bitmap("eye.bmp", eye, NULL), 0);
   destroy_bitmap(eye);
}

// A Snake is large (the body holds 3000 positions): keep it off the stack
// and full of garbage, as a record from `new` may be.
std::unique_ptr<Snake> dirty_snake(void)
{
   std::unique_ptr<Snake> snake(new Snake);
   memset(snake.get(), 0x5a, sizeof *snake);
   for (Molecule &m : snake->molecules)
      m.label = reinterpret_cast<BITMAP *>(0x5a5a5a5a5a5aULL);
   return snake;
}

class SnakeByDepth : public ::testing::TestWithParam<int> {
protected:
   void SetUp() override
   {
      test_set_depth(GetParam());
      write_eye();
   }
   void TearDown() override { settings = SETTINGS_DEFAULTS; }
   void create(int style)
   {
      settings.snake_style = style;
      snake_create(snake.get());
   }
   ScratchDir dir{ false };
   std::unique_ptr<Snake> snake = dirty_snake();
};

TEST_P(SnakeByDepth, GlowSpritesInEverySize)
{
   create(0);
   for (int i = 0; i < SNAKE_BODY_SPRITES; i++) {
      ASSERT_NE(snake->sprites[i], nullptr);
      EXPECT_EQ(snake->sprites[i]->w, 32 - i);
      EXPECT_EQ(snake->sprites[i]->h, 32 - i);
      EXPECT_EQ(bitmap_color_depth(snake->sprites[i]), GetParam());
   }

   struct Case { int sprite, x, y, green; };
   const Case cases[] = {
      { 0, 16, 16, 255 },   // centre: d2 0 counts as 1
      { 0, 20, 16, 255 },   // 4096 / 16 = 256, held at 255
      { 0, 21, 16, 163 },
      { 0, 0, 16, 16 },
      { 0, 0, 0, 8 },
      { 31, 0, 0, 4 },      // the 1-pixel sprite
      { 30, 1, 1, 16 },     // the 2-pixel sprite, centre (1, 1)
      { 30, 0, 1, 16 },
      { 30, 0, 0, 8 },
      { 1, 15, 15, 255 },   // 31 pixels: centre at 15
      { 1, 0, 15, 17 },     // 3844 / 225
   };
   for (const Case &c : cases)
      EXPECT_EQ(getpixel(snake->sprites[c.sprite], c.x, c.y), makecol(0, c.green, 0))
         << "sprite " << c.sprite << " (" << c.x << ", " << c.y << ")";
   snake_destroy(snake.get());
}

TEST_P(SnakeByDepth, JellySpritesAreSolidPaleYellow)
{
   for (int style : { 1, 7 }) {
      SCOPED_TRACE(style);
      create(style);
      const int yellow = makecol(255, 255, 191);
      int wrong = 0;
      for (int i = 0; i < SNAKE_BODY_SPRITES; i++) {
         BITMAP *s = snake->sprites[i];
         ASSERT_EQ(s->w, 32 - i);
         for (int y = 0; y < s->h; y++)
            for (int x = 0; x < s->w; x++)
               wrong += getpixel(s, x, y) != yellow;
      }
      EXPECT_EQ(wrong, 0);
      snake_destroy(snake.get());
   }
}

TEST_P(SnakeByDepth, EyeIsThePictureFromTheFile)
{
   create(0);
   BITMAP *eye = snake->sprites[SNAKE_EYE_SPRITE];
   ASSERT_NE(eye, nullptr);
   EXPECT_EQ(eye->w, EYE_W);
   EXPECT_EQ(eye->h, EYE_H);
   EXPECT_EQ(getpixel(eye, 0, 0), makecol(255, 0, 255));
   EXPECT_EQ(getpixel(eye, 1, 1), makecol(255, 255, 255));
   EXPECT_EQ(getpixel(eye, 2, 1), makecol(0, 0, 0));
   snake_destroy(snake.get());
}

INSTANTIATE_TEST_SUITE_P(Depths, SnakeByDepth, ::testing::ValuesIn(GAME_DEPTHS));

class SnakeRecord : public ::testing::Test {
protected:
   void SetUp() override { write_eye(); }
   ScratchDir dir{ false };
   std::unique_ptr<Snake> snake = dirty_snake();
};

TEST_F(SnakeRecord, StartsWithFiveSegmentsAndTenMolecules)
{
   const unsigned seed = 2718;
   int r[3 * MOLECULE_COUNT + 1];
   srand(seed);
   for (int &v : r)
      v = rand();

   srand(seed);
   snake_create(snake.get());

   EXPECT_EQ(rand(), r[3 * MOLECULE_COUNT]) << "three rand() values per molecule";
   const SnakeBody &body = snake->body[0];
   EXPECT_EQ(body.length, 5);
   EXPECT_EQ(body.pos[0].x, 0.0f);
   EXPECT_NEAR(body.pos[0].y, 0.1019913, 1e-7);
   EXPECT_NEAR(body.pos[0].z, 1.0199131, 1e-7);
   EXPECT_NEAR(vec3_length(&body.pos[0]), 1.025, 1e-6);
   for (int i = 1; i < 5; i++) {
      EXPECT_EQ(body.pos[i].x, 0.0f) << i;
      EXPECT_EQ(body.pos[i].y, 0.0f) << i;
      EXPECT_EQ(body.pos[i].z, 1.0f) << i;
   }
   int nonzero = 0;
   for (int i = 5; i < SNAKE_POSITIONS; i++)
      nonzero += body.pos[i].x != 0.0f || body.pos[i].y != 0.0f || body.pos[i].z != 0.0f;
   EXPECT_EQ(nonzero, 0);
   EXPECT_EQ(snake->score, 0);
   EXPECT_EQ(snake->heading.x, 0.0f);
   EXPECT_EQ(snake->heading.y, 0.0f);
   EXPECT_EQ(snake->heading.z, 0.0f);

   for (int k = 0; k < MOLECULE_COUNT; k++) {
      const Molecule &m = snake->molecules[k];
      SCOPED_TRACE(k);
      EXPECT_EQ(m.kind, r[3 * k] & 15);
      ASSERT_NE(m.label, nullptr);
      EXPECT_EQ(m.label->w, text_length(font, GAS_NAMES[m.kind]));
      EXPECT_NEAR(vec3_length(&m.pos), 1.025, 1e-6);
   }
   snake_destroy(snake.get());
}

// The head starts where the first step of a game expects it, bit for bit.
TEST_F(SnakeRecord, HeadStartIsScaledInSinglePrecision)
{
   snake_create(snake.get());
   const Vec3 v = { 0.0f, 0.1f, 1.0f };
   const float f = 1.0f / vec3_length(&v);
   EXPECT_EQ(snake->body[0].pos[0].y, v.y * f * PLANET_RADIUS_SURFACE);
   EXPECT_EQ(snake->body[0].pos[0].z, v.z * f * PLANET_RADIUS_SURFACE);
   snake_destroy(snake.get());
}

// Destroying gives back every byte that creating took (33 sprites and 10
// labels) and leaves the body and the score alone.
TEST_F(SnakeRecord, DestroyReleasesAllPicturesAndNothingElse)
{
   snake_create(snake.get());   // the library's one-time allocations
   snake_destroy(snake.get());
   std::unique_ptr<SnakeBody> body(new SnakeBody);

   const size_t before = test_heap_in_use();
   snake_create(snake.get());
   snake->score = 4321;
   snake->body[0].length = 17;
   *body = snake->body[0];
   snake_destroy(snake.get());

   EXPECT_EQ(test_heap_in_use(), before);
   EXPECT_EQ(snake->score, 4321);
   EXPECT_EQ(memcmp(body.get(), &snake->body[0], sizeof *body), 0);
}

// The death test's child ends in exit() inside the game, past every
// destructor: it removes its own scratch directory on the way out, and
// sends the message that the headless library prints on stdout to
// stderr, where the parent reads it.
std::string dying_dir;

void remove_dying_dir(void)
{
   const std::string cmd = "rm -rf '" + dying_dir + "'";
   if (system(cmd.c_str()) != 0)
      fprintf(stderr, "cannot remove %s\n", dying_dir.c_str());
}

void create_and_die(const ScratchDir &dir)
{
   dying_dir = dir.path();
   atexit(remove_dying_dir);
   fflush(stdout);
   dup2(STDERR_FILENO, STDOUT_FILENO);
   std::unique_ptr<Snake> snake = dirty_snake();
   snake_create(snake.get());
   fprintf(stderr, "snake_create returned\n");
}

}  // namespace

TEST(SnakeDeathTest, MissingEyeNamesTheFileAndTheReason)
{
   ScratchDir dir(false);
   EXPECT_EXIT(create_and_die(dir), ::testing::ExitedWithCode(1),
               "^eye\\.bmp: No such file or directory$");
}

TEST(SnakeDeathTest, CorruptEyeIsNotAPicture)
{
   ScratchDir dir(false);
   const char garbage[] = "this is no bitmap, only some bytes of text";
   dir.write_file("eye.bmp", garbage, sizeof garbage);
   EXPECT_EXIT(create_and_die(dir), ::testing::ExitedWithCode(1),
               "^eye\\.bmp: not a picture the game can read$");
}
