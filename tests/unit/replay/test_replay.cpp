// Tests of recordings and replays: a game played with frames and clicks, run again from its recording alone.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <allegro.h>

#include "settings/settings.h"
#include "history/pace.h"
#include "history/recording.h"
#include "replay/replay.h"
#include "render/frame.h"
#include "world/pick.h"
#include "world/world.h"

#include "support.h"

namespace {

// The player's own choices come from this generator, never from rand(),
// whose sequence belongs to the game.
struct Player {
   uint32_t state;
   uint32_t next(uint32_t bound)
   {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % bound;
   }
};

struct Bitmap {
   BITMAP *bmp;
   Bitmap(int w, int h) : bmp(create_bitmap(w, h)) { clear_bitmap(bmp); }
   ~Bitmap() { destroy_bitmap(bmp); }
};

// How one played game goes: its seed, the frame's size, how often the
// player clicks, when it stops if the snake lives on.
struct GameCase {
   uint32_t seed;
   int lod;
   int style;
   int frame_w, frame_h;
   int click_every;      // steps between two clicks
   int max_steps;        // Escape after this many steps
   int grown;            // the body made this long before the first step; 0: as made
   int pace = PACE_NORMAL;
   int view = RECORDING_VIEW_GOAL;
   bool mouse_only = false;   // no key is ever held: steered by clicks alone
};

// A long body from the start: the segments added pile up on the tail, as
// a meal's do. Done the same way to the played World and the replayed one.
void grow_body(World *world, int length)
{
   SnakeBody *body = &world->snake.body[0];
   if (body->length < 1)
      return;
   const Vec3 tail = body->pos[body->length - 1];
   for (int n = body->length; n < length; n++)
      body->pos[n] = tail;
   if (length > body->length)
      body->length = length;
   body_grid_file(body);
}

// Where a molecule ahead of the head shows in the last frame; false when
// none is on the near side.
bool molecule_click(World *world, int *x, int *y)
{
   MATRIX_f camera;
   frame_view_camera(world, &camera);
   const Vec3 &head = world->snake.body[0].pos[0];
   const Vec3 &heading = world->snake.heading;
   for (const Molecule &m : world->snake.molecules) {
      float cx, cy, cz, sx, sy;
      apply_matrix_f(&camera, m.pos.x, m.pos.y, m.pos.z, &cx, &cy, &cz);
      float along = (m.pos.x - head.x) * heading.x + (m.pos.y - head.y) * heading.y +
                    (m.pos.z - head.z) * heading.z;
      if (cz >= 2.0f || along <= 0.0f)
         continue;
      persp_project_f(cx, cy, cz, &sx, &sy);
      *x = (int)sx;
      *y = (int)sy;
      return true;
   }
   return false;
}

// A click where the pick works out a face: aimed at a molecule ahead, or
// anywhere on the frame. Recorded and applied as the game loop does.
void player_click(World *world, BITMAP *frame, Player *player, Recording *recording)
{
   // A click anywhere may turn the head back into its body: rarely.
   int x = (int)player->next((uint32_t)frame->w);
   int y = (int)player->next((uint32_t)frame->h);
   if (!molecule_click(world, &x, &y) && player->next(8) != 0)
      return;
   PickResult pick;
   if (!world_pick_work_out(world, x, y, &pick))
      return;
   recording_note_pick(recording, &pick);
   world_pick_apply(world, &pick);
}

// Plays the case as the game loop would, the keys changing now and then,
// a frame every few steps, and leaves the World at its end.
void play_game(const GameCase &c, World *world, Recording *recording)
{
   recording_begin(recording, c.seed, c.lod, c.style);
   recording->pace = c.pace;
   recording->view = c.view;
   world_create(world, c.lod);
   // As the game loop starts a game in the view that follows the head.
   world->follow_head = c.view == RECORDING_VIEW_FOLLOW;
   grow_body(world, c.grown);
   Bitmap frame(c.frame_w, c.frame_h);
   Player player = { c.seed };
   int result = -1;
   for (int step = 0; step < c.max_steps && result == -1; step++) {
      if (step % 4 == 0) {
         clear_bitmap(frame.bmp);
         world_render(world, frame.bmp);
         // Some clicks come before the first step, and some two in a row.
         if (step % c.click_every == 0 || player.next(50) == 0)
            player_click(world, frame.bmp, &player, recording);
      }
      // The keys are held for short turns, a few steps each: held long,
      // they circle the snake into its own body.
      if (c.mouse_only)
         world->steer_keys = 0;
      else if (player.next(40) == 0)
         world->steer_keys = (uint8_t)player.next(4);
      else if (world->steer_keys != 0 && player.next(6) == 0)
         world->steer_keys = 0;
      result = world_tick(world);
      recording_note_step(recording, world->steer_keys);
      world_events_clear(&world->events);
   }
   if (result == -1) {
      // A pick made after the last step, then Escape.
      clear_bitmap(frame.bmp);
      world_render(world, frame.bmp);
      player_click(world, frame.bmp, &player, recording);
   }
   int end = result == -1 ? RECORDING_END_QUIT : RECORDING_END_BITE;
   recording_finish(recording, world->snake.score, world->snake.body[0].length, end, 1);
}

// Runs the recording to its end with no frame at all.
int replay_game(const Recording *recording, World *world, int grown = 0)
{
   replay_create_world(world, recording);
   grow_body(world, grown);
   Replay replay;
   replay_begin(&replay, world, recording);
   while (replay.state == REPLAY_RUNNING) {
      replay_step(&replay);
      world_events_clear(&world->events);
   }
   EXPECT_EQ(replay.step, recording->steps);
   return replay.state;
}

// Everything of the logic's state as bytes, the generator's next draws
// last: two games in the same state give the same string.
std::string logic_state(const World *world)
{
   std::string s;
   auto add = [&s](const void *p, size_t n) { s.append((const char *)p, n); };
   const Snake *snake = &world->snake;
   add(snake->body, sizeof snake->body);
   for (const Molecule &m : snake->molecules) {
      add(&m.kind, sizeof m.kind);
      add(&m.pos, sizeof m.pos);
   }
   add(&snake->score, sizeof snake->score);
   add(&snake->heading, sizeof snake->heading);
   add(&world->target, sizeof world->target);
   add(&world->target_rotation, sizeof world->target_rotation);
   add(&world->turn_t, sizeof world->turn_t);
   add(&world->turn_speed, sizeof world->turn_speed);
   add(&world->retarget, sizeof world->retarget);
   for (const Particle &p : world->particles->slots) {
      add(&p.pos, sizeof p.pos);
      add(&p.vel, sizeof p.vel);
      add(&p.life, sizeof p.life);
   }
   for (int i = 0; i < 4; i++) {
      int r = rand();
      add(&r, sizeof r);
   }
   return s;
}

class ReplayTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      test_set_depth(16);
      settings.snake_style = 0;
   }
   ScratchDir scratch_;
};

const GameCase GAME_CASES[] = {
   /* seed      lod style  frame       clicks steps  grown */
   { 1,         3,  0,    640,  480,  24,    4000,  0    },
   { 1,         3,  0,    640,  480,  8,     10000, 0    },
   { 9,         3,  1,    800,  600,  40,    6000,  0    },
   { 20240611,  2,  0,    320,  240,  12,    5000,  0    },
   { 77,        4,  1,    1024, 768,  8,     3000,  0    },
   { 4242,      3,  0,    640,  480,  16,    6000,  1500 },
   { 123,       3,  1,    640,  480,  12,    6000,  2999 },
};

TEST_F(ReplayTest, ReplayEndsInTheGamesStateByteForByte)
{
   int longest = 0;
   size_t most_picks = 0;
   for (const GameCase &c : GAME_CASES) {
      SCOPED_TRACE(c.seed);
      std::unique_ptr<Recording> recording(new Recording);
      std::string played;
      {
         std::unique_ptr<World> world(new World);
         play_game(c, world.get(), recording.get());
         played = logic_state(world.get());
      }
      std::unique_ptr<World> again(new World);
      EXPECT_EQ(replay_game(recording.get(), again.get(), c.grown), REPLAY_ENDED);
      EXPECT_TRUE(logic_state(again.get()) == played);
      EXPECT_EQ(again->snake.score, recording->score);
      EXPECT_EQ(settings.snake_style, 0);   // put back after the recorded look
      longest = std::max(longest, (int)recording->length);
      most_picks = std::max(most_picks, recording->picks.size());
      EXPECT_GT(recording->picks.size(), 10u);
      EXPECT_GT(recording->runs.size(), 10u);
   }
   // The cases include long bodies and many picks.
   EXPECT_EQ(longest, SNAKE_MAX_LENGTH);
   EXPECT_GT(most_picks, 100u);
}

// The middle pixel of the snake's largest body sprite.
static int body_colour(const World *world)
{
   BITMAP *sprite = world->snake.sprites[0];
   return getpixel(sprite, sprite->w / 2, sprite->h / 2);
}

// A replay's snake has the look its game was played with, whatever look
// Options has now; Options keeps its own.
TEST_F(ReplayTest, AReplayShowsTheLookItWasPlayedWith)
{
   int looks[2];
   for (int style = 0; style < 2; style++) {
      settings.snake_style = style;
      std::unique_ptr<World> world(new World);
      srand(5);
      world_create(world.get(), 3);
      looks[style] = body_colour(world.get());
   }
   ASSERT_NE(looks[0], looks[1]);
   for (int options = 0; options < 2; options++) {
      for (int recorded = 0; recorded < 2; recorded++) {
         SCOPED_TRACE(std::to_string(options) + " in Options, " + std::to_string(recorded) +
                      " recorded");
         settings.snake_style = options;
         Recording recording;
         recording_begin(&recording, 5, 3, recorded);
         std::unique_ptr<World> world(new World);
         replay_create_world(world.get(), &recording);
         EXPECT_EQ(body_colour(world.get()), looks[recorded]);
         EXPECT_EQ(settings.snake_style, options);
      }
   }
   settings.snake_style = 0;
}

// Any change to what the end check looks at shows as a replay that goes
// wrong: one game left by Escape, one ended by a bite.
TEST_F(ReplayTest, AlteredRecordingsGoWrong)
{
   const GameCase QUIT_GAME = { 1, 3, 0, 640, 480, 24, 3000, 0 };
   const GameCase BITE_GAME = { 9, 3, 1, 800, 600, 40, 6000, 0 };
   struct Change {
      const char *what;
      void (*apply)(Recording *);
   };
   const Change CHANGES[] = {
      { "seed",        [](Recording *r) { r->seed++; } },
      { "score",       [](Recording *r) { r->score++; } },
      { "fewer steps", [](Recording *r) {
           r->steps -= 200;
           while (!r->picks.empty() && r->picks.back().step > r->steps)
              r->picks.pop_back();
        } },
      { "end",         [](Recording *r) { r->end ^= RECORDING_END_BITE ^ RECORDING_END_QUIT; } },
      { "no face",     [](Recording *r) { r->picks[3].result.face = 1 << 20; } },
      { "a pick late", [](Recording *r) { r->picks[1].step = r->steps + 5; } },
      { "picks lost",  [](Recording *r) { r->picks.resize(r->picks.size() / 2); } },
      { "a pick early",[](Recording *r) { r->picks[6].step = r->picks[5].step - 1; } },
   };
   for (const GameCase &c : { QUIT_GAME, BITE_GAME }) {
      std::unique_ptr<Recording> played(new Recording);
      {
         std::unique_ptr<World> world(new World);
         play_game(c, world.get(), played.get());
      }
      ASSERT_GT(played->picks.size(), 10u);
      {
         std::unique_ptr<World> world(new World);
         EXPECT_EQ(replay_game(played.get(), world.get()), REPLAY_ENDED);
      }
      for (const Change &change : CHANGES) {
         SCOPED_TRACE(std::string(change.what) + (played->end == RECORDING_END_BITE ? " bite" : " quit"));
         std::unique_ptr<Recording> altered(new Recording(*played));
         change.apply(altered.get());
         std::unique_ptr<World> world(new World);
         replay_create_world(world.get(), altered.get());
         Replay replay;
         replay_begin(&replay, world.get(), altered.get());
         for (uint32_t i = 0; i <= played->steps + 1 && replay.state == REPLAY_RUNNING; i++) {
            replay_step(&replay);
            world_events_clear(&world->events);
         }
         EXPECT_EQ(replay.state, REPLAY_WRONG);
      }
   }
}

// A step is the same step at every pace, and the view is the recorded
// one: each pace and view replays to the played state, and the view
// changes the game.
TEST_F(ReplayTest, EveryPaceAndViewReplaysByteForByte)
{
   std::string states[2][PACE_COUNT];
   for (int view : { RECORDING_VIEW_GOAL, RECORDING_VIEW_FOLLOW }) {
      for (int pace = 0; pace < PACE_COUNT; pace++) {
         SCOPED_TRACE(pace * 2 + view);
         GameCase c = { 606, 3, 0, 640, 480, 200, 3000, 0, pace, view, true };
         std::unique_ptr<Recording> recording(new Recording);
         {
            std::unique_ptr<World> world(new World);
            play_game(c, world.get(), recording.get());
            states[view][pace] = logic_state(world.get());
         }
         EXPECT_EQ(recording->pace, pace);
         EXPECT_EQ(recording->view, view);
         std::unique_ptr<World> again(new World);
         EXPECT_EQ(replay_game(recording.get(), again.get()), REPLAY_ENDED);
         EXPECT_TRUE(logic_state(again.get()) == states[view][pace]);
         // With no key held, only the follow view keeps the head in sight.
         EXPECT_EQ(again->follow_head, view == RECORDING_VIEW_FOLLOW);
         EXPECT_TRUE(states[view][pace] == states[view][0]);
         if (view != RECORDING_VIEW_FOLLOW)
            continue;
         // Replayed as if the view had turned to the goal, the same picks
         // make another game.
         Recording other(*recording);
         other.view = RECORDING_VIEW_GOAL;
         std::unique_ptr<World> wrong(new World);
         int state = replay_game(&other, wrong.get());
         EXPECT_FALSE(state == REPLAY_ENDED && logic_state(wrong.get()) == states[view][pace]);
      }
   }
   EXPECT_FALSE(states[RECORDING_VIEW_GOAL][0] == states[RECORDING_VIEW_FOLLOW][0]);
}

// The keys are kept as runs: a game held on one key is a single run.
TEST_F(ReplayTest, KeysAreRecordedAsRunsOfSteps)
{
   std::unique_ptr<Recording> r(new Recording);
   recording_begin(r.get(), 5, 3, 0);
   const uint8_t KEYS[] = { 0, 0, 1, 1, 1, 3, 0, 0, 2, 2 };
   for (uint8_t k : KEYS)
      recording_note_step(r.get(), k);
   ASSERT_EQ(r->runs.size(), 4u);
   const SteerRun EXPECTED[] = { { 2, 1 }, { 5, 3 }, { 6, 0 }, { 8, 2 } };
   for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(r->runs[i].step, EXPECTED[i].step);
      EXPECT_EQ(r->runs[i].keys, EXPECTED[i].keys);
   }
   EXPECT_EQ(r->steps, 10u);
   PickResult pick = { 7, 0.5f };
   recording_note_pick(r.get(), &pick);
   ASSERT_EQ(r->picks.size(), 1u);
   EXPECT_EQ(r->picks[0].step, 10u);
   // Begin seeds the generator.
   srand(5);
   int first = rand();
   recording_begin(r.get(), 5, 3, 0);
   EXPECT_EQ(rand(), first);
   EXPECT_TRUE(r->runs.empty() && r->picks.empty());
}

// Past a cap the recording is marked and stops growing.
TEST_F(ReplayTest, CapsMarkTheRecording)
{
   std::unique_ptr<Recording> r(new Recording);
   recording_begin(r.get(), 5, 3, 0);
   PickResult pick = { 1, 0.25f };
   for (int i = 0; i < RECORDING_MAX_PICKS; i++)
      recording_note_pick(r.get(), &pick);
   EXPECT_FALSE(r->overflowed);
   recording_note_pick(r.get(), &pick);
   EXPECT_TRUE(r->overflowed);
   EXPECT_EQ(r->picks.size(), (size_t)RECORDING_MAX_PICKS);

   recording_begin(r.get(), 5, 3, 0);
   for (int i = 0; i <= 2 * RECORDING_MAX_RUNS; i++)
      recording_note_step(r.get(), (uint8_t)(i & 1));
   EXPECT_TRUE(r->overflowed);
   EXPECT_EQ(r->runs.size(), (size_t)RECORDING_MAX_RUNS);
}

}  // namespace
