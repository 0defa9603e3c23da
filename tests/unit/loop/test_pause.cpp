// Pause: the keys that toggle it, the lost focus, and a paused game going on exactly where it stopped.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include <gtest/gtest.h>
#include <allegro.h>

#include "settings/settings.h"
#include "render/frame.h"
#include "loop/pause.h"
#include "world/pick.h"
#include "world/world.h"

#include "support.h"

namespace {

// One pass as the loop sees it, and what pause_update must answer.
struct PassCase {
   bool p_down;
   bool pause_latch;
   bool focus_lost;
   bool paused;
};

void play_passes(const char *name, PauseKeys at_start, const std::vector<PassCase> &passes)
{
   SCOPED_TRACE(name);
   Pause pause;
   pause_reset(&pause, at_start);
   for (size_t i = 0; i < passes.size(); i++) {
      const PassCase &c = passes[i];
      PauseKeys keys = { c.p_down, c.pause_latch };
      EXPECT_EQ(pause_update(&pause, keys, c.focus_lost), c.paused) << "pass " << i;
   }
}

TEST(Pause, KeysAndFocusToggleAsThePlayerMeansThem)
{
   const PauseKeys NONE = { false, false };
   // A press of P pauses, however many passes it is held; the next press
   // goes on.
   play_passes("P held, then pressed again", NONE, {
      { false, false, false, false },
      { true,  false, false, true  },
      { true,  false, false, true  },
      { true,  false, false, true  },
      { false, false, false, true  },
      { true,  false, false, false },
      { false, false, false, false },
   });
   // The library flips key[KEY_PAUSE] at every press of Pause: down after
   // one press, up after the next. Each flip is one press.
   play_passes("Pause pressed four times", NONE, {
      { false, true,  false, true  },
      { false, true,  false, true  },
      { false, false, false, false },
      { false, true,  false, true  },
      { false, false, false, false },
   });
   // The P that chose Play in the menu is still down when play starts.
   play_passes("P still down from the menu", { true, false }, {
      { true,  false, false, false },
      { false, false, false, false },
      { true,  false, false, true  },
   });
   play_passes("Pause latched before play", { false, true }, {
      { false, true,  false, false },
      { false, false, false, true  },
   });
   // Another window took the focus: paused, and coming back is not enough.
   play_passes("focus lost", NONE, {
      { false, false, true,  true  },
      { false, false, false, true  },
      { false, false, true,  true  },
      { true,  false, false, false },
   });
   // A press in the same pass as the lost focus still leaves it paused.
   play_passes("focus lost while pressing P", NONE, {
      { true,  false, false, true  },
      { false, false, false, true  },
      { true,  false, true,  true  },
   });
}

const int FRAME_W = 640, FRAME_H = 480;
const unsigned SEED = 20240611;
const int GAME_STEPS = 900;
const int FRAME_EVERY = 4;
// The player clicks at these steps, on the planet's lower right.
const int CLICK_STEPS[] = { 40, 300, 610 };
const int CLICK_X = 420, CLICK_Y = 300;

struct BitmapDeleter {
   void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
typedef std::unique_ptr<BITMAP, BitmapDeleter> Bitmap;

bool click_at(int step)
{
   for (int s : CLICK_STEPS)
      if (s == step)
         return true;
   return false;
}

// Everything of a game that a step can change, and the generator's state
// (as the next value it gives, which the caller must draw last).
std::string game_state(const World *world)
{
   const Snake &snake = world->snake;
   std::string bytes;
   auto add = [&bytes](const void *p, size_t n) { bytes.append((const char *)p, n); };
   add(&snake.score, sizeof snake.score);
   add(&snake.heading, sizeof snake.heading);
   add(&snake.body[0].length, sizeof snake.body[0].length);
   add(snake.body[0].pos, sizeof(Vec3) * (size_t)snake.body[0].length);
   for (const Molecule &m : snake.molecules) {
      add(&m.kind, sizeof m.kind);
      add(&m.pos, sizeof m.pos);
   }
   add(world->particles->slots, sizeof world->particles->slots);
   add(&world->rotation, sizeof world->rotation);
   add(&world->target_rotation, sizeof world->target_rotation);
   add(&world->turn_t, sizeof world->turn_t);
   add(&world->target, sizeof world->target);
   int next = rand();
   add(&next, sizeof next);
   return bytes;
}

// Plays the seeded game pass by pass as the loop does: one step a pass
// unless paused, a frame every few steps, clicks at fixed steps. Paused
// passes draw the frame again and change nothing. P goes down at pass
// pause_from and up after; Pause flips at pause_until.
std::string play_with_pause(int pause_from, int pause_until)
{
   srand(SEED);
   std::unique_ptr<World> world(new World);
   world_create(world.get(), 3);
   Bitmap frame(create_bitmap(FRAME_W, FRAME_H));
   Pause pause;
   pause_reset(&pause, { false, false });
   int step = 0;
   for (int pass = 0; step < GAME_STEPS; pass++) {
      if (pass > 10 * GAME_STEPS) {
         ADD_FAILURE() << "never went on after the pause";
         break;
      }
      PauseKeys keys = { pass == pause_from, pass >= pause_until };
      if (pause_update(&pause, keys, false)) {
         // What the game shows when paused is the last frame, unchanged.
         clear_bitmap(frame.get());
         world_render(world.get(), frame.get());
         continue;
      }
      step++;
      int result = world_tick(world.get());
      if (result != -1)
         return game_state(world.get()) + "bitten at step " + std::to_string(step);
      if (step % FRAME_EVERY == 0) {
         clear_bitmap(frame.get());
         world_render(world.get(), frame.get());
      }
      if (click_at(step))
         world_pick(world.get(), CLICK_X, CLICK_Y);
   }
   return game_state(world.get());
}

TEST(Pause, PausedGameGoesOnExactlyWhereItStopped)
{
   test_set_depth(16);
   ScratchDir scratch;
   settings.lod = 3;
   settings.snake_style = 0;
   key[KEY_F11] = 0;
   // Never paused (the keys never change), and paused for 400 passes in
   // the middle of a turn and of the marker's fading.
   std::string plain = play_with_pause(-1, 1 << 30);
   std::string paused = play_with_pause(310, 710);
   EXPECT_TRUE(plain == paused);
}

}  // namespace
