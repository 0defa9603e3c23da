// Sound as heard: each effect measured on a stand-in card that plays at a real card's pace, against the bank it came from.
#include "game_test.h"
#include "seeds.h"
#include "sound_seeds.h"
#include "stream.h"

#include <math.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "sound/bank.h"
#include "sound/mute_mark.h"
#include "sound/sound.h"

namespace {

#define RAW_FILE  "heard.raw"
#define LOG_FILE  "heard.log"
#define HOME_DIR  "home"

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
// A click is heard within this long.
const double CLICK_TO_SOUND_MAX_MS = 40.0;
// A cut voice falls to silence over about 10 ms: more than an instant,
// less than a tail.
const double RAMP_MIN_MS = 5.0, RAMP_MAX_MS = 25.0;

void sleep_ms(int ms)
{
   std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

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

// The share of each channel the mixer gives a voice.
double left_gain(int pan, int volume) { return (PAN_RIGHT - pan) / 255.0 * volume / 255.0; }
double right_gain(int pan, int volume) { return pan / 255.0 * volume / 255.0; }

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
      sound_bank_destroy(&bank);
      GameTest::TearDown();
   }

   // Starts the game (seeded unless seed is 0) with the paced card, or
   // with no sound device at all, and waits for the main menu.
   void start_paced(unsigned seed, const SettingsWords &words = WINDOWED_640X480X16,
                    bool with_card = true)
   {
      write_settings(words);
      mkdir(path(HOME_DIR).c_str(), 0755);
      if (with_card)
         write_file(HOME_DIR "/.asoundrc", stream_asoundrc(path(RAW_FILE), path(LOG_FILE)));
      std::vector<std::string> env = { "HOME=" + path(HOME_DIR) };
      if (seed) {
         env.push_back("LD_PRELOAD=" DUNECOIL_FIXED_CLOCK);
         env.push_back("DUNECOIL_E2E_TIME=" + std::to_string(seed));
      }
      start_with_env(env);
      ASSERT_TRUE(wait_window(640, 480));
      ASSERT_TRUE(wait_main_menu());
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
      int step = (int)((stream_now_ns() - started_ns) / (20 * NS_PER_MS));
      int x, y;
      ASSERT_TRUE(seed_bite_click(seed, step, 0.15f, &x, &y));
      x_click(x, y);
      park_pointer();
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

   static void chime_on_a_side(SoundEffect *e, Heard *h, bool left)
   {
      FirstMeal meal = seed_first_meal(100, 500, [=](int kind, int pan) {
         (void)kind;
         return left ? pan < 100 : pan > 155;
      });
      ASSERT_NE(meal.seed, 0u);
      ASSERT_NO_FATAL_FAILURE(e->start_paced(meal.seed));
      e->tap("p");
      long long played = stream_now_ns();
      ASSERT_TRUE(e->wait_scored());
      h->sample = e->bank.chimes[meal.kind];
      h->pan = meal.pan;
      // Past the tick of Play; the chime is the first sound after it.
      e->take(h, played + 200 * NS_PER_MS, 0, stream_now_ns() + 600 * NS_PER_MS);
   }
   static void chime_left(SoundEffect *e, Heard *h) { chime_on_a_side(e, h, true); }
   static void chime_right(SoundEffect *e, Heard *h) { chime_on_a_side(e, h, false); }

   static void buzz_of_a_bite(SoundEffect *e, Heard *h)
   {
      unsigned seed = seed_scoring_nothing_for(500);
      ASSERT_NE(seed, 0u);
      ASSERT_NO_FATAL_FAILURE(e->start_paced(seed));
      e->tap("p");
      long long played = stream_now_ns();
      ASSERT_TRUE(e->wait_playing());
      sleep_ms(500);
      long long mark = stream_now_ns();
      ASSERT_NO_FATAL_FAILURE(e->click_behind_head(seed, played));
      ASSERT_TRUE(e->wait_main_menu()) << "the snake did not bite itself";
      h->sample = e->bank.buzz;
      // The blip of the click, then the buzz.
      e->take(h, mark, 1, stream_now_ns() + 800 * NS_PER_MS);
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

const EffectCase EFFECTS[] = {
   /* name             scene                                pitch windows (ms)                */
   { "tick",           SoundEffect::tick_of_options,        { { 3, 25 },    { 0, 0 },     { 0, 0 } } },
   { "tick_of_quit",   SoundEffect::tick_of_quit,           { { 3, 25 },    { 0, 0 },     { 0, 0 } } },
   { "blip",           SoundEffect::blip_of_a_pick,         { { 25, 60 },   { 0, 0 },     { 0, 0 } } },
   { "chime_left",     SoundEffect::chime_left,             { { 60, 250 },  { 0, 0 },     { 0, 0 } } },
   { "chime_right",    SoundEffect::chime_right,            { { 60, 250 },  { 0, 0 },     { 0, 0 } } },
   { "buzz",           SoundEffect::buzz_of_a_bite,         { { 10, 110 },  { 320, 420 }, { 0, 0 } } },
   { "fanfare",        SoundEffect::fanfare_of_a_top_score, { { 20, 130 },  { 160, 270 }, { 300, 420 } } },
};

// Each effect as the card played it: its pitch, length, peak and balance
// are the bank's, under the mixer's pan and volume.
TEST_P(SoundEffect, IsHeardAsTheBankMadeIt)
{
   const EffectCase &c = GetParam();
   Heard h;
   ASSERT_NO_FATAL_FAILURE(c.scene(this, &h));
   ASSERT_TRUE(h.found) << "nothing heard";
   EXPECT_EQ(h.stream.underruns, 0);

   double gl = left_gain(h.pan, h.volume), gr = right_gain(h.pan, h.volume);
   std::vector<double> louder = sample_signal(h.sample, std::max(gl, gr));
   Span made = signal_span(louder, STREAM_LOUD);
   std::vector<double> sum = sample_signal(h.sample, gl + gr);
   double made_peak = sound_sample_peak(h.sample);

   Measure m = stream_measure(h.stream, h.span);
   std::cout << c.name << ": pan " << h.pan << ", length " << m.length_ms << " ms (bank "
             << made.ms() << "), peak " << dbfs(std::max(m.peak_left, m.peak_right))
             << " dBFS (left " << m.peak_left << ", right " << m.peak_right << "), loudest 50 ms "
             << dbfs(m.rms_max) << " dBFS RMS";

   EXPECT_NEAR(m.length_ms, made.ms(), LENGTH_TOLERANCE_MS);
   EXPECT_NEAR(m.peak_left, made_peak * gl, made_peak * gl * PEAK_TOLERANCE + 1e-4);
   EXPECT_NEAR(m.peak_right, made_peak * gr, made_peak * gr * PEAK_TOLERANCE + 1e-4);
   EXPECT_NEAR(m.peak_right / (m.peak_left + m.peak_right), h.pan / 255.0, BALANCE_TOLERANCE);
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

}  // namespace
