// The two kinds of frames: the option and the mute kept in dunecoil.cfg, the same frames and picks step by step, and the processor they cost.
#include "cpu_time.h"
#include "game_test.h"
#include "helpers.h"
#include "seeds.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <allegro.h>
#include <allegro/internal/aintern.h>

#include "render/frame.h"
#include "loop/clock.h"
#include "world/pick.h"
#include "world/world.h"

#define CONFIG "dunecoil.cfg"
#define STEPS_FIFO "steps.fifo"

static const char *const AS_FAST    = "Frames: as fast as possible";
static const char *const ON_CHANGE  = "Frames: only when the picture changes";

enum { FRAMES_BUTTON = OPTION_FRAMES_BUTTON };
enum { GAME_DEPTH = 16, DEFAULT_LOD = 3, FRAME_W = 640, FRAME_H = 480 };

// Left out of a comparison of frames: the frame rate line at the top left
// and the pointer, parked at the bottom right.
enum { FPS_BOX_W = 12 * 8, FPS_BOX_H = 8, POINTER_BOX = 20 };

typedef std::chrono::steady_clock Clock;

static std::string config_text(int frames, int mute)
{
   return "[dunecoil]\nframes = " + std::to_string(frames) + "\nmute = " + std::to_string(mute) +
          "\n";
}

static long fps_shown(const Picture &p)
{
   return number_in_line(p, 0, 0, "", " fps", WHITE_ON_BLACK);
}

class Frames : public GameTest {
protected:
   bool frames_label_shows(const char *label)
   {
      return wait_for_picture([&](const Picture &p) {
         return button_shows(p, menu_button(p.width, p.height, OPTION_BUTTONS, FRAMES_BUTTON),
                             label);
      });
   }

   // From the main menu to the options and back, with the label seen.
   void expect_frames_label(const char *label)
   {
      tap("o");
      EXPECT_TRUE(frames_label_shows(label)) << label;
      tap("b");
      ASSERT_TRUE(wait_main_menu());
   }
};

TEST_F(Frames, TheOptionAndTheMuteLastFromOneRunToTheNext)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("o");
   ASSERT_TRUE(frames_label_shows(AS_FAST));
   tap("f");
   ASSERT_TRUE(frames_label_shows(ON_CHANGE));
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("m");
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file(CONFIG), config_text(1, 1));
   EXPECT_EQ(read_file("dunecoil.opt"), settings_bytes(WINDOWED_640X480X16));

   // Left alone, the next run keeps both: the mute is only written back as
   // muted when the sound really was.
   start();
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   ASSERT_NO_FATAL_FAILURE(expect_frames_label(ON_CHANGE));
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file(CONFIG), config_text(1, 1));

   // And back: M unmutes, the option returns to the first kind.
   start();
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("o");
   ASSERT_TRUE(frames_label_shows(ON_CHANGE));
   tap("f");
   ASSERT_TRUE(frames_label_shows(AS_FAST));
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("m");
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   EXPECT_EQ(read_file(CONFIG), config_text(0, 0));
}

// A file the game refuses in whole counts as missing; one it refuses in
// part keeps its safe lines. Either way the save that replaces a refused
// file first keeps it aside as dunecoil.cfg.bad.
TEST_F(Frames, ADamagedConfigKeepsWhatIsSafeAndTheRestAside)
{
   enum Planting { BYTES, FIFO, LINK };
   const struct {
      const char *name;
      Planting planting;
      std::string bytes;
      const char *label;      // the frames option the menu shows
      std::string saved;      // the file after a quit
      bool kept_aside;
   } CASES[] = {
      { "binary",            BYTES, std::string("[dunecoil]\nframes = 1\0\x01\x02", 24),
        AS_FAST, config_text(0, 0), true },
      { "cut UTF-8",         BYTES, config_text(1, 1) + "#\xe2\x82",
        ON_CHANGE, config_text(1, 1), true },
      { "a FIFO",            FIFO,  "", AS_FAST, config_text(0, 0), false },
      { "a link to a device", LINK, "/dev/zero", AS_FAST, config_text(0, 0), false },
      { "a link to a crafted file", LINK, "crafted.cfg", ON_CHANGE, config_text(1, 1), true },
   };
   write_file("crafted.cfg", config_text(1, 1) + "\x7f\n");
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.name);
      remove_file(CONFIG);
      remove_file(CONFIG ".bad");
      if (c.planting == BYTES) {
         write_file(CONFIG, c.bytes);
      } else if (c.planting == FIFO) {
         ASSERT_EQ(mkfifo(path(CONFIG).c_str(), 0644), 0);
      } else {
         ASSERT_EQ(symlink(c.bytes.c_str(), path(CONFIG).c_str()), 0);
      }
      ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
      ASSERT_NO_FATAL_FAILURE(expect_frames_label(c.label));
      tap("q");
      ASSERT_EQ(wait_exit(), 0);
      struct stat st;
      ASSERT_EQ(lstat(path(CONFIG).c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(read_file(CONFIG), c.saved);
      EXPECT_EQ(file_exists(CONFIG ".bad"), c.kept_aside);
      if (c.kept_aside && c.planting == BYTES) {
         EXPECT_EQ(read_file(CONFIG ".bad"), c.bytes);
      }
      EXPECT_EQ(game_output().find("kept aside as dunecoil.cfg.bad") != std::string::npos,
                c.kept_aside) << game_output();
   }
   EXPECT_EQ(read_file("crafted.cfg"), config_text(1, 1) + "\x7f\n");
}

// A pick the player made: after which logic step, and where.
struct Pick {
   int after_step;
   int x, y;
};

// Pixels of the game's frame that differ from the reference.
static int frame_pixels_differing(const Picture &game, const Picture &reference)
{
   if (game.width != reference.width || game.height != reference.height)
      return -1;
   int differing = 0;
   for (int y = 0; y < game.height; y++)
      for (int x = 0; x < game.width; x++) {
         bool fps = x < FPS_BOX_W && y < FPS_BOX_H;
         bool pointer = x >= game.width - POINTER_BOX && y >= game.height - POINTER_BOX;
         if (!fps && !pointer && game.at(x, y) != reference.at(x, y))
            differing++;
      }
   return differing;
}

// The game played headless by the game's own code: `steps` logic steps of
// the seeded game, each pick made where the game makes it (after the
// frame of its step), and the frame drawn then, as the game draws it
// short of its two status lines and the pointer.
static Picture reference_frame(unsigned seed, int steps, const std::vector<Pick> &picks,
                               const std::string &scratch)
{
   Picture picture;
   char old_dir[4096];
   if (!getcwd(old_dir, sizeof old_dir) || chdir(DUNECOIL_DATA_DIR) != 0)
      return picture;
   set_color_depth(GAME_DEPTH);
   srand(seed);
   World *world = new World;
   world_create(world, DEFAULT_LOD);
   if (chdir(old_dir) != 0)
      return picture;
   // The score line is centred on the screen's width, which headless is
   // 0: the library is lent a driver of the game's size meanwhile.
   GFX_DRIVER *old_driver = gfx_driver;
   GFX_DRIVER sized = {};
   sized.w = FRAME_W;
   sized.h = FRAME_H;
   gfx_driver = &sized;
   BITMAP *frame = create_bitmap(FRAME_W, FRAME_H);
   size_t next = 0;
   for (int step = 0;; step++) {
      for (; next < picks.size() && picks[next].after_step == step; next++) {
         clear_bitmap(frame);
         world_render(world, frame);
         world_pick(world, picks[next].x, picks[next].y);
      }
      if (step == steps)
         break;
      world_tick(world);
      world_events_clear(&world->events);
   }
   clear_bitmap(frame);
   world_render(world, frame);
   gfx_driver = old_driver;
   // Through a file, as the game's screenshot comes.
   std::string file = scratch + "/reference.bmp";
   save_bitmap(file.c_str(), frame, NULL);
   picture_load(file, &picture);
   destroy_bitmap(frame);
   delete world;
   return picture;
}

// The game with its logic timer in the test's hands (see step_clock.cpp):
// every step is one byte into a FIFO, so the test knows after how many
// steps each frame and each press came.
class FramesByStep : public Frames, public ::testing::WithParamInterface<int> {
protected:
   void TearDown() override
   {
      if (steps_fd_ >= 0)
         close(steps_fd_);
      if (display_)
         XCloseDisplay(display_);
      Frames::TearDown();
   }

   void start_stepped(unsigned seed)
   {
      write_settings(WINDOWED_640X480X16);
      write_file(CONFIG, config_text(GetParam(), 0));
      ASSERT_EQ(mkfifo(path(STEPS_FIFO).c_str(), 0644), 0);
      // Read and write: the open neither waits for the game nor loses a
      // step written before the game opens its end.
      steps_fd_ = open(path(STEPS_FIFO).c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(steps_fd_, 0);
      display_ = XOpenDisplay(x_session_display().c_str());
      ASSERT_NE(display_, nullptr);
      start_with_env({ "LD_PRELOAD=" DUNECOIL_FIXED_CLOCK " " DUNECOIL_STEP_CLOCK,
                       "DUNECOIL_E2E_TIME=" + std::to_string(seed),
                       "DUNECOIL_E2E_STEPS=" + path(STEPS_FIFO) });
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
      tap("p");
      ASSERT_TRUE(wait_playing());
      steps_ = 0;
   }

   // One logic step falls due now.
   void step()
   {
      ASSERT_EQ(write(steps_fd_, "s", 1), 1);
      steps_++;
      last_step_ = Clock::now();
   }

   // Steps until `count` have fallen due, `spacing_ms` apart.
   void step_to(int count, int spacing_ms)
   {
      while (steps_ < count) {
         std::this_thread::sleep_until(last_step_ + std::chrono::milliseconds(spacing_ms));
         ASSERT_NO_FATAL_FAILURE(step());
      }
   }

   void left_button(bool down)
   {
      XTestFakeButtonEvent(display_, Button1, down ? True : False, CurrentTime);
      XSync(display_, False);
   }

   // The game's F12 frame, once the steps given have been run.
   void expect_reference_frame(unsigned seed, const std::vector<Pick> &picks)
   {
      sleep_ms(SETTLE_MS);
      Picture frame;
      ASSERT_TRUE(screenshot(&frame));
      Picture reference = reference_frame(seed, steps_, picks, dir());
      ASSERT_FALSE(reference.empty());
      EXPECT_EQ(frame_pixels_differing(frame, reference), 0) << "after step " << steps_;
   }

   // Long enough for the game to run every step given and draw.
   static const int SETTLE_MS = 400;

   int steps_fd_ = -1;
   int steps_ = 0;
   Clock::time_point last_step_ = Clock::now();
   Display *display_ = nullptr;
};

TEST_P(FramesByStep, TheFrameAfterAStepIsTheSameInBothKinds)
{
   unsigned seed = seed_scoring_within(60);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_stepped(seed));
   // Before the first meal, then after it: the score line changes too.
   const int STOPS[] = { 20, 75 };
   for (int stop : STOPS) {
      ASSERT_NO_FATAL_FAILURE(step_to(stop, 1000 / LOGIC_STEPS_PER_SECOND));
      ASSERT_NO_FATAL_FAILURE(expect_reference_frame(seed, {}));
   }
}

TEST_P(FramesByStep, APressIsPickedBeforeTheNextStepWheneverItComes)
{
   // Steps twice as long as the game's, so that a press has time to come
   // through the X server and the library's input thread (which reads
   // every 10 ms); the moments still span the whole step.
   const int STEP_MS = 40;
   const struct { int moment_ms; int x, y; } PRESSES[] = {
      { 3,  380, 270 },
      { 14, 250, 260 },
      { 25, 330, 170 },
   };
   unsigned seed = seed_scoring_nothing_for(200);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_stepped(seed));
   std::vector<Pick> picks;
   for (const auto &press : PRESSES) {
      SCOPED_TRACE(press.moment_ms);
      ASSERT_NO_FATAL_FAILURE(step_to(steps_ + 10, STEP_MS));
      x_pointer_move(press.x, press.y);
      ASSERT_NO_FATAL_FAILURE(step_to(steps_ + 5, STEP_MS));
      std::this_thread::sleep_until(last_step_ + std::chrono::milliseconds(press.moment_ms));
      left_button(true);
      picks.push_back({ steps_, press.x, press.y });
      ASSERT_NO_FATAL_FAILURE(step_to(steps_ + 2, STEP_MS));
      left_button(false);
   }
   ASSERT_NO_FATAL_FAILURE(step_to(steps_ + 20, STEP_MS));
   ASSERT_NO_FATAL_FAILURE(expect_reference_frame(seed, picks));
}

// The pause notice's first line, where it sits on a 640x480 frame.
static bool shows_pause_notice(const Picture &p)
{
   return text_at(p, "PAUSED", FRAME_W / 2 - 3 * 8, FRAME_H / 2 - 12, WHITE_ON_BLACK);
}

// Steps that fall due while the game is paused are dropped, however many
// and however late: going on runs none of them, so that after each pause
// the frame is the one of the steps given in play alone. They come in a
// burst just before the P that goes on, after the paused loop's last look.
TEST_P(FramesByStep, GoingOnRunsNoneOfTheStepsDueInThePause)
{
   const int STEP_MS = 1000 / LOGIC_STEPS_PER_SECOND;
   const int PAUSES = 3, DUE_IN_PAUSE = 8, STEPS_AFTER = 3;
   // Left alone, the snake has come over the top of the planet into view
   // by then: each step it makes shows.
   const int IN_VIEW_STEP = 400;
   unsigned seed = seed_scoring_nothing_for(IN_VIEW_STEP + 100);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_stepped(seed));
   ASSERT_NO_FATAL_FAILURE(step_to(IN_VIEW_STEP, STEP_MS));
   for (int pause = 0; pause < PAUSES; pause++) {
      SCOPED_TRACE(pause);
      // Every step given in play has run before the pause.
      sleep_ms(SETTLE_MS);
      tap("p");
      ASSERT_TRUE(wait_for_picture(shows_pause_notice));
      sleep_ms(300);
      for (int k = 0; k < DUE_IN_PAUSE; k++)
         ASSERT_EQ(write(steps_fd_, "s", 1), 1);
      tap("p");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return !shows_pause_notice(p); }));
      ASSERT_NO_FATAL_FAILURE(step_to(steps_ + STEPS_AFTER, STEP_MS));
      ASSERT_NO_FATAL_FAILURE(expect_reference_frame(seed, {}));
   }
}

// The library's own widening of each 16-bit pixel, as its X driver shows
// a 16-bit screen on the 24-bit one.
static std::vector<uint32_t> library_widening(void)
{
   enum { PIXELS_16 = 1 << 16, SQUARE = 256 };
   std::vector<uint16_t> from(PIXELS_16);
   std::vector<uint32_t> wide(PIXELS_16);
   for (int p = 0; p < PIXELS_16; p++)
      from[p] = (uint16_t)p;
   COLORCONV_BLITTER_FUNC *convert = _get_colorconv_blitter(16, 32);
   if (!convert)
      return {};
   GRAPHICS_RECT source = { SQUARE, SQUARE, SQUARE * 2, from.data() };
   GRAPHICS_RECT dest = { SQUARE, SQUARE, SQUARE * 4, wide.data() };
   convert(&source, &dest);
   _release_colorconv_blitter(convert);
   return wide;
}

// The screenshot's file holds each 16-bit pixel widened by the library's
// tables, whose top bits are the pixel's: the frame as the window should
// show it.
static Picture frame_as_shown(const Picture &frame, const std::vector<uint32_t> &wide)
{
   Picture shown = frame;
   for (uint32_t &c : shown.rgb) {
      uint32_t r = c >> 16 & 0xff, g = c >> 8 & 0xff, b = c & 0xff;
      c = wide[(r >> 3) << 11 | (g >> 2) << 5 | b >> 3] & 0xffffff;
   }
   return shown;
}

// What the X server shows of a 16-bit game on its 24-bit screen is the
// frame the game drew, widened exactly as the library widens it.
TEST_P(FramesByStep, TheWindowShowsTheFrameAsTheLibraryWidensIt)
{
   std::vector<uint32_t> wide = library_widening();
   ASSERT_FALSE(wide.empty());
   unsigned seed = seed_scoring_within(60);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_stepped(seed));
   const int STOPS[] = { 20, 75 };
   for (int stop : STOPS) {
      ASSERT_NO_FATAL_FAILURE(step_to(stop, 1000 / LOGIC_STEPS_PER_SECOND));
      sleep_ms(SETTLE_MS);
      Picture frame;
      ASSERT_TRUE(screenshot(&frame));
      sleep_ms(SETTLE_MS);
      Picture expected = frame_as_shown(frame, wide);
      EXPECT_EQ(frame_pixels_differing(capture(), expected), 0) << "after step " << stop;
      // A frame of the moon, not a blank window against a blank frame.
      Picture black = { frame.width, frame.height, std::vector<uint32_t>(frame.rgb.size()) };
      EXPECT_GT(frame_pixels_differing(expected, black), FRAME_W * FRAME_H / 10);
   }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FramesByStep,
                         ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) {
                            return std::string(info.param ? "OnlyOnChange" : "AsFastAsPossible");
                         });

// The times each thread of a process has gone to sleep so far, by thread
// id: every one is a wake-up to come.
static std::map<long, long> sleeps_by_thread(pid_t pid)
{
   std::map<long, long> sleeps;
   std::error_code gone;
   std::string tasks = "/proc/" + std::to_string(pid) + "/task";
   for (const auto &task : std::filesystem::directory_iterator(tasks, gone)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line))
         if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
            sleeps[std::stol(task.path().filename().string())] = std::stol(line.substr(24));
   }
   return sleeps;
}

// Wake-ups a second of each thread over `seconds`, by thread id.
static std::map<long, double> wakes_per_second(pid_t pid, double seconds)
{
   std::map<long, long> before = sleeps_by_thread(pid);
   sleep_ms((int)(seconds * 1000));
   std::map<long, double> rates;
   for (const auto &after : sleeps_by_thread(pid))
      if (before.count(after.first))
         rates[after.first] = (after.second - before[after.first]) / seconds;
   return rates;
}

// The game's main thread rests until a step or input comes, and no thread
// of the library looks for work every millisecond: in play with the
// pointer still, the main thread wakes about once per step (a look every
// 1.5 ms would be 660 times a second); paused, 5 times a second for its
// redraw (a rest of 10 ms, 100); the library's threads 150 to 250 times
// (its input thread alone looked 1000 times). Beside other builds the
// main thread also waits now and then for the library's lock and the X
// server, up to 300 times a second in play: the bounds leave room for that
// and still fail a look every 1.5 or 10 ms, or every millisecond.
TEST_F(Frames, ThreadsWakeOnlyForWhatTheyWaitFor)
{
   const double SAMPLE_S = 2.0;
   const double MAIN_PLAYING_MOST = 400.0;
   const double MAIN_PAUSED_MOST = 60.0;
   const double ANY_THREAD_MOST = 600.0;
   write_settings(WINDOWED_640X480X16);
   write_file(CONFIG, config_text(1, 1));
   start();
   ASSERT_TRUE(wait_window(640, 480));
   ASSERT_TRUE(wait_main_menu());
   tap("p");
   ASSERT_TRUE(wait_playing());
   park_pointer();
   sleep_ms(500);
   std::map<long, double> playing = wakes_per_second(pid(), SAMPLE_S);
   tap("p");
   sleep_ms(500);
   std::map<long, double> paused = wakes_per_second(pid(), SAMPLE_S);
   const struct { const char *state; std::map<long, double> *rates; double main_most; } STATES[] = {
      { "playing", &playing, MAIN_PLAYING_MOST },
      { "paused",  &paused,  MAIN_PAUSED_MOST },
   };
   for (const auto &s : STATES) {
      SCOPED_TRACE(s.state);
      ASSERT_TRUE(s.rates->count(pid()));
      EXPECT_LE((*s.rates)[pid()], s.main_most);
      for (const auto &thread : *s.rates)
         EXPECT_LE(thread.second, ANY_THREAD_MOST) << "thread " << thread.first;
   }
   // The game still plays: the main thread wakes for every step.
   EXPECT_GE(playing[pid()], LOGIC_STEPS_PER_SECOND / 2);
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
}

// Processor time of the game and of the X server over one sample.
struct Usage {
   double game;     // points of one core
   double server;
   double both() const { return game + server; }
};

// How long each kind is measured.
const double SAMPLE_S = 5.0;
// At most one frame per step, and the timer's second may hold a step more;
// at least one per step, but for the few steps a busy machine makes the
// game run two at a time (the loop wakes for every step, and a frame costs
// a fraction of one even at 1920x1080).
const long MAX_PACED_FPS = LOGIC_STEPS_PER_SECOND + 2;
const long MIN_PACED_FPS = LOGIC_STEPS_PER_SECOND * 9 / 10;

static Usage usage_over_sample(pid_t game)
{
   pid_t server = x_session_server_pid();
   double game_before = cpu_time_of(game), server_before = cpu_time_of(server);
   Clock::time_point start = Clock::now();
   sleep_ms((int)(SAMPLE_S * 1000));
   double game_after = cpu_time_of(game), server_after = cpu_time_of(server);
   std::chrono::duration<double> wall = Clock::now() - start;
   return { 100.0 * (game_after - game_before) / wall.count(),
            100.0 * (server_after - server_before) / wall.count() };
}

static std::ostream &operator<<(std::ostream &out, const Usage &u)
{
   return out << "game " << u.game << " + X " << u.server << " = " << u.both();
}

struct Mode {
   int width, height, depth;
   double share;            // the second kind at most this share of the first, game and X together
   double over_paused;      // and at most this many points over the paused game
};

class FramesProcessor : public Frames {
protected:
   // Plays, with the pointer parked still, and measures; the fps line is
   // read afterwards, so that the capture costs the sample nothing.
   void measure_playing(Usage *usage, long *fps)
   {
      tap("p");
      ASSERT_TRUE(wait_playing());
      park_pointer();
      sleep_ms(1500);
      *usage = usage_over_sample(pid());
      *fps = fps_shown(capture());
   }
};

// The game as it ships, in its Release build.
TEST_F(FramesProcessor, TheSecondKindRestsBesideTheFirstAtBothSizes)
{
   // The second kind wakes only for steps and input, so what it costs
   // beyond the paused game is its 50 frames. A 1920x1080x32 frame costs
   // 3 to 4 ms of game and X server, so those frames alone cost 15 to 20
   // points, where the first kind draws 300 to 700: the share measured is
   // 0.19 to 0.21 on an idle machine, 16 to 17 points over the paused game.
   // At 640x480x16 the share is 0.08 to 0.10, 4.5 to 6 points over the
   // paused game. Beside other builds the first kind gets less of the
   // processor and every wake-up costs more; the gates leave room for that.
   const Mode MODES[] = {
      { 640,  480,  16, 0.14, 7.0  },
      { 1920, 1080, 32, 0.26, 20.0 },
   };
   unsigned seed = seed_scoring_nothing_for(1500);
   ASSERT_NE(seed, 0u);
   for (const Mode &mode : MODES) {
      SCOPED_TRACE(std::to_string(mode.width) + "x" + std::to_string(mode.height));
      write_settings({ 3, 0, 0, DRIVER_WINDOWED, mode.width, mode.height, mode.depth });
      write_file(CONFIG, config_text(0, 1));
      start_program(DUNECOIL_SHIPPED_EXE, { "LD_PRELOAD=" DUNECOIL_SHIPPED_CLOCK,
                                            "DUNECOIL_E2E_TIME=" + std::to_string(seed) });
      ASSERT_TRUE(wait_window(mode.width, mode.height));
      ASSERT_TRUE(wait_main_menu());

      Usage fast, paced, paused;
      long fast_fps, paced_fps;
      ASSERT_NO_FATAL_FAILURE(measure_playing(&fast, &fast_fps));
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("o");
      ASSERT_TRUE(frames_label_shows(AS_FAST));
      tap("f");
      ASSERT_TRUE(frames_label_shows(ON_CHANGE));
      tap("b");
      ASSERT_TRUE(wait_main_menu());
      ASSERT_NO_FATAL_FAILURE(measure_playing(&paced, &paced_fps));
      tap("p");
      sleep_ms(1000);
      paused = usage_over_sample(pid());
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      ASSERT_EQ(wait_exit(), 0);

      std::cout << mode.width << "x" << mode.height << "x" << mode.depth
                << ", points of a core over " << SAMPLE_S << " s: as fast as possible ("
                << fast_fps << " fps) " << fast << "; only on change (" << paced_fps
                << " fps) " << paced << "; paused " << paused << "\n";
      // On a machine slow enough that the fifty frames alone cost more
      // than the bounds, the second kind may cost what those frames cost
      // at the first kind's price per frame, with a margin: it must draw
      // no dearer frames, only fewer.
      const double FRAME_PRICE_MARGIN = 2.0;
      double fifty_frames = FRAME_PRICE_MARGIN * paced_fps * fast.both() / (double)fast_fps;
      EXPECT_LE(paced.both(), std::max(mode.share * fast.both(), fifty_frames));
      EXPECT_LE(paced.both(), paused.both() + std::max(mode.over_paused, fifty_frames));
      EXPECT_GE(paced_fps, MIN_PACED_FPS);
      EXPECT_LE(paced_fps, MAX_PACED_FPS);
      EXPECT_GT(fast_fps, paced_fps);
      EXPECT_EQ(read_file(CONFIG), config_text(1, 1));
   }
}
