// Sound as heard: each effect measured on a stand-in card that plays at a real card's pace, against the bank it came from.
#include "cpu_time.h"
#include "game_test.h"
#include "helpers.h"
#include "run_queue.h"
#include "seeds.h"
#include "sound_seeds.h"
#include "stream.h"
#include "x_session.h"

#include <fcntl.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "ui/mute_mark.h"
#include "snake/snake.h"
#include "sound/bank.h"
#include "sound/sound.h"

namespace {

#define RAW_FILE  "heard.raw"
#define LOG_FILE  "heard.log"
#define HOME_DIR  "home"
#define STEPS_FIFO "steps.fifo"

const int MOON_X = 320, MOON_Y = 240;
const int WINDOW_W = 640;
const int PAN_CENTRE = 128, PAN_RIGHT = 255, VOLUME_FULL = 255;
const long long NS_PER_MS = 1000000LL;
// Sounds closer than this are one span; the effects of one scene lie
// further apart.
const double SPAN_GAP_MS = 12.0;
// How far the stream's numbers may stray from the bank's.
const double PITCH_TOLERANCE = 0.01;     // of the pitch
const double LENGTH_TOLERANCE_MS = 3.0;
const double PEAK_TOLERANCE = 0.03;      // of the expected peak, plus one step
const double BALANCE_TOLERANCE = 0.02;
// A logic step, and about how long a game takes to start after Play.
const int STEP_MS = 20, GAME_START_MS = 20;
// A click held longer than a frame, so that the game sees it.
const int CLICK_HOLD_MS = 60;
// A click at a side of the planet after this many steps, give or take a
// few, and the first meal within so many.
const int SIDE_CLICK_STEP = 15, SIDE_CLICK_SLACK = 3, SIDE_MEAL_STEPS = 500;
// Where: a point of each side from which a meal follows soon.
const int SIDE_LEFT_X = 160, SIDE_LEFT_Y = 300, SIDE_RIGHT_X = 420, SIDE_RIGHT_Y = 180;
// Left alone, the snake comes over the top of the planet into view after
// about 330 steps: by this step its head is well in sight.
const int BITE_STEP = 520;
// After the click behind its head the snake bites itself within a few
// steps; these are given after the click's blip has ended, so that the
// buzz is heard alone.
const int BLIP_OVER_MS = 200, STEPS_TO_BITE = 30;
// A click is heard within this long on average, and at worst: the
// driver's mixing thread wakes every 10 ms and mixes a fragment ahead,
// and two fragments wait on the card, so a click waits for about 45 ms.
const double CLICK_TO_SOUND_MEAN_MS = 55.0, CLICK_TO_SOUND_WORST_MS = 75.0;

double dbfs(double level)
{
   return level > 0.0 ? 20.0 * log10(level) : -INFINITY;
}

// A bank sample as values of full scale, at a channel's gain.
std::vector<double> sample_signal(const SAMPLE *s, double gain)
{
   std::vector<double> x(s->len);
   const unsigned short *data = (const unsigned short *)s->data;
   for (unsigned long i = 0; i < s->len; i++)
      x[i] = ((int)data[i] - SOUND_CENTRE) / 32768.0 * gain;
   return x;
}

// The share of each channel the game's mixer gives a voice: equal power,
// a quarter turn from left to right with 128 at its middle, so that a
// centred voice sounds at -3 dB on each side.
double pan_angle(int pan)
{
   return pan <= PAN_CENTRE ? M_PI / 4 * pan / PAN_CENTRE
                            : M_PI / 4 + M_PI / 4 * (pan - PAN_CENTRE) / (PAN_RIGHT - PAN_CENTRE);
}
double left_gain(int pan, int volume) { return cos(pan_angle(pan)) * volume / 255.0; }
double right_gain(int pan, int volume) { return sin(pan_angle(pan)) * volume / 255.0; }

class SoundStream : public GameTest {
protected:
   SoundBank bank = {};

   void SetUp() override
   {
      GameTest::SetUp();
      ASSERT_TRUE(sound_bank_create(&bank));
   }
   void TearDown() override
   {
      if (steps_fd >= 0)
         close(steps_fd);
      sound_bank_destroy(&bank);
      GameTest::TearDown();
   }

   // With the logic steps in the test's hands (see step_clock.cpp): each
   // byte into the FIFO is one step falling due, so that the test knows
   // the game's step when it clicks and when the steps after it come.
   bool stepped = false;
   int steps_fd = -1;

   // Starts the game (seeded unless seed is 0) with the paced card, or
   // with no sound device at all, and waits for the main menu.
   // The effects alone unless the music is asked for (it would fill every
   // silence between them), or the choices the last run kept.
   enum Music { MUSIC_OFF, MUSIC_ON, MUSIC_AS_KEPT };
   void start_paced(unsigned seed, const SettingsWords &words = WINDOWED_640X480X16,
                    bool with_card = true, Music music = MUSIC_OFF)
   {
      if (music != MUSIC_AS_KEPT)
         write_file("dunecoil.cfg", music == MUSIC_ON ? "[dunecoil]\nmusic = 1\n"
                                                      : "[dunecoil]\nmusic = 0\n");
      mkdir(path(HOME_DIR).c_str(), 0755);
      if (with_card)
         write_file(HOME_DIR "/.asoundrc", stream_asoundrc(path(RAW_FILE), path(LOG_FILE)));
      std::vector<std::string> env = { "HOME=" + path(HOME_DIR) };
      if (seed && stepped) {
         ASSERT_EQ(mkfifo(path(STEPS_FIFO).c_str(), 0644), 0);
         // Read and write: the open neither waits for the game nor loses a
         // step written before the game opens its end.
         steps_fd = open(path(STEPS_FIFO).c_str(), O_RDWR | O_CLOEXEC);
         ASSERT_GE(steps_fd, 0);
         env.push_back("LD_PRELOAD=" DUNECOIL_FIXED_CLOCK " " DUNECOIL_STEP_CLOCK);
         env.push_back("DUNECOIL_E2E_STEPS=" + path(STEPS_FIFO));
         env.push_back("DUNECOIL_E2E_TIME=" + std::to_string(seed));
         write_settings(words);
         start_with_env(env);
         ASSERT_TRUE(wait_window(640, 480));
         ASSERT_TRUE(wait_main_menu());
         return;
      }
      start_in_main_menu(words, seed, env);
   }

   Stream stream()
   {
      Stream s;
      stream_read(path(RAW_FILE), path(LOG_FILE), &s);
      return s;
   }

   // The stream once the card has played up to a time.
   Stream stream_heard_until(long long ns)
   {
      Stream s;
      auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(STATE_TIMEOUT_MS);
      do {
         s = stream();
         if (s.frames() > 0 && s.heard_ns(s.frames() - 1) >= ns)
            break;
         sleep_ms(20);
      } while (std::chrono::steady_clock::now() < end);
      return s;
   }

   std::vector<Span> spans_after(const Stream &s, long long from_ns)
   {
      return stream_spans(s, s.frame_at(from_ns), s.frames(), SPAN_GAP_MS);
   }

   void click_moon()
   {
      x_click(MOON_X, MOON_Y);
      park_pointer();
   }

   // Clicks behind the head of the seeded game, `started_ns` being when
   // Play was chosen: the snake turns back and bites itself.
   void click_behind_head(unsigned seed, long long started_ns)
   {
      int step = (int)((stream_now_ns() - started_ns) / NS_PER_MS - GAME_START_MS) / STEP_MS;
      int x, y;
      ASSERT_TRUE(seed_bite_click(seed, step, 0.15f, &x, &y));
      x_pointer_move(x, y);
      click_here();
      park_pointer();
   }

   // Lets `count` logic steps fall due, a logic step apart, as the
   // library's timer would: the game runs each as it comes.
   void give_steps(int count)
   {
      for (int i = 0; i < count; i++) {
         ASSERT_EQ(write(steps_fd, "s", 1), 1);
         sleep_ms(STEP_MS);
      }
   }

   // Sleeps until the game started at `played_ns` has run about `step`
   // logic steps.
   void sleep_until_step(long long played_ns, int step)
   {
      long long due = played_ns + (GAME_START_MS + step * STEP_MS) * NS_PER_MS;
      long long now = stream_now_ns();
      if (due > now)
         sleep_ms((int)((due - now) / NS_PER_MS));
   }

   // A press and release of the left button where the pointer is.
   void click_here()
   {
      x_button(true);
      sleep_ms(CLICK_HOLD_MS);
      x_button(false);
   }

   bool wait_scored()
   {
      return wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }, 15000);
   }

   bool shows_mute_mark(const Picture &p)
   {
      int x, y, w, h;
      mute_mark_rect(WINDOW_W, &x, &y, &w, &h);
      return text_find(p, MUTE_MARK_TEXT, x, y, x + w, y + h, WHITE_ON_BLACK);
   }
};

// What one scene makes heard: the effect's span, and what it should be.
struct Heard {
   Stream stream;
   Span span = { 0, 0 };
   const SAMPLE *sample = nullptr;
   int pan = PAN_CENTRE;
   int volume = VOLUME_FULL;
   bool found = false;
};

// A window of an effect in which its pitch is measured, in ms from its start.
struct PitchWindow {
   double from, to;
};

class SoundEffect;

struct EffectCase {
   const char *name;
   void (*scene)(SoundEffect *test, Heard *heard);
   PitchWindow windows[3];
   double lufs_low, lufs_high;   // the loudest 400 ms heard
};

class SoundEffect : public SoundStream, public ::testing::WithParamInterface<EffectCase> {
public:
   // Takes the `index`-th span after `from_ns` as the effect, once the card
   // has played up to `until_ns`.
   void take(Heard *h, long long from_ns, size_t index, long long until_ns)
   {
      h->stream = stream_heard_until(until_ns);
      std::vector<Span> spans = spans_after(h->stream, from_ns);
      if (spans.size() <= index)
         return;
      h->span = spans[index];
      h->found = true;
   }

   static void tick_of_options(SoundEffect *e, Heard *h)
   {
      ASSERT_NO_FATAL_FAILURE(e->start_paced(0));
      sleep_ms(300);
      long long mark = stream_now_ns();
      e->tap("o");
      ASSERT_TRUE(e->wait_options_menu());
      h->sample = e->bank.tick;
      e->take(h, mark, 0, mark + 500 * NS_PER_MS);
   }

   static void tick_of_quit(SoundEffect *e, Heard *h)
   {
      ASSERT_NO_FATAL_FAILURE(e->start_paced(0));
      sleep_ms(300);
      long long mark = stream_now_ns();
      e->tap("q");
      ASSERT_EQ(e->wait_exit(), 0);
      h->sample = e->bank.tick;
      h->stream = e->stream();
      std::vector<Span> spans = e->spans_after(h->stream, mark);
      if (!spans.empty()) {
         h->span = spans[0];
         h->found = true;
      }
   }

   static void blip_of_a_pick(SoundEffect *e, Heard *h)
   {
      unsigned seed = seed_scoring_nothing_for(500);
      ASSERT_NE(seed, 0u);
      ASSERT_NO_FATAL_FAILURE(e->start_paced(seed));
      e->tap("p");
      ASSERT_TRUE(e->wait_playing());
      sleep_ms(300);
      long long mark = stream_now_ns();
      e->click_moon();
      h->sample = e->bank.blip;
      e->take(h, mark, 0, mark + 400 * NS_PER_MS);
   }

   // A click at a side of the planet early in a seeded game turns the
   // snake and the view; the first meal after it lies on that side.
   static void chime_on_a_side(SoundEffect *e, Heard *h, bool left)
   {
      const int x = left ? SIDE_LEFT_X : SIDE_RIGHT_X;
      const int y = left ? SIDE_LEFT_Y : SIDE_RIGHT_Y;
      FirstMeal meal = seed_meal_after_click(SIDE_CLICK_STEP, SIDE_CLICK_SLACK, x, y,
                                             SIDE_MEAL_STEPS, [=](int pan) {
                                                return left ? pan < 100 : pan > 155;
                                             });
      ASSERT_NE(meal.seed, 0u);
      ASSERT_NO_FATAL_FAILURE(e->start_paced(meal.seed));
      x_pointer_move(x, y);
      long long played = stream_now_ns();
      e->tap("p");
      e->sleep_until_step(played, SIDE_CLICK_STEP);
      long long clicked = stream_now_ns();
      e->click_here();
      e->park_pointer();
      ASSERT_TRUE(e->wait_scored());
      h->sample = e->bank.chimes[meal.kind];
      h->pan = meal.pan;
      // Past the blip of the click; the chime is the first sound after it.
      e->take(h, clicked + 200 * NS_PER_MS, 0, stream_now_ns() + 600 * NS_PER_MS);
   }
   static void chime_left(SoundEffect *e, Heard *h) { chime_on_a_side(e, h, true); }
   static void chime_right(SoundEffect *e, Heard *h) { chime_on_a_side(e, h, false); }

   // The click behind the head at a known step, the steps that bring the
   // bite only once its blip is over: the buzz is measured alone. (Clicked
   // by the clock, the bite came 60 to 180 ms after the click, over the
   // blip's last frames or its end in one run of three.)
   static void buzz_of_a_bite(SoundEffect *e, Heard *h)
   {
      unsigned seed = seed_scoring_nothing_for(BITE_STEP + 100);
      ASSERT_NE(seed, 0u);
      int x, y;
      ASSERT_TRUE(seed_bite_click(seed, BITE_STEP, 0.15f, &x, &y));
      e->stepped = true;
      ASSERT_NO_FATAL_FAILURE(e->start_paced(seed));
      e->tap("p");
      ASSERT_TRUE(e->wait_playing());
      ASSERT_NO_FATAL_FAILURE(e->give_steps(BITE_STEP));
      x_pointer_move(x, y);
      sleep_ms(BLIP_OVER_MS);
      long long mark = stream_now_ns();
      e->click_here();
      e->park_pointer();
      sleep_ms(BLIP_OVER_MS);
      ASSERT_NO_FATAL_FAILURE(e->give_steps(STEPS_TO_BITE));
      ASSERT_TRUE(e->wait_main_menu()) << "the snake did not bite itself";
      h->sample = e->bank.buzz;
      // The blip of the click, then the buzz: two spans, the buzz last.
      h->stream = e->stream_heard_until(stream_now_ns() + 800 * NS_PER_MS);
      std::vector<Span> spans = e->spans_after(h->stream, mark);
      if (spans.empty())
         return;
      EXPECT_EQ(spans.size(), 2u) << "the blip and the buzz, apart";
      h->span = spans.back();
      h->found = true;
   }

   static void fanfare_of_a_top_score(SoundEffect *e, Heard *h)
   {
      unsigned seed = seed_scoring_within(100);
      ASSERT_NE(seed, 0u);
      ASSERT_NO_FATAL_FAILURE(e->start_paced(seed));
      e->tap("p");
      ASSERT_TRUE(e->wait_scored());
      sleep_ms(500);
      long long mark = stream_now_ns();
      e->tap("Escape");
      ASSERT_TRUE(e->wait_main_menu());
      h->sample = e->bank.fanfare;
      e->take(h, mark, 0, stream_now_ns() + 800 * NS_PER_MS);
   }
};

void PrintTo(const EffectCase &c, std::ostream *out) { *out << c.name; }

// The click's confirmations loud enough over a desktop, the events where
// a game's effects sit, none over -1 dBFS.
const EffectCase EFFECTS[] = {
   /* name             scene                                pitch windows (ms)                          LUFS          */
   { "tick",           SoundEffect::tick_of_options,        { { 3, 25 },    { 0, 0 },     { 0, 0 } },      -20, -10 },
   { "tick_of_quit",   SoundEffect::tick_of_quit,           { { 3, 25 },    { 0, 0 },     { 0, 0 } },      -20, -10 },
   { "blip",           SoundEffect::blip_of_a_pick,         { { 25, 60 },   { 0, 0 },     { 0, 0 } },      -20, -10 },
   { "chime_left",     SoundEffect::chime_left,             { { 60, 250 },  { 0, 0 },     { 0, 0 } },      -16, -12 },
   { "chime_right",    SoundEffect::chime_right,            { { 60, 250 },  { 0, 0 },     { 0, 0 } },      -16, -12 },
   { "buzz",           SoundEffect::buzz_of_a_bite,         { { 10, 110 },  { 320, 420 }, { 0, 0 } },      -16, -12 },
   { "fanfare",        SoundEffect::fanfare_of_a_top_score, { { 20, 130 },  { 160, 270 }, { 300, 420 } },  -16, -12 },
};
const double PEAK_LIMIT = 0.891;        // -1 dBFS
const double EQUAL_LOUDNESS_DB = 1.0;   // a chime at a side against one centred

// Each effect as the card played it: its pitch, length, peak and balance
// are the bank's, under the mixer's pan and volume.
TEST_P(SoundEffect, IsHeardAsTheBankMadeIt)
{
   const EffectCase &c = GetParam();
   Heard h;
   ASSERT_NO_FATAL_FAILURE(c.scene(this, &h));
   ASSERT_TRUE(h.found) << "nothing heard";

   double gl = left_gain(h.pan, h.volume), gr = right_gain(h.pan, h.volume);
   std::vector<double> louder = sample_signal(h.sample, std::max(gl, gr));
   Span made = signal_span(louder, STREAM_LOUD);
   std::vector<double> sum = sample_signal(h.sample, gl + gr);
   double made_peak = sound_sample_peak(h.sample);

   Measure m = stream_measure(h.stream, h.span);
   // Of the effect's own frames only, not the scene's other sounds.
   StreamLoudness heard = stream_loudness(h.stream, h.span.begin, h.span.end);
   double centre = cos(M_PI / 4);
   StreamLoudness centred = signal_loudness(sample_signal(h.sample, 1.0), centre, centre);
   std::cout << c.name << ": " << heard.loudest << " LUFS (centred " << centred.loudest << "), ";
   EXPECT_GE(heard.loudest, c.lufs_low);
   EXPECT_LE(heard.loudest, c.lufs_high);
   EXPECT_NEAR(heard.loudest, centred.loudest, EQUAL_LOUDNESS_DB) << "as loud as one centred";
   EXPECT_LE(std::max(m.peak_left, m.peak_right), PEAK_LIMIT);
   std::cout << "pan " << h.pan << ", length " << m.length_ms << " ms (bank "
             << made.ms() << "), peak " << dbfs(std::max(m.peak_left, m.peak_right))
             << " dBFS (left " << m.peak_left << ", right " << m.peak_right << "), loudest 50 ms "
             << dbfs(m.rms_max) << " dBFS RMS";

   EXPECT_NEAR(m.length_ms, made.ms(), LENGTH_TOLERANCE_MS);
   EXPECT_NEAR(m.peak_left, made_peak * gl, made_peak * gl * PEAK_TOLERANCE + 1e-4);
   EXPECT_NEAR(m.peak_right, made_peak * gr, made_peak * gr * PEAK_TOLERANCE + 1e-4);
   EXPECT_NEAR(m.peak_right / (m.peak_left + m.peak_right), gr / (gl + gr), BALANCE_TOLERANCE);
   for (const PitchWindow &w : c.windows) {
      if (w.to <= 0)
         continue;
      double heard = stream_pitch(h.stream, h.span, w.from, w.to);
      double made_hz = signal_pitch(sum, made.begin, w.from, w.to);
      std::cout << ", " << heard << " Hz (bank " << made_hz << ")";
      ASSERT_GT(made_hz, 0.0);
      EXPECT_NEAR(heard, made_hz, made_hz * PITCH_TOLERANCE) << w.from << "-" << w.to << " ms";
   }
   std::cout << "\n";
}

INSTANTIATE_TEST_SUITE_P(Effect, SoundEffect, ::testing::ValuesIn(EFFECTS),
                         [](const ::testing::TestParamInfo<EffectCase> &info) {
                            return std::string(info.param.name);
                         });

// The first meal of a seeded game left alone, of a kind `wanted` accepts,
// late enough for the tick of Play to be over.
FirstMeal late_meal(const std::function<bool(int kind)> &wanted)
{
   return seed_first_meal(150, 500, [&](int kind, int pan) {
      (void)pan;
      return wanted(kind);
   });
}

// The power above 5 kHz in a stretch, of both channels, from a
// Hann-windowed transform: dB of a full-scale sine's power in that
// window. Where a cut clicks, it jumps; the stream's own floor of 16-bit
// steps stays.
double high_power_db(const Stream &s, long long from, long long frames)
{
   const double SPLIT_HZ = 5000.0;
   double total = 0.0, high = 0.0;
   for (const std::vector<int16_t> *channel : { &s.left, &s.right }) {
      std::vector<double> x(frames);
      for (long long i = 0; i < frames; i++) {
         double hann = 0.5 - 0.5 * cos(2.0 * M_PI * i / (frames - 1));
         long long at = from + i;
         x[i] = at >= 0 && at < s.frames() ? (*channel)[at] / 32768.0 * hann : 0.0;
      }
      for (long long k = 1; k < frames / 2; k++) {
         double re = 0.0, im = 0.0;
         for (long long n = 0; n < frames; n++) {
            double angle = 2.0 * M_PI * k * n / frames;
            re += x[n] * cos(angle);
            im -= x[n] * sin(angle);
         }
         double power = re * re + im * im;
         total += power;
         if (k * (double)STREAM_RATE / frames > SPLIT_HZ)
            high += power;
      }
   }
   (void)total;
   double full_scale = frames * frames / 16.0;   // a full-scale sine under the window
   return 10.0 * log10(high / full_scale + 1e-30);
}

// The chimes whose octave lies under 5 kHz.
const int LOW_KINDS = 10;

// A sound cut short: a chime by the pause, mute or the close button, the
// music by Quit, the fanfare by the next game.
enum CutScene { CHIME_BY_KEY, CHIME_BY_CLOSE, MUSIC_BY_QUIT, FANFARE_BY_PLAY };

struct CutCase {
   const char *name;
   CutScene scene;
   bool last_kind;     // the chime of the last kind of the bank, else a low one
   const char *key;    // the key that cuts a chime
};

class SoundCut : public SoundStream, public ::testing::WithParamInterface<CutCase> {
protected:
   // Plays the scene; returns the span the cut ends, and whether anything
   // may sound after it.
   void play_scene(const CutCase &c, Stream *s, Span *cut, double *natural_ms)
   {
      const int CUT_AFTER_MS = 100;
      long long from = 0;
      if (c.scene == MUSIC_BY_QUIT) {
         ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, true, MUSIC_ON));
         sleep_ms(2500);
         from = stream_now_ns();
         tap("q");
         ASSERT_EQ(wait_exit(), 0);
         *natural_ms = 1e9;
      } else if (c.scene == FANFARE_BY_PLAY) {
         unsigned seed = seed_scoring_within(100);
         ASSERT_NE(seed, 0u);
         ASSERT_NO_FATAL_FAILURE(start_paced(seed));
         tap("p");
         ASSERT_TRUE(wait_scored());
         sleep_ms(500);
         from = stream_now_ns();
         tap("Escape");
         // The game enters the table: its name is accepted as offered, which
         // takes part of the fanfare's time, so Play follows the menu at once.
         ASSERT_TRUE(wait_main_menu());
         sleep_ms(20);
         tap("p");
         ASSERT_TRUE(wait_playing());
         sleep_ms(800);
         *natural_ms = signal_span(sample_signal(bank.fanfare, 0.5), STREAM_LOUD).ms();
      } else {
         // A low chime has nothing of its own above 5 kHz, where a click
         // would show; the last kind's octave lies there.
         FirstMeal meal = late_meal([&](int kind) {
            return c.last_kind ? kind == GAS_KINDS - 1 : kind < LOW_KINDS;
         });
         ASSERT_NE(meal.seed, 0u);
         ASSERT_NO_FATAL_FAILURE(start_paced(meal.seed));
         from = stream_now_ns() + 200 * NS_PER_MS;
         tap("p");
         ASSERT_TRUE(wait_scored());
         // The score can show within a few milliseconds of the meal,
         // before the chime has sounded long enough to show its level.
         sleep_ms(CUT_AFTER_MS);
         if (c.scene == CHIME_BY_KEY) {
            tap(c.key);
            sleep_ms(800);
         } else {
            close_window();
            ASSERT_EQ(wait_exit(), 0);
         }
         *natural_ms = signal_span(sample_signal(bank.chimes[meal.kind], 0.5), STREAM_LOUD).ms();
      }
      *s = stream();
      std::vector<Span> spans = spans_after(*s, from);
      ASSERT_FALSE(spans.empty()) << "nothing heard";
      *cut = spans[0];
      if (c.scene == MUSIC_BY_QUIT)
         *cut = spans.back();
   }
};

void PrintTo(const CutCase &c, std::ostream *out) { *out << c.name; }

const CutCase CUTS[] = {
   /* name              scene            last kind  key  */
   { "pause",           CHIME_BY_KEY,    false,     "p"  },
   { "pause_last_kind", CHIME_BY_KEY,    true,      "p"  },
   { "mute",            CHIME_BY_KEY,    false,     "m"  },
   { "mute_last_kind",  CHIME_BY_KEY,    true,      "m"  },
   { "close_button",    CHIME_BY_CLOSE,  false,     nullptr },
   { "quit",            MUSIC_BY_QUIT,   false,     nullptr },
   { "new_game",        FANFARE_BY_PLAY, false,     nullptr },
};

// The sound stops well before its end, falling to silence over the
// mixer's 10 ms fade, and the 20 ms around the cut hold no more of the
// highs (a click) than the sound itself did.
TEST_P(SoundCut, FallsToSilenceWithoutAClick)
{
   const double FADE_MS = 10.0, AROUND_MS = 20.0, HIGH_MARGIN_DB = 6.0;
   const CutCase &c = GetParam();
   Stream s;
   Span cut = { 0, 0 };
   double natural_ms = 0.0;
   ASSERT_NO_FATAL_FAILURE(play_scene(c, &s, &cut, &natural_ms));
   EXPECT_LT(cut.ms(), natural_ms - 50.0) << "the sound was not cut";

   // From the last millisecond at half the level before the cut to the
   // last one heard: half of a cosine fade, and the tail under it.
   std::vector<double> envelope = stream_envelope(s, cut, 1.0);
   ASSERT_GT(envelope.size(), 60u);
   size_t last = envelope.size() - 1;
   double before = *std::max_element(envelope.end() - 60, envelope.end() - 45);
   size_t half = last;
   while (half > 0 && envelope[half] < before * 0.5)
      half--;
   double fall_ms = (double)(last - half);

   long long around = (long long)(AROUND_MS * STREAM_RATE / 1000);
   long long fade_middle = cut.end - (long long)(FADE_MS / 2 * STREAM_RATE / 1000);
   double at_cut = high_power_db(s, fade_middle - around / 2, around);
   double itself = high_power_db(s, fade_middle - 3 * around, around);
   if (c.scene == FANFARE_BY_PLAY) {
      // The tick of Play starts as the fanfare falls, and its onset has
      // highs of its own: the cut may bring as many as it does alone.
      Stream tick;
      for (double x : sample_signal(bank.tick, cos(M_PI / 4))) {
         tick.left.push_back((int16_t)lrint(x * 32767));
         tick.right.push_back((int16_t)lrint(x * 32767));
      }
      itself = std::max(itself, high_power_db(tick, -around / 2, around));
   }
   std::cout << c.name << ": " << cut.ms() << " ms heard, falls to silence over " << fall_ms
             << " ms; above 5 kHz: " << itself << " dBFS in the sound itself, " << at_cut
             << " dBFS around the cut\n";
   EXPECT_GE(fall_ms, 2.0);
   EXPECT_LE(fall_ms, 8.0);
   EXPECT_LE(at_cut, itself + HIGH_MARGIN_DB);
   if (c.key) {
      EXPECT_TRUE(spans_after(s, s.heard_ns(cut.end) + 1).empty()) << "sound after the cut";
   }
}

INSTANTIATE_TEST_SUITE_P(Cut, SoundCut, ::testing::ValuesIn(CUTS),
                         [](const ::testing::TestParamInfo<CutCase> &info) {
                            return std::string(info.param.name);
                         });

// Muted in the menu with a capital M, a game that eats stays silent, and
// the mark shows in play and in the menu until the sound is back.
TEST_F(SoundStream, MutedGameEatsInSilenceUnderTheMark)
{
   unsigned seed = late_meal([](int kind) { (void)kind; return true; }).seed;
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_paced(seed));
   EXPECT_FALSE(shows_mute_mark(capture()));
   x_key_down("Shift_L");
   tap("m");
   x_key_up("Shift_L");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return shows_mute_mark(p); }))
      << "no mark in the menu";
   long long muted = stream_now_ns();
   tap("p");
   ASSERT_TRUE(wait_playing());
   EXPECT_TRUE(shows_mute_mark(capture())) << "no mark in play";
   ASSERT_TRUE(wait_scored());
   Stream s = stream_heard_until(stream_now_ns() + 600 * NS_PER_MS);
   EXPECT_TRUE(spans_after(s, muted).empty()) << "a muted game sounded";

   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   EXPECT_TRUE(shows_mute_mark(capture())) << "no mark after the game";
   tap("m");
   EXPECT_TRUE(wait_for_picture([&](const Picture &p) { return !shows_mute_mark(p); }))
      << "the mark stayed after unmuting";
}

// A game ended by a bite with a new top score: the fanfare follows the
// buzz in that game's menu, and is dropped when the next game starts at
// once.
struct FanfareCase {
   const char *name;
   bool play_again;    // Play at once, then Escape with 0 points
};

class SoundFanfare : public SoundStream, public ::testing::WithParamInterface<FanfareCase> {};

void PrintTo(const FanfareCase &c, std::ostream *out) { *out << c.name; }

const FanfareCase FANFARES[] = {
   /* name                  play again */
   { "follows_the_buzz",    false },
   { "not_in_the_next_game", true },
};

TEST_P(SoundFanfare, BelongsToTheGameThatEarnedIt)
{
   const FanfareCase &c = GetParam();
   // No chime near the bite.
   unsigned seed = seed_one_meal_within(100, BITE_STEP + 100);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_paced(seed));
   long long played = stream_now_ns();
   tap("p");
   ASSERT_TRUE(wait_scored());
   sleep_until_step(played, BITE_STEP);
   long long clicked = stream_now_ns();
   ASSERT_NO_FATAL_FAILURE(click_behind_head(seed, played));
   ASSERT_TRUE(wait_main_menu()) << "the snake did not bite itself";
   if (c.play_again) {
      tap("p");
      ASSERT_TRUE(wait_playing());
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
   }
   Stream s = stream_heard_until(stream_now_ns() + 1500 * NS_PER_MS);
   // The blip of the click first; the bite follows within a few steps, so
   // the buzz begins 60 to 180 ms after it, perhaps without a gap.
   std::vector<Span> spans = spans_after(s, clicked);
   ASSERT_FALSE(spans.empty());
   const double BITE_AFTER_MS_MIN = 50.0, BITE_AFTER_MS_MAX = 200.0, TICK_MS_MAX = 60.0;
   double buzz_ms = signal_span(sample_signal(bank.buzz, 0.5), STREAM_LOUD).ms();
   double fanfare_ms = signal_span(sample_signal(bank.fanfare, 0.5), STREAM_LOUD).ms();
   long long blip = spans[0].begin;
   // Where the long sounds end; a tick of Play may follow them.
   long long heard_end = blip;
   for (const Span &span : spans)
      if (span.ms() > TICK_MS_MAX)
         heard_end = std::max(heard_end, span.end);
   double sounding_ms = (heard_end - blip) * 1000.0 / STREAM_RATE;
   if (!c.play_again) {
      // Buzz, then the whole fanfare after it.
      EXPECT_GE(sounding_ms, BITE_AFTER_MS_MIN + buzz_ms + fanfare_ms);
      EXPECT_LE(sounding_ms, BITE_AFTER_MS_MAX + buzz_ms + fanfare_ms + TICK_MS_MAX);
      Span fanfare = { heard_end - (long long)(fanfare_ms * STREAM_RATE / 1000), heard_end };
      EXPECT_NEAR(stream_pitch(s, fanfare, 20, 130), 784.0, 784.0 * PITCH_TOLERANCE);
   } else {
      // The buzz, and the tick of Play at most.
      EXPECT_LE(sounding_ms, BITE_AFTER_MS_MAX + buzz_ms + TICK_MS_MAX)
         << "a fanfare after the next game";
   }
}

INSTANTIATE_TEST_SUITE_P(Fanfare, SoundFanfare, ::testing::ValuesIn(FANFARES),
                         [](const ::testing::TestParamInfo<FanfareCase> &info) {
                            return std::string(info.param.name);
                         });

// Clicks on the planet, each heard as its blip; the delay from the click
// to the first frame of the blip the card plays. With the machine busy on
// every core the card never runs dry.
struct LatencyCase {
   const char *name;
   bool busy;
};

class SoundLatency : public SoundStream, public ::testing::WithParamInterface<LatencyCase> {};

void PrintTo(const LatencyCase &c, std::ostream *out) { *out << c.name; }

const LatencyCase LATENCIES[] = {
   /* name        busy  */
   { "idle",      false },
   { "busy",      true  },
};

TEST_P(SoundLatency, AClickIsHeardSoonAndTheCardNeverRunsDry)
{
   // Besides the game's own loop, which runs flat out: a second core's
   // worth, as on a two-core machine.
   enum { CLICKS = 10, CLICK_APART_MS = 250, BUSY_THREADS = 1 };
   unsigned seed = seed_scoring_nothing_for(1000);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_paced(seed));
   tap("p");
   ASSERT_TRUE(wait_playing());
   std::atomic<bool> busy{ GetParam().busy };
   std::vector<std::thread> load;
   for (int i = 0; busy && i < BUSY_THREADS; i++)
      load.emplace_back([&] {
         volatile unsigned long spin = 0;
         while (busy)
            spin = spin + 1;
      });
   // Other work than the game's, its X server's and this test's own.
   RunQueueWatch watch;
   run_queue_start(&watch, { pid(), x_session_server_pid(), getpid() });
   x_pointer_move(MOON_X, MOON_Y);
   sleep_ms(300);
   std::vector<long long> clicks;
   for (int i = 0; i < CLICKS; i++) {
      clicks.push_back(stream_now_ns());
      click_here();
      sleep_ms(CLICK_APART_MS - CLICK_HOLD_MS);
   }
   busy = false;
   for (std::thread &t : load)
      t.join();
   Stream s = stream_heard_until(stream_now_ns() + 300 * NS_PER_MS);
   run_queue_stop(&watch);
   // Two fragments on the card ride over 13 ms without the mixing
   // thread; other work wanting every core at once just before can hold it
   // off longer, and the card then runs dry as any would.
   const long long EXCUSE_BEFORE_MS = 100;
   const int cores = (int)std::thread::hardware_concurrency();
   int excused = 0;
   for (long long at : s.underrun_ns)
      if (run_queue_most(&watch, at - EXCUSE_BEFORE_MS * NS_PER_MS, at) >= cores)
         excused++;
   if (excused > 0)
      std::cout << "the card ran dry " << excused << " times with other work on every one of "
                << cores << " cores\n";
   EXPECT_EQ(s.underruns - excused, 0);
   double worst = 0.0, sum = 0.0;
   std::cout << GetParam().name << ": click to sound, ms:";
   for (long long at : clicks) {
      std::vector<Span> spans = spans_after(s, at);
      ASSERT_FALSE(spans.empty());
      double ms = (s.heard_ns(spans[0].begin) - at) / 1e6;
      std::cout << " " << ms;
      worst = std::max(worst, ms);
      sum += ms;
   }
   std::cout << "; mean " << sum / CLICKS << ", worst " << worst << "\n";
   EXPECT_LE(sum / CLICKS, CLICK_TO_SOUND_MEAN_MS);
   EXPECT_LE(worst, CLICK_TO_SOUND_WORST_MS);
}

INSTANTIATE_TEST_SUITE_P(Latency, SoundLatency, ::testing::ValuesIn(LATENCIES),
                         [](const ::testing::TestParamInfo<LatencyCase> &info) {
                            return std::string(info.param.name);
                         });

// What the busy frame program printed: each tick, when it fell due and
// when it was started, and how long its frames took.
struct BusyRun {
   std::vector<long long> due_ns, played_ns;
   long long frames = 0;
   double frame_mean_ms = 0.0, frame_worst_ms = 0.0;
   int items = 0;
};

BusyRun busy_run_read(const std::string &output)
{
   BusyRun run;
   std::istringstream lines(output);
   std::string line;
   while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string what;
      fields >> what;
      long long due, played;
      if (what == "tick" && fields >> due >> played) {
         run.due_ns.push_back(due);
         run.played_ns.push_back(played);
      } else if (what == "frames") {
         fields >> run.frames >> run.frame_mean_ms >> run.frame_worst_ms >> run.items;
      }
   }
   return run;
}

// The dearest frame of the longest glowing snake, 1920x1080x32 at the
// finest level of detail in wireframe, drawn flat out on the main thread
// beside the game's sound (the game as it ships): the card never runs dry
// for want of the program's own work, and a tick is heard as soon after
// it starts as in a game at rest.
TEST_F(SoundStream, TheCardNeverRunsDryBesideTheHeaviestFrame)
{
   enum { MIN_TICKS = 15 };
   // An underrun is excused only when, in this long before it, other work
   // (outside the program and its X server) wanted every core at once:
   // the card then ran dry as any would.
   const long long EXCUSE_BEFORE_MS = 100;
   const int cores = (int)std::thread::hardware_concurrency();
   mkdir(path(HOME_DIR).c_str(), 0755);
   write_file(HOME_DIR "/.asoundrc", stream_asoundrc(path(RAW_FILE), path(LOG_FILE)));
   start_program(DUNECOIL_SHIPPED_BUSY_FRAME, { "HOME=" + path(HOME_DIR) }, DUNECOIL_DATA_DIR);
   RunQueueWatch watch;
   run_queue_start(&watch, { pid(), x_session_server_pid() });
   int status = wait_exit();
   if (status == -1)
      status = wait_exit();
   run_queue_stop(&watch);
   ASSERT_EQ(status, 0) << game_output();
   BusyRun run = busy_run_read(game_output());
   ASSERT_GE(run.due_ns.size(), (size_t)MIN_TICKS) << game_output();
   // Every segment of the body drawn, besides the planet.
   EXPECT_GT(run.items, SNAKE_MAX_LENGTH);

   Stream s = stream();
   int excused = 0, most_others = 0;
   for (long long at : s.underrun_ns) {
      int others = run_queue_most(&watch, at - EXCUSE_BEFORE_MS * NS_PER_MS, at);
      most_others = std::max(most_others, others);
      if (others >= cores)
         excused++;
   }
   std::cout << "frames: " << run.frames << " of " << run.items << " items, mean "
             << run.frame_mean_ms << " ms, worst " << run.frame_worst_ms << " ms; underruns "
             << s.underruns << " (" << excused << " with other work on every one of " << cores
             << " cores, at most " << most_others << " other tasks runnable before one)\n";
   EXPECT_EQ(s.underruns - excused, 0);

   double worst = 0.0, sum = 0.0, worst_due = 0.0, sum_due = 0.0;
   std::cout << "tick started to heard, ms:";
   for (size_t i = 0; i < run.played_ns.size(); i++) {
      std::vector<Span> spans = spans_after(s, run.played_ns[i]);
      ASSERT_FALSE(spans.empty()) << "tick " << i << " not heard";
      long long heard = s.heard_ns(spans[0].begin);
      double ms = (heard - run.played_ns[i]) / 1e6, due_ms = (heard - run.due_ns[i]) / 1e6;
      std::cout << " " << ms;
      worst = std::max(worst, ms);
      sum += ms;
      worst_due = std::max(worst_due, due_ms);
      sum_due += due_ms;
   }
   double n = (double)run.played_ns.size();
   // From falling due, a tick also waits for the frame under way, which
   // the machine's load stretches: shown, not held to the sound's bound.
   std::cout << "; mean " << sum / n << ", worst " << worst << "; from falling due mid-frame: mean "
             << sum_due / n << ", worst " << worst_due << "\n";
   EXPECT_LE(sum / n, CLICK_TO_SOUND_MEAN_MS);
   EXPECT_LE(worst, CLICK_TO_SOUND_WORST_MS);
}

// The music plays in the menu at its quiet level and on into play, is
// silent while paused and while muted, and comes back with the game.
TEST_F(SoundStream, MusicPlaysOnAndStopsWhenPausedOrMuted)
{
   const int SILENT_MS = 600, BACK_WITHIN_MS = 400;
   unsigned seed = seed_scoring_nothing_for(1000);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_paced(seed, WINDOWED_640X480X16, true, MUSIC_ON));
   long long opened = stream_now_ns();
   // The chord swells in over two seconds.
   sleep_ms(5000);
   Stream menu = stream_heard_until(stream_now_ns());
   long long from = menu.frame_at(opened + 2500 * NS_PER_MS);
   StreamLoudness music = stream_loudness(menu, from, menu.frames());
   std::vector<Span> heard = stream_spans(menu, from, menu.frames(), 50.0);
   std::cout << "music in the menu: " << music.integrated << " LUFS integrated, loudest 400 ms "
             << music.loudest << "\n";
   EXPECT_NEAR(music.integrated, -23.0, 4.0);
   EXPECT_LE(music.loudest, -16.0) << "loud enough to mask the effects";
   ASSERT_EQ(heard.size(), 1u) << "the music stopped in the menu";

   tap("p");
   ASSERT_TRUE(wait_playing());
   sleep_ms(1000);
   long long paused = stream_now_ns();
   tap("p");
   sleep_ms(SILENT_MS + 100);
   Stream s = stream_heard_until(stream_now_ns());
   long long quiet_from = s.frame_at(paused + 100 * NS_PER_MS);
   EXPECT_EQ(stream_spans(s, s.frame_at(paused - 800 * NS_PER_MS), s.frame_at(paused), 50.0).size(), 1u)
      << "no music in play";
   EXPECT_TRUE(stream_spans(s, quiet_from, s.frames(), 50.0).empty()) << "music in the pause";

   long long resumed = stream_now_ns();
   tap("p");
   sleep_ms(BACK_WITHIN_MS + 200);
   s = stream_heard_until(stream_now_ns());
   std::vector<Span> back = stream_spans(s, s.frame_at(resumed), s.frames(), 50.0);
   ASSERT_FALSE(back.empty()) << "no music after the pause";
   EXPECT_LE((s.heard_ns(back[0].begin) - resumed) / 1e6, BACK_WITHIN_MS);

   long long muted = stream_now_ns();
   tap("m");
   sleep_ms(SILENT_MS + 100);
   s = stream_heard_until(stream_now_ns());
   EXPECT_TRUE(stream_spans(s, s.frame_at(muted + 100 * NS_PER_MS), s.frames(), 50.0).empty())
      << "music while muted";
}

// The volume at 2 of 10 is 24 dB down.
const double VOLUME_2_GAIN = 0.0631;

// "Music: off" and the volume chosen in Options are in dunecoil.cfg and
// hold in the next run: no music, the tick at that volume.
TEST_F(SoundStream, MusicOffAndTheVolumeAreKeptAfterARestart)
{
   const int OPTIONS_BUTTONS = OPTION_BUTTONS, MUSIC_BUTTON = OPTION_MUSIC_BUTTON,
             VOLUME_BUTTON = OPTION_VOLUME_BUTTON;
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, true, MUSIC_ON));
   EXPECT_EQ(read_file("dunecoil.cfg").find("volume"), std::string::npos);
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   Picture before = capture();
   EXPECT_TRUE(button_shows(before, menu_button(640, 480, OPTIONS_BUTTONS, MUSIC_BUTTON), "Music: on"));
   EXPECT_TRUE(button_shows(before, menu_button(640, 480, OPTIONS_BUTTONS, VOLUME_BUTTON), "Volume: 10"));
   tap("u");
   // From the loudest, down a step at each press: eight to 2.
   for (int i = 0; i < 8; i++) {
      sleep_ms(100);
      tap("o");
   }
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) {
      return button_shows(p, menu_button(640, 480, OPTIONS_BUTTONS, MUSIC_BUTTON), "Music: off") &&
             button_shows(p, menu_button(640, 480, OPTIONS_BUTTONS, VOLUME_BUTTON), "Volume: 2");
   })) << "the buttons did not change";
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::string kept = read_file("dunecoil.cfg");
   EXPECT_NE(kept.find("music = 0"), std::string::npos) << kept;
   EXPECT_NE(kept.find("volume = 2"), std::string::npos) << kept;

   unlink(path(RAW_FILE).c_str());
   unlink(path(LOG_FILE).c_str());
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, true, MUSIC_AS_KEPT));
   sleep_ms(2500);
   long long mark = stream_now_ns();
   Stream s = stream_heard_until(mark);
   EXPECT_TRUE(stream_spans(s, 0, s.frames(), 50.0).empty()) << "music after it was turned off";
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   EXPECT_TRUE(button_shows(capture(), menu_button(640, 480, OPTIONS_BUTTONS, MUSIC_BUTTON), "Music: off"));
   s = stream_heard_until(stream_now_ns() + 300 * NS_PER_MS);
   std::vector<Span> tick = spans_after(s, mark);
   ASSERT_FALSE(tick.empty()) << "no tick at volume 2";
   Measure m = stream_measure(s, tick[0]);
   double expected = sound_sample_peak(bank.tick) * cos(M_PI / 4) * VOLUME_2_GAIN;
   std::cout << "tick at volume 2: peak " << m.peak_left << " (expected " << expected << ")\n";
   EXPECT_NEAR(m.peak_left, expected, expected * PEAK_TOLERANCE + 1e-4);
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
}

// A volume of 0 chosen in Options is 0 again in the next run: the button
// says so and the tick of a choice is silent.
TEST_F(SoundStream, VolumeZeroIsKeptAfterARestart)
{
   write_file("dunecoil.cfg", "[dunecoil]\nmusic = 0\nvolume = 0\n");
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, true, MUSIC_AS_KEPT));
   long long mark = stream_now_ns();
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   EXPECT_TRUE(button_shows(capture(), menu_button(640, 480, OPTION_BUTTONS, OPTION_VOLUME_BUTTON),
                            "Volume: 0"));
   Stream s = stream_heard_until(stream_now_ns() + 300 * NS_PER_MS);
   EXPECT_TRUE(spans_after(s, mark).empty()) << "the tick sounded at volume 0";
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
}

// Muting and unmuting while paused leaves the music waiting for the game:
// it comes back when the game goes on, not before.
TEST_F(SoundStream, MusicWaitsForTheGameWhenUnmutedInThePause)
{
   const int SILENT_MS = 700;
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, true, MUSIC_ON));
   tap("p");
   ASSERT_TRUE(wait_playing());
   sleep_ms(2500);
   long long paused = stream_now_ns();
   tap("p");
   sleep_ms(200);
   tap("m");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return shows_mute_mark(p); }))
      << "no mark in the pause";
   tap("m");
   ASSERT_TRUE(wait_for_picture([&](const Picture &p) { return !shows_mute_mark(p); }))
      << "the mark stayed after unmuting";
   long long unmuted = stream_now_ns();
   Stream s = stream_heard_until(unmuted + SILENT_MS * NS_PER_MS);
   EXPECT_EQ(stream_spans(s, s.frame_at(paused - 800 * NS_PER_MS), s.frame_at(paused), 50.0).size(),
             1u) << "no music in play";
   EXPECT_TRUE(stream_spans(s, s.frame_at(unmuted), s.frames(), 50.0).empty())
      << "the music went on in the pause";

   long long resumed = stream_now_ns();
   tap("p");
   s = stream_heard_until(stream_now_ns() + 600 * NS_PER_MS);
   EXPECT_FALSE(stream_spans(s, s.frame_at(resumed), s.frames(), 50.0).empty())
      << "no music after the pause";
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
}

// Points of a core the game takes in its idle main menu.
double idle_menu_points(pid_t pid)
{
   const int SAMPLE_MS = 3000;
   sleep_ms(500);
   double before = cpu_time_of(pid);
   sleep_ms(SAMPLE_MS);
   return (cpu_time_of(pid) - before) * 100000.0 / SAMPLE_MS;
}

// The idle main menu with the card playing silence costs about what it
// costs without any sound device.
TEST_F(SoundStream, IdleMenuWithACardRestsAsWithout)
{
   const double MARGIN_POINTS = 3.0;
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, false));
   double without = idle_menu_points(pid());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   ASSERT_NO_FATAL_FAILURE(start_paced(0));
   double with_card = idle_menu_points(pid());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::cout << "idle main menu, points of a core: without a sound device " << without
             << ", with the card " << with_card << "\n";
   EXPECT_LE(with_card, without + MARGIN_POINTS);
}

// Muted, with the music on, the mixer costs nothing either.
TEST_F(SoundStream, IdleMenuMutedWithTheMusicOnRestsAsWithout)
{
   const double MARGIN_POINTS = 3.0;
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, false));
   double without = idle_menu_points(pid());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   write_file("dunecoil.cfg", "[dunecoil]\nmusic = 1\nmute = 1\n");
   ASSERT_NO_FATAL_FAILURE(start_paced(0, WINDOWED_640X480X16, true, MUSIC_AS_KEPT));
   double muted = idle_menu_points(pid());
   Stream s = stream();
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::cout << "idle main menu, points of a core: without a sound device " << without
             << ", muted with the music on " << muted << "\n";
   EXPECT_TRUE(stream_spans(s, 0, s.frames(), 50.0).empty()) << "muted, the music played";
   EXPECT_LE(muted, without + MARGIN_POINTS);
}

}  // namespace
