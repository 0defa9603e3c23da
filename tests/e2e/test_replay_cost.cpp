// What a replay costs: at 1x no more processor than the game it shows, and at 8x still a steady stream of frames, in both kinds of frames.
#include "cpu_time.h"
#include "game_test.h"
#include "helpers.h"
#include "seeds.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <allegro.h>

#include "history/recording.h"
#include "history/table.h"
#include "history/table_format.h"
#include "loop/frame_pace.h"
#include "loop/clock.h"
#include "world/world.h"

namespace {

const char *const SCORES = "dunecoil.scores";
const char *const CONFIG = "dunecoil.cfg";
const char *const END_LINE = "End of the replay. Any key: back";

enum { GAME_DEPTH = 16, DEFAULT_LOD = 3 };

// Each sample is taken after the loop has settled, over a few seconds.
const int SETTLE_MS = 1000;
const int SAMPLE_S = 3;
// The played game goes on this long after its sample, so that its replay
// outlasts the replay's own settling and sample.
const int PLAY_ON_MS = 2500;

// Play and replay are measured in one run, one after the other, so that
// both see much the same load: the replay may cost a quarter more, and a
// few points more where both rest, before it counts as dearer.
const double REPLAY_SHARE = 1.25;
const double REPLAY_POINTS = 5.0;
// Where frames run free, the processor per frame of the two varies more
// from run to run (a replay's frame measured 0.5 to 1.12 times a game's):
// half as much again before it counts as dearer.
const double REPLAY_FRAME_SHARE = 1.5;

// At 8x a frame is still drawn at least this often: the floor the frame
// tests hold the game to on a busy machine.
const long MIN_SMOOTH_FPS = 30;
// A frame at 8x runs 8 steps of 20 ms of play: the processor it costs,
// game and X server together, stays well under one step's time.
const double MAX_MS_PER_FRAME_AT_8X = 10.0;

std::string config_text(int frames)
{
   return "[dunecoil]\nframes = " + std::to_string(frames) + "\nmute = 1\n";
}

bool centred_text(const Picture &p, const std::string &text, int y)
{
   return text_at(p, text, p.width / 2 - text_width(text) / 2, y, WHITE_ON_BLACK);
}

long fps_shown(const Picture &p)
{
   return number_in_line(p, 0, 0, "", " fps", WHITE_ON_BLACK);
}

// Points of one core the game and the X server used over one sample.
struct Usage {
   double game;
   double server;
   long fps;    // the frame rate the game showed, on average; -1 when not shown
   double both() const { return game + server; }
   // Milliseconds of processor per frame shown.
   double ms_per_frame() const { return fps > 0 ? 10.0 * both() / (double)fps : 1e9; }
};

std::ostream &operator<<(std::ostream &out, const Usage &u)
{
   return out << u.fps << " fps, game " << u.game << " + X " << u.server << " = " << u.both()
              << " points, " << u.ms_per_frame() << " ms a frame";
}

// A game left to itself from the seed for `steps` steps, then left with
// Escape, as the game records it; its score is 0 when it scored nothing or
// the snake bit itself first.
Recording quiet_game(unsigned seed, uint32_t steps)
{
   Recording game;
   game.lod = DEFAULT_LOD;
   game.snake_style = 0;
   game.score = 0;
   game.length = 0;
   game.steps = steps;
   game.end = RECORDING_END_QUIT;
   game.ended = 1;
   game.seed = seed;
   game.overflowed = false;
   char old_dir[4096];
   if (!getcwd(old_dir, sizeof old_dir) || chdir(DUNECOIL_DATA_DIR) != 0)
      return game;
   set_color_depth(GAME_DEPTH);
   srand(seed);
   World *world = new World;
   world_create(world, DEFAULT_LOD);
   bool bitten = false;
   for (uint32_t step = 0; step < steps && !bitten; step++)
      bitten = world_tick(world) != -1;
   if (!bitten) {
      game.score = world->snake.score;
      game.length = world->snake.body[0].length;
   }
   delete world;
   if (chdir(old_dir) != 0)
      game.score = 0;
   return game;
}

class ReplayCost : public GameTest {
protected:
   // The game as it ships, in the kind of frames given, muted.
   void start_shipped(int frames, unsigned seed)
   {
      write_settings(WINDOWED_640X480X16);
      write_file(CONFIG, config_text(frames));
      start_program(DUNECOIL_SHIPPED_EXE, { "LD_PRELOAD=" DUNECOIL_SHIPPED_CLOCK,
                                            "DUNECOIL_E2E_TIME=" + std::to_string(seed) });
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
   }

   // The sample. The frame rate shown is read once a second and averaged:
   // one second's count alone varies too much where frames run free.
   Usage measure()
   {
      sleep_ms(SETTLE_MS);
      pid_t server = x_session_server_pid();
      double game_before = cpu_time_of(pid()), server_before = cpu_time_of(server);
      auto start = std::chrono::steady_clock::now();
      long frames = 0;
      bool read = true;
      for (int second = 1; second <= SAMPLE_S; second++) {
         std::this_thread::sleep_until(start + std::chrono::seconds(second));
         long shown = fps_shown(capture());
         read = read && shown >= 0;
         frames += shown;
      }
      double game_after = cpu_time_of(pid()), server_after = cpu_time_of(server);
      std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
      Usage usage;
      usage.game = 100.0 * (game_after - game_before) / wall.count();
      usage.server = 100.0 * (server_after - server_before) / wall.count();
      usage.fps = read ? frames / SAMPLE_S : -1;
      return usage;
   }

   bool wait_table()
   {
      return wait_for_picture([](const Picture &p) {
         return centred_text(p, "The ten best at a Normal pace, with Normal detail", 40);
      });
   }

   // From the main menu: the table, and its first game watched.
   bool watch_first()
   {
      tap("b");
      if (!wait_table())
         return false;
      tap("1");
      return wait_for_picture([](const Picture &p) { return centred_text(p, "REPLAY", 25); });
   }

   // Still replaying, short of the end.
   bool replaying(const std::string &line)
   {
      Picture p = capture();
      return centred_text(p, line, 25) && !centred_text(p, END_LINE, p.height - 12);
   }

   // From a replay back to the main menu, and Quit.
   void leave_and_quit()
   {
      tap("Escape");
      ASSERT_TRUE(wait_table());
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      EXPECT_EQ(wait_exit(), 0);
   }
};

const struct {
   const char *name;
   int frames;
} KINDS[] = {
   { "only when the picture changes", FRAMES_ON_CHANGE           },
   { "as fast as possible",           FRAMES_AS_FAST_AS_POSSIBLE },
};

// Where both rest, the processor is compared; where both draw as fast as
// they can, both take what the machine gives, and the processor per frame
// is compared instead.
TEST_F(ReplayCost, AReplayAt1xCostsNoMoreProcessorThanPlaying)
{
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   for (const auto &kind : KINDS) {
      SCOPED_TRACE(kind.name);
      remove_file(SCORES);
      ASSERT_NO_FATAL_FAILURE(start_shipped(kind.frames, seed));
      tap("p");
      ASSERT_TRUE(wait_playing());
      park_pointer();
      Usage play = measure();
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
      sleep_ms(PLAY_ON_MS);
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());

      ASSERT_TRUE(watch_first());
      Usage replay = measure();
      // The sample covered the replay alone.
      EXPECT_TRUE(replaying("REPLAY"));
      ASSERT_NO_FATAL_FAILURE(leave_and_quit());

      std::cout << kind.name << ": playing " << play << "; replaying at 1x " << replay << "\n";
      if (kind.frames == FRAMES_ON_CHANGE)
         EXPECT_LE(replay.both(), REPLAY_SHARE * play.both() + REPLAY_POINTS);
      else
         EXPECT_LE(replay.ms_per_frame(), REPLAY_FRAME_SHARE * play.ms_per_frame());
      EXPECT_GT(play.fps, 0);
      EXPECT_GT(replay.fps, 0);
   }
}

TEST_F(ReplayCost, At8xAReplayStillShowsFramesSmoothly)
{
   // A game long enough to last the sample at 8x: a minute of play.
   const uint32_t STEPS = 60 * LOGIC_STEPS_PER_SECOND;
   const unsigned MAX_SEED = 50;
   Recording game;
   for (unsigned seed = 1; seed <= MAX_SEED; seed++) {
      game = quiet_game(seed, STEPS);
      if (game.score > 0)
         break;
   }
   ASSERT_GT(game.score, 0);
   Table table;
   ASSERT_EQ(table_insert(&table, &game), 0);
   std::vector<unsigned char> bytes;
   table_format_encode(&table, &bytes);
   for (const auto &kind : KINDS) {
      SCOPED_TRACE(kind.name);
      write_file(SCORES, std::string(bytes.begin(), bytes.end()));
      ASSERT_NO_FATAL_FAILURE(start_shipped(kind.frames, 1));
      ASSERT_TRUE(watch_first());
      for (int i = 0; i < 3; i++)
         tap("KP_Add");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) {
         return centred_text(p, "REPLAY x8", 25);
      }));
      Usage fast = measure();
      EXPECT_TRUE(replaying("REPLAY x8"));
      std::cout << kind.name << ": replaying at 8x " << fast << "\n";
      EXPECT_GE(fast.fps, MIN_SMOOTH_FPS);
      EXPECT_LE(fast.ms_per_frame(), MAX_MS_PER_FRAME_AT_8X);
      // And it still ends as the game did.
      long score = -1;
      EXPECT_TRUE(wait_for_picture([&](const Picture &p) {
         score = frame_score(p);
         return centred_text(p, END_LINE, p.height - 12);
      }, 20000));
      EXPECT_EQ(score, game.score);
      tap("space");
      ASSERT_TRUE(wait_table());
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      EXPECT_EQ(wait_exit(), 0);
   }
}

}  // namespace
