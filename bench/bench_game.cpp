// Benchmark of the game's hot paths, headless on memory bitmaps: frames and their floors, logic steps, game start, picks.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>
#include <string>

#include <benchmark/benchmark.h>
#include <allegro.h>

#include "settings/settings.h"
#include "history/pace.h"
#include "history/table.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "history/table_file.h"
#include "render/blend.h"
#include "render/frame.h"
#include "render/glow.h"
#include "snake/snake.h"
#include "world/pick.h"
#include "world/world.h"

#include "coil.h"
#include "spiral.h"

namespace fs = std::filesystem;

// Body lengths for the frames and the logic steps, laid as a spiral
// (spiral.h).
static const int SHORT_SNAKE = SNAKE_START_LENGTH;
static const int LONG_SNAKE = SNAKE_MAX_LENGTH;

// Molecules are sent here for the logic steps, so that nothing is eaten
// and the body keeps its length; the distance tests are made all the same.
static const Vec3 FAR_AWAY = { 100.0f, 100.0f, 100.0f };

// Every case starts the C library's generator the same way, so the
// molecules lie in the same places in every run.
static const unsigned BENCH_SEED = 12345;

struct FrameSize {
   int w, h;
};
static const FrameSize FRAME_SIZES[] = { { 640, 480 }, { 1920, 1080 } };
static const int FRAME_DEPTHS[] = { 16, 32 };
static const int FRAME_LODS[] = { 3, 4 };
static const int SNAKE_LENGTHS[] = { SHORT_SNAKE, LONG_SNAKE };
static const int SNAKE_LOOKS[] = { 0, 1 };
static const int CREATE_LODS[] = { 2, 3, 4 };
static const int PICK_LODS[] = { 3, 4 };

// The depth of the cases that do not depend on it (logic steps, game
// start, picks into the 16-bit selection buffer).
static const int DEFAULT_DEPTH = 16;

// Opacity of the jelly-like look's body segments, as the frame draws them.
static const int JELLY_ALPHA = 63;

// The manual timings count this thread's processor time, as the library
// does for the other cases: time the thread spends switched out, on a
// machine shared with other work, is not the game's.
static double bench_thread_seconds(void)
{
   timespec t;
   clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
   return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// A game as a frame case needs it: depth and look set before the World
// is made, since the sprites are drawn in that depth and look.
static World *bench_make_world(int depth, int lod, int look, int length)
{
   set_color_depth(depth);
   settings.snake_style = look;
   srand(BENCH_SEED);
   World *world = new World;
   world_create(world, lod);
   spiral_lay_snake(&world->snake, length);
   return world;
}

static std::string bench_size_name(FrameSize size, int depth)
{
   return std::to_string(size.w) + "x" + std::to_string(size.h) + "x" + std::to_string(depth);
}

// The back buffer and the bitmap that stands in for the screen, one pair
// per size and depth, made in main before any World, as the game makes its
// back buffer before any game starts. Made later, after a World has come
// and gone, the two can land 16 bytes apart modulo a page in glibc's main
// heap, where the blit's row copies run several times slower: the floor
// would then measure where the allocator put them, not the game.
struct FramePair {
   int w, h, depth;
   BITMAP *back, *screen_copy;
};
static FramePair frame_pairs[sizeof FRAME_SIZES / sizeof FRAME_SIZES[0]]
                            [sizeof FRAME_DEPTHS / sizeof FRAME_DEPTHS[0]];

static void bench_make_frame_pairs(void)
{
   for (size_t s = 0; s < sizeof FRAME_SIZES / sizeof FRAME_SIZES[0]; s++)
      for (size_t d = 0; d < sizeof FRAME_DEPTHS / sizeof FRAME_DEPTHS[0]; d++) {
         FrameSize size = FRAME_SIZES[s];
         int depth = FRAME_DEPTHS[d];
         BITMAP *back = create_bitmap_ex(depth, size.w, size.h);
         BITMAP *copy = create_bitmap_ex(depth, size.w, size.h);
         if (!back || !copy) {
            fprintf(stderr, "cannot make the frame bitmaps\n");
            exit(1);
         }
         frame_pairs[s][d] = { size.w, size.h, depth, back, copy };
      }
}

static void bench_free_frame_pairs(void)
{
   for (auto &row : frame_pairs)
      for (FramePair &pair : row) {
         destroy_bitmap(pair.screen_copy);
         destroy_bitmap(pair.back);
      }
}

static const FramePair *bench_frame_pair(FrameSize size, int depth)
{
   for (auto &row : frame_pairs)
      for (FramePair &pair : row)
         if (pair.w == size.w && pair.h == size.h && pair.depth == depth)
            return &pair;
   fprintf(stderr, "no frame bitmaps for %dx%dx%d\n", size.w, size.h, depth);
   exit(1);
}

// How a frame case draws its faces and body sprites: through the game's
// own fillers, or handed to the library's triangle() and sprite blending
// (the game's fillers leave anything but a memory bitmap to the library,
// and the back buffer carries the system-bitmap mark while it is drawn).
enum FrameDrawing { DRAW_GAME, DRAW_LIBRARY };

// What the game loop does for a frame short of the copy to the screen:
// clear the back buffer (world_clear), draw the frame, blit it to a bitmap of the same
// size that stands in for the screen.
static void bench_frame(benchmark::State &state, FrameSize size, int depth, int lod,
                        bool wireframe, int length, int look, FrameDrawing drawing)
{
   World *world = bench_make_world(depth, lod, look, length);
   world->wireframe = wireframe;
   const FramePair *pair = bench_frame_pair(size, depth);
   BITMAP *back = pair->back, *screen_copy = pair->screen_copy;
   if (drawing == DRAW_LIBRARY)
      back->id |= BMP_ID_SYSTEM;
   for (auto _ : state) {
      world_clear(world, back);
      world_render(world, back);
      blit(back, screen_copy, 0, 0, 0, 0, size.w, size.h);
      benchmark::ClobberMemory();
   }
   back->id &= ~BMP_ID_SYSTEM;
   state.counters["items"] = world->item_count;
   delete world;
}

// The floor of a frame: the same clear and blit with nothing drawn.
static void bench_floor(benchmark::State &state, FrameSize size, int depth)
{
   const FramePair *pair = bench_frame_pair(size, depth);
   for (auto _ : state) {
      clear_bitmap(pair->back);
      blit(pair->back, pair->screen_copy, 0, 0, 0, 0, size.w, size.h);
      benchmark::ClobberMemory();
   }
}

// What the memory itself allows for a floor: one memset and one memcpy of
// the same bytes, over the same two bitmaps (a memory bitmap's rows lie in
// one block).
static void bench_physical_floor(benchmark::State &state, FrameSize size, int depth)
{
   const FramePair *pair = bench_frame_pair(size, depth);
   size_t bytes = (size_t)size.w * size.h * ((depth + 7) / 8);
   for (auto _ : state) {
      memset(pair->back->line[0], 0, bytes);
      memcpy(pair->screen_copy->line[0], pair->back->line[0], bytes);
      benchmark::ClobberMemory();
   }
}

// One logic step, always from the same laid-out snake: the body (with its
// grid) is put back before every step (outside the measured time), so the
// long snake makes the follow shift in every step, as in its worst steps
// in play, and the molecules far away are looked for near them alone.
static void bench_tick(benchmark::State &state, int length)
{
   World *world = bench_make_world(DEFAULT_DEPTH, 3, 0, length);
   for (Molecule &m : world->snake.molecules)
      m.pos = FAR_AWAY;
   world->retarget = false;
   const SnakeBody start = world->snake.body[0];
   const Vec3 heading = world->snake.heading;
   for (auto _ : state) {
      world->snake.body[0] = start;
      world->snake.heading = heading;
      double t0 = bench_thread_seconds();
      int result = world_tick(world);
      double t1 = bench_thread_seconds();
      if (result != -1) {
         state.SkipWithError("the snake bit itself");
         break;
      }
      state.SetIterationTime(t1 - t0);
   }
   delete world;
}

// A minute of play at the normal pace with a snake of each length: the
// body coiled on a spiral (coil.h) and the head steered out along it by a
// new target at every step, the molecules where the game puts them (the
// ones that land on the coil are eaten by it, as in play). The targets
// are found once, in a first run of the same minute; every timed run
// makes the game afresh and plays them again, and must leave the head
// exactly where the first run did.
static const int MINUTE_LENGTHS[] = { 10, 100, 1000, SNAKE_MAX_LENGTH };
enum { MINUTE_LOD = 2 };

static World *bench_make_minute_world(Coil *coil, int length)
{
   set_color_depth(DEFAULT_DEPTH);
   settings.snake_style = 0;
   srand(BENCH_SEED);
   World *world = new World;
   world_create(world, MINUTE_LOD);
   coil_lay_snake(coil, &world->snake, length);
   return world;
}

// Plays one step for each target. With find, each target is first found
// from the head and written into targets. False when the snake bit itself.
static bool bench_play_minute(World *world, Coil *coil, std::vector<Vec3> *targets, bool find)
{
   for (Vec3 &target : *targets) {
      if (find)
         target = coil_target(coil, &world->snake.body[0].pos[0]);
      world->target = target;
      world->retarget = true;
      int result = world_tick(world);
      world_events_clear(&world->events);
      if (result != -1)
         return false;
   }
   return true;
}

static void bench_minute(benchmark::State &state, int length)
{
   const size_t steps = (size_t)pace_steps_per_second(PACE_NORMAL) * 60;
   Coil coil;
   coil_make(&coil, length, (double)steps * COIL_SAMPLE_GAP);
   std::vector<Vec3> targets(steps);
   World *world = bench_make_minute_world(&coil, length);
   bool lived = bench_play_minute(world, &coil, &targets, true);
   const Vec3 end = world->snake.body[0].pos[0];
   delete world;
   if (!lived) {
      state.SkipWithError("the coiled snake bit itself");
      return;
   }
   int end_length = 0, end_score = 0;
   for (auto _ : state) {
      world = bench_make_minute_world(&coil, length);
      double t0 = bench_thread_seconds();
      lived = bench_play_minute(world, &coil, &targets, false);
      double t1 = bench_thread_seconds();
      const Vec3 head = world->snake.body[0].pos[0];
      end_length = world->snake.body[0].length;
      end_score = world->snake.score;
      delete world;
      if (!lived || memcmp(&head, &end, sizeof head) != 0) {
         state.SkipWithError("the minute did not play again as it first did");
         break;
      }
      state.SetIterationTime(t1 - t0);
   }
   state.counters["length"] = end_length;
   state.counters["score"] = end_score;
}

// The start of a game: world_create alone; the teardown is not counted.
static void bench_create(benchmark::State &state, int lod)
{
   set_color_depth(DEFAULT_DEPTH);
   settings.snake_style = 0;
   srand(BENCH_SEED);
   for (auto _ : state) {
      World *world = new World;
      double t0 = bench_thread_seconds();
      world_create(world, lod);
      double t1 = bench_thread_seconds();
      state.SetIterationTime(t1 - t0);
      delete world;
   }
}

// A click on the planet, off the middle of the frame, after one frame has
// been drawn at this size.
static void bench_pick(benchmark::State &state, FrameSize size, int lod)
{
   World *world = bench_make_world(DEFAULT_DEPTH, lod, 0, SHORT_SNAKE);
   BITMAP *back = create_bitmap(size.w, size.h);
   world_clear(world, back);
   world_render(world, back);
   int x = size.w / 2 + size.w / 10, y = size.h / 2 + size.h / 20;
   for (auto _ : state) {
      world_pick(world, x, y);
      benchmark::ClobberMemory();
   }
   destroy_bitmap(back);
   delete world;
}

// The body sprites alone: as many glow items as the longest snake has,
// in the sizes that play uses (15 to 31 pixels), spread over a 640 x 480
// bitmap; through the game's own loop or through draw_trans_sprite.
static const int GLOW_SIZES = 17;         // sprites[1] .. sprites[17]
static const int GLOW_SPREAD_X = 37, GLOW_SPREAD_Y = 53;

static void bench_glow(benchmark::State &state, int depth, int look, bool fast)
{
   World *world = bench_make_world(depth, 3, look, SHORT_SNAKE);
   BITMAP *back = create_bitmap(FRAME_SIZES[0].w, FRAME_SIZES[0].h);
   clear_bitmap(back);
   for (auto _ : state) {
      for (int i = 0; i < LONG_SNAKE; i++) {
         BITMAP *sprite = world->snake.sprites[1 + i % GLOW_SIZES];
         int x = (i * GLOW_SPREAD_X) % (back->w - sprite->w);
         int y = (i * GLOW_SPREAD_Y) % (back->h - sprite->h);
         if (fast && look == 0)
            glow_draw_additive(back, sprite, x, y);
         else if (fast)
            glow_draw_translucent(back, sprite, x, y, JELLY_ALPHA);
         else {
            if (look == 0)
               set_additive_blender(0, 0, 0, 255);
            else
               set_trans_blender(0, 0, 0, JELLY_ALPHA);
            draw_trans_sprite(back, sprite, x, y);
         }
      }
      benchmark::ClobberMemory();
   }
   destroy_bitmap(back);
   delete world;
}

static void bench_register_glow(void)
{
   for (int depth : { 15, 16, 24, 32 })
      for (int look : SNAKE_LOOKS)
         for (bool fast : { false, true }) {
            std::string name = "glow/" + std::to_string(depth) + "/look" + std::to_string(look)
                             + (fast ? "/fast" : "/allegro");
            benchmark::RegisterBenchmark(name.c_str(), bench_glow, depth, look, fast)
               ->Unit(benchmark::kMillisecond);
         }
}

// The cases whose frame is also drawn through the library, to show in one
// run what the game's fillers save.
static bool bench_has_library_twin(FrameSize size, int depth, int lod, bool wire, int length)
{
   return !wire && length == SHORT_SNAKE
       && ((size.w == 640 && depth == 16 && lod == 3) || (size.w == 1920 && depth == 32 && lod == 4));
}

// Names are read back by report.py: kind/size/lod/mode/snake/look.
static void bench_register_frames(void)
{
   for (FrameSize size : FRAME_SIZES)
      for (int depth : FRAME_DEPTHS) {
         std::string sized = bench_size_name(size, depth);
         benchmark::RegisterBenchmark(("floor/" + sized).c_str(), bench_floor, size, depth)
            ->Unit(benchmark::kMillisecond);
         benchmark::RegisterBenchmark(("physical/" + sized).c_str(), bench_physical_floor, size,
                                      depth)
            ->Unit(benchmark::kMillisecond);
         for (int lod : FRAME_LODS)
            for (bool wire : { false, true })
               for (int length : SNAKE_LENGTHS)
                  for (int look : SNAKE_LOOKS) {
                     std::string name = sized + "/lod" + std::to_string(lod)
                                      + (wire ? "/wire" : "/solid") + "/snake" + std::to_string(length)
                                      + "/look" + std::to_string(look);
                     benchmark::RegisterBenchmark(("frame/" + name).c_str(), bench_frame, size, depth,
                                                  lod, wire, length, look, DRAW_GAME)
                        ->Unit(benchmark::kMillisecond);
                     if (look == 0 && bench_has_library_twin(size, depth, lod, wire, length))
                        benchmark::RegisterBenchmark(("library/" + name).c_str(), bench_frame, size,
                                                     depth, lod, wire, length, look, DRAW_LIBRARY)
                           ->Unit(benchmark::kMillisecond);
                  }
      }
}

static void bench_register_game(void)
{
   for (int length : SNAKE_LENGTHS)
      benchmark::RegisterBenchmark(("tick/snake" + std::to_string(length)).c_str(), bench_tick, length)
         ->Unit(benchmark::kMicrosecond)->UseManualTime();
   for (int length : MINUTE_LENGTHS)
      benchmark::RegisterBenchmark(("minute/snake" + std::to_string(length)).c_str(), bench_minute,
                                   length)
         ->Unit(benchmark::kMillisecond)->UseManualTime();
   for (int lod : CREATE_LODS)
      benchmark::RegisterBenchmark(("create/lod" + std::to_string(lod)).c_str(), bench_create, lod)
         ->Unit(benchmark::kMillisecond)->UseManualTime();
   for (FrameSize size : FRAME_SIZES)
      for (int lod : PICK_LODS) {
         std::string name = "pick/" + bench_size_name(size, DEFAULT_DEPTH) + "/lod" + std::to_string(lod);
         benchmark::RegisterBenchmark(name.c_str(), bench_pick, size, lod)
            ->Unit(benchmark::kMillisecond);
      }
}

// A full table: ten games on each pace and level of detail, each 20
// minutes of play with a pick every second and a change of the turning
// keys every half second, and a name as long as names go.
enum {
   TABLE_GAME_STEPS = 20 * 60 * 50,
   TABLE_GAME_PICKS = TABLE_GAME_STEPS / 50,
   TABLE_GAME_RUNS = TABLE_GAME_STEPS / 25
};

static void bench_full_table(Table *table)
{
   table_clear(table);
   for (int pace = 0; pace < PACE_COUNT; pace++)
   for (int lod = TABLE_LOD_FIRST; lod <= TABLE_LOD_LAST; lod++)
      for (int i = 0; i < TABLE_PER_LOD; i++) {
         Recording game;
         game.pace = pace;
         recording_set_name(&game, "Sixteen letters.");
         game.lod = lod;
         game.snake_style = i & 1;
         game.score = 1000 + 37 * i;
         game.length = 400 + i;
         game.steps = TABLE_GAME_STEPS;
         game.end = RECORDING_END_BITE;
         game.ended = 1766000000 + i;
         game.seed = (uint32_t)(lod * 100 + i);
         game.overflowed = false;
         for (uint32_t k = 0; k < TABLE_GAME_PICKS; k++)
            game.picks.push_back(RecordedPick{ k * 50, PickResult{ (int32_t)(k % 320), 0.01f } });
         for (uint32_t k = 0; k < TABLE_GAME_RUNS; k++)
            game.runs.push_back(SteerRun{ k * 25, (uint8_t)(1 + k % 3) });
         table_insert(table, &game);
      }
}

// Reading the full table from its file: the bounded read and the checks.
static void bench_table_load(benchmark::State &state)
{
   Table table;
   bench_full_table(&table);
   unlink(TABLE_FILE);
   table_file_save(&table);
   for (auto _ : state) {
      table_file_load(&table);
      if (table.entries.size() != TABLE_MAX_ENTRIES) {
         state.SkipWithError("the table did not read back whole");
         break;
      }
   }
   unlink(TABLE_FILE);
}

// A save of the full table as a game's end makes it: the lock, the file
// read again and joined, the bytes, the safe write with its syncs. Timed
// in processor time, and apart on the wall clock, where the syncs wait
// for the disk.
static void bench_table_save(benchmark::State &state)
{
   Table table;
   bench_full_table(&table);
   unlink(TABLE_FILE);
   for (auto _ : state) {
      if (table_file_save(&table) != 0) {
         state.SkipWithError("the save failed");
         break;
      }
   }
   unlink(TABLE_FILE);
}

static void bench_register_table(void)
{
   benchmark::RegisterBenchmark("table/load", bench_table_load)->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("table/save", bench_table_save)->Unit(benchmark::kMillisecond);
   benchmark::RegisterBenchmark("table/save/wall", bench_table_save)
      ->Unit(benchmark::kMillisecond)->UseRealTime();
}

// world_create loads "mars.bmp" and "eye.bmp" by their bare names, so the
// run happens in a scratch directory holding copies of them.
static fs::path bench_enter_scratch_dir(void)
{
   std::string pattern = (fs::temp_directory_path() / "dunecoil-bench-XXXXXX").string();
   if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      exit(1);
   }
   fs::path dir = pattern;
   for (const char *name : { "mars.bmp", "eye.bmp" })
      fs::copy_file(fs::path(DUNECOIL_DATA_DIR) / name, dir / name);
   fs::current_path(dir);
   return dir;
}

// A game of 20 minutes at lod 4, played without frames: a pick now and
// then, until Escape at its last step. Seeds and the spacing of the
// picks are tried until a game lives that long; false when none does.
enum { CHECK_GAME_STEPS = 20 * 60 * 50, CHECK_SEEDS = 20 };
static const uint32_t CHECK_PICK_SPACINGS[] = { 400, 1500, 6000 };

// Plays one game; true when it lived to its last step and scored.
static bool bench_try_check_game(Recording *game, uint32_t seed, uint32_t pick_every)
{
   recording_begin(game, seed, 4, 0);
   World *world = new World;
   world_create(world, 4);
   int result = -1;
   uint32_t player = seed;
   for (uint32_t step = 0; step < CHECK_GAME_STEPS && result == -1; step++) {
      player = player * 1664525u + 1013904223u;
      if (step % pick_every == 0) {
         PickResult pick = { (int32_t)((player >> 8) % (uint32_t)world->face_count), 0.02f };
         recording_note_pick(game, &pick);
         world_pick_apply(world, &pick);
      }
      result = world_tick(world);
      recording_note_step(game, world->steer_keys);
      world_events_clear(&world->events);
   }
   int score = world->snake.score;
   int length = world->snake.body[0].length;
   delete world;
   if (result != -1 || score == 0 || game->overflowed)
      return false;
   recording_finish(game, score, length, RECORDING_END_QUIT, 1766000000);
   return true;
}

static bool bench_play_check_game(Recording *game)
{
   for (uint32_t pick_every : CHECK_PICK_SPACINGS)
      for (uint32_t seed = 1; seed <= CHECK_SEEDS; seed++)
         if (bench_try_check_game(game, seed, pick_every))
            return true;
   return false;
}

// The headless check of that game's replay file, as --check runs it:
// the file read and decoded, the World made, every step run. Processor
// time; the counter gives it per minute of play.
static void bench_check(benchmark::State &state)
{
   std::unique_ptr<Recording> game(new Recording);
   if (!bench_play_check_game(game.get())) {
      state.SkipWithError("no seed lived 20 minutes");
      return;
   }
   char name[REPLAY_FILE_NAME_BYTES];
   unlink("check.dcreplay");
   std::vector<unsigned char> bytes;
   replay_file_encode(game.get(), "bench", &bytes);
   FILE *f = fopen("check.dcreplay", "wb");
   fwrite(bytes.data(), 1, bytes.size(), f);
   fclose(f);
   (void)name;
   FILE *out = fopen("/dev/null", "w");
   for (auto _ : state) {
      if (replay_check_file("check.dcreplay", out) != REPLAY_CHECK_AS_RECORDED) {
         state.SkipWithError("the game did not replay as recorded");
         break;
      }
   }
   fclose(out);
   state.counters["minutes"] = (double)game->steps / (50.0 * 60.0);
   state.counters["length"] = game->length;
   state.counters["picks"] = (double)game->picks.size();
   unlink("check.dcreplay");
}

// Exporting a game to its file and opening it again, as the table's E
// and a double click do.
static void bench_export_open(benchmark::State &state)
{
   Table table;
   bench_full_table(&table);
   const Recording *game = &table.entries.back();
   for (auto _ : state) {
      char name[REPLAY_FILE_NAME_BYTES];
      Recording back;
      char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
      int error_number;
      bool before;
      if (replay_file_export(game, "bench", name, &before) != 0 || before ||
          replay_file_read(name, &back, made_by, &error_number) != REPLAY_FILE_OK) {
         state.SkipWithError("the export or the open failed");
         break;
      }
      unlink(name);
   }
}

static void bench_register_check(void)
{
   benchmark::RegisterBenchmark("check/lod4/20min", bench_check)->Unit(benchmark::kMillisecond)
      ->Iterations(3);
   benchmark::RegisterBenchmark("replay_file/export_open", bench_export_open)
      ->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
   benchmark::Initialize(&argc, argv);
   if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
   if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
      fprintf(stderr, "cannot start Allegro headless\n");
      return 1;
   }
   fs::path old_dir = fs::current_path();
   fs::path scratch = bench_enter_scratch_dir();
   bench_make_frame_pairs();
   bench_register_frames();
   bench_register_game();
   bench_register_glow();
   bench_register_table();
   bench_register_check();
   benchmark::RunSpecifiedBenchmarks();
   benchmark::Shutdown();
   bench_free_frame_pairs();
   fs::current_path(old_dir);
   fs::remove_all(scratch);
   return 0;
}
