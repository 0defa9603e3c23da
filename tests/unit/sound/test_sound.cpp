// Tests of the sound effects: their shape and loudness, the chimes' pitch, pan, and events played once.
#include <math.h>
#include <chrono>
#include <iostream>
#include <stdlib.h>

#include <gtest/gtest.h>
#include <allegro.h>
#include <ebur128.h>

#include "ui/mute_mark.h"
#include "sound/bank.h"
#include "sound/headroom.h"
#include "sound/mixer.h"
#include "sound/music.h"
#include "sound/sound.h"
#include "world/world.h"
#include "support.h"

namespace {

const int PEAK_BOUND = (int)(SOUND_PEAK_MAX * 0x8000);
// Near the centre line: a step this small at either end makes no click.
const int EDGE_TOLERANCE = 64;
// Louder than this somewhere: the effect is heard at all.
const int AUDIBLE = 0x8000 / 20;
const int HALF_SECOND = SOUND_SAMPLE_RATE / 2;

int deviation(const SAMPLE *s, int i)
{
   return abs((int)((const unsigned short *)s->data)[i] - SOUND_CENTRE);
}

double sample_value(const SAMPLE *s, int i)
{
   return (int)((const unsigned short *)s->data)[i] - SOUND_CENTRE;
}

// Pitch from the upward zero crossings between two times (seconds):
// periods between the first and the last crossing, each placed between
// its two samples.
double pitch_hz(const SAMPLE *s, double from, double to)
{
   int begin = (int)(from * SOUND_SAMPLE_RATE), end = (int)(to * SOUND_SAMPLE_RATE);
   double first = -1.0, last = -1.0;
   int crossings = 0;
   for (int i = begin; i + 1 < end; i++) {
      double a = sample_value(s, i), b = sample_value(s, i + 1);
      if (!(a < 0.0 && b >= 0.0))
         continue;
      double at = i + a / (a - b);
      if (first < 0.0)
         first = at;
      last = at;
      crossings++;
   }
   if (crossings < 2)
      return 0.0;
   return (crossings - 1) * SOUND_SAMPLE_RATE / (last - first);
}

class SoundBankTest : public ::testing::Test {
protected:
   SoundBank bank = {};

   void SetUp() override { ASSERT_TRUE(sound_bank_create(&bank)); }
   void TearDown() override { sound_bank_destroy(&bank); }
};

TEST_F(SoundBankTest, EveryEffectIsShortUnderThePeakBoundAndStartsAndEndsOnTheCentre)
{
   struct Named { const char *name; const SAMPLE *sample; };
   std::vector<Named> all = {
      { "blip", bank.blip }, { "tick", bank.tick }, { "buzz", bank.buzz },
      { "fanfare", bank.fanfare },
   };
   for (int kind = 0; kind < GAS_KINDS; kind++)
      all.push_back({ GAS_NAMES[kind], bank.chimes[kind] });

   for (const Named &effect : all) {
      SCOPED_TRACE(effect.name);
      const SAMPLE *s = effect.sample;
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->bits, 16);
      EXPECT_EQ(s->stereo, 0);
      EXPECT_EQ(s->freq, SOUND_SAMPLE_RATE);
      ASSERT_GT(s->len, 0u);
      EXPECT_LE(s->len, (unsigned long)HALF_SECOND);
      int loudest = 0;
      for (unsigned long i = 0; i < s->len; i++)
         loudest = std::max(loudest, deviation(s, i));
      EXPECT_LE(loudest, PEAK_BOUND);
      EXPECT_NEAR(sound_sample_peak(s), loudest / 32768.0, 1e-6);
      EXPECT_GT(loudest, AUDIBLE);
      EXPECT_LE(deviation(s, 0), EDGE_TOLERANCE);
      EXPECT_LE(deviation(s, s->len - 1), EDGE_TOLERANCE);
   }
}

// One step of a major pentatonic scale per kind, from G4.
const float CHIME_NOTES[GAS_KINDS] = {
   /* G4     A4       B4       D5       E5   */
   392.00f,  440.00f, 493.88f, 587.33f, 659.26f,
   /* G5     A5       B5       D6       E6   */
   784.00f,  880.00f, 987.77f, 1174.66f, 1318.51f,
   /* G6     A6       B6       D7       E7   */
   1568.00f, 1760.00f, 1975.53f, 2349.32f, 2637.02f,
   /* G7 */
   3136.00f
};

TEST_F(SoundBankTest, ChimePitchRisesWithTheKindAndWithinEachChime)
{
   double previous = 0.0;
   for (int kind = 0; kind < GAS_KINDS; kind++) {
      SCOPED_TRACE(GAS_NAMES[kind]);
      const SAMPLE *chime = bank.chimes[kind];
      double held = pitch_hz(chime, 0.06, 0.25);
      EXPECT_NEAR(held, CHIME_NOTES[kind], CHIME_NOTES[kind] * 0.005);
      EXPECT_NEAR(sound_chime_hz(kind), CHIME_NOTES[kind], CHIME_NOTES[kind] * 1e-4);
      EXPECT_GT(held, previous);
      previous = held;
      // It rises into its note.
      EXPECT_LT(pitch_hz(chime, 0.0, 0.03), held * 0.95);
   }
}

TEST_F(SoundBankTest, BuzzFallsAndFanfareClimbsThreeNotes)
{
   double buzz_start = pitch_hz(bank.buzz, 0.0, 0.1);
   double buzz_end = pitch_hz(bank.buzz, 0.3, 0.4);
   EXPECT_GT(buzz_start, 120.0);
   EXPECT_LT(buzz_end, 100.0);

   double first = pitch_hz(bank.fanfare, 0.02, 0.13);
   double second = pitch_hz(bank.fanfare, 0.16, 0.27);
   double third = pitch_hz(bank.fanfare, 0.30, 0.42);
   EXPECT_NEAR(first, 784.0, 8.0);
   EXPECT_NEAR(second, 988.0, 10.0);
   EXPECT_NEAR(third, 1175.0, 12.0);
}

// What each effect is made to be: its note where it holds, and its length.
struct EffectDesign {
   const char *name;
   SAMPLE *SoundBank::*single;        // null for a chime
   double held_from, held_to;         // seconds
   double hz;
   double length_ms;
};

const EffectDesign DESIGNS[] = {
   /* name     sample               held from  to     Hz       length */
   { "tick",   &SoundBank::tick,    0.002,     0.025, 1200.0,  30.0  },
   { "blip",   &SoundBank::blip,    0.025,     0.065, 880.0,   70.0  },
   { "buzz",   &SoundBank::buzz,    0.0,       0.0,   0.0,     450.0 },
   { "fanfare", &SoundBank::fanfare, 0.02,     0.13,  784.0,   500.0 },
   { "chime",  nullptr,             0.06,      0.25,  392.0,   350.0 },
};

TEST_F(SoundBankTest, EveryEffectHasItsNoteAndLength)
{
   for (const EffectDesign &d : DESIGNS) {
      SCOPED_TRACE(d.name);
      const SAMPLE *s = d.single ? bank.*d.single : bank.chimes[0];
      EXPECT_NEAR(s->len * 1000.0 / SOUND_SAMPLE_RATE, d.length_ms, 0.1);
      if (d.hz > 0.0) {
         EXPECT_NEAR(pitch_hz(s, d.held_from, d.held_to), d.hz, d.hz * 0.005);
      }
   }
}

TEST(SoundBank, DestroyClearsAndTakesAHalfMadeBank)
{
   SoundBank bank = {};
   sound_bank_destroy(&bank);
   ASSERT_TRUE(sound_bank_create(&bank));
   sound_bank_destroy(&bank);
   EXPECT_EQ(bank.blip, nullptr);
   EXPECT_EQ(bank.fanfare, nullptr);
   EXPECT_EQ(bank.chimes[GAS_KINDS - 1], nullptr);
}

// A World showing a settled rotation, as the frame would leave it.
void show_rotation(World *world, float turns_about_y)
{
   get_y_rotate_quat(&world->target_rotation, turns_about_y * 256.0f);
   world->rotation = world->target_rotation;
   world->turn_t = 99.0f;
}

// The x where the frame puts a point, with the projection it sets up for
// a 640x480 target.
float frame_screen_x(const World *world, const Vec3 *p)
{
   set_projection_viewport(0, (480 - 640) / 2, 640, 640);
   MATRIX_f camera;
   quat_to_matrix(&world->target_rotation, &camera);
   qtranslate_matrix_f(&camera, 0.0f, 0.0f, 2.0f);
   float x, y, z, sx, sy;
   apply_matrix_f(&camera, p->x, p->y, p->z, &x, &y, &z);
   persp_project_f(x, y, z, &sx, &sy);
   return sx;
}

struct PanCase {
   const char *where;
   float turns;        // rotation about y shown
   Vec3 pos;           // model space
   int low, high;      // the pan expected, inclusive
};

const PanCase PAN_CASES[] = {
   /* where                      turns  pos                       low  high */
   { "left of the front",        0.0f,  { -0.6f,  0.0f, -0.83f },  0,   90  },
   { "right of the front",       0.0f,  {  0.6f,  0.0f, -0.83f },  165, 255 },
   { "straight ahead",           0.0f,  {  0.0f,  0.3f, -0.98f },  126, 130 },
   { "left, turned half round",  0.5f,  { -0.6f,  0.0f,  0.83f },  165, 255 },
   { "front, turned a quarter",  0.25f, {  0.0f,  0.0f, -1.025f }, 165, 255 },
};

TEST(SoundPan, FollowsTheScreenXUnderTheShownRotation)
{
   for (const PanCase &c : PAN_CASES) {
      SCOPED_TRACE(c.where);
      World world;
      show_rotation(&world, c.turns);
      int pan = sound_pan(&world, &c.pos);
      EXPECT_GE(pan, c.low);
      EXPECT_LE(pan, c.high);
      // The same side as the frame shows it, in proportion.
      float sx = frame_screen_x(&world, &c.pos);
      EXPECT_NEAR(pan, sx * 255.0f / 640.0f, 2.0f);
   }
}

TEST(SoundPan, MidTurnUsesTheSlerpedRotation)
{
   World world;
   world.rotation = identity_quat;
   get_y_rotate_quat(&world.target_rotation, 128.0f);
   world.turn_t = 0.5f;
   // A quarter turn shown: the front point sits on one side, not centred.
   const Vec3 front = { 0.0f, 0.0f, -1.025f };
   EXPECT_LT(abs(sound_pan(&world, &front) - 128), 100);
   EXPECT_GT(abs(sound_pan(&world, &front) - 128), 60);
}

TEST(SoundEvents, PlayingClearsEveryEventWithoutADevice)
{
   World world;
   const Vec3 where = { 0.0f, 0.0f, -1.025f };
   world_events_add_meal(&world.events, 3, &where);
   world.events.bitten = true;
   world.events.picked = true;
   sound_play_events(&world);
   EXPECT_EQ(world.events.meal_count, 0);
   EXPECT_FALSE(world.events.bitten);
   EXPECT_FALSE(world.events.picked);
}

TEST(SoundEvents, MealsBeyondTheBoundAreDropped)
{
   WorldEvents events;
   world_events_clear(&events);
   for (int i = 0; i < EVENTS_MEALS_MAX + 3; i++) {
      const Vec3 where = { (float)i, 0.0f, 0.0f };
      world_events_add_meal(&events, i % GAS_KINDS, &where);
   }
   ASSERT_EQ(events.meal_count, EVENTS_MEALS_MAX);
   EXPECT_EQ(events.meals[EVENTS_MEALS_MAX - 1].pos.x, (float)(EVENTS_MEALS_MAX - 1));
   EXPECT_EQ(events.meals[1].kind, 1);
}

TEST(SoundEvents, MealsOfKindsOutsideTheBankAreSkipped)
{
   World world;
   const Vec3 where = { 0.0f, 0.0f, -1.025f };
   for (int kind : { -1, (int)GAS_KINDS, (int)GAS_KINDS + 7 })
      world_events_add_meal(&world.events, kind, &where);
   sound_play_events(&world);
   EXPECT_EQ(world.events.meal_count, 0);
}

struct HeadroomCase {
   const char *what;
   float peak;
   int pan, wanted;
   ChannelLoad used;
   int low, high;      // the volume expected, inclusive
};

const HeadroomCase HEADROOM_CASES[] = {
   /* what                       peak   pan  wanted used             low  high */
   { "alone, centred",           0.7f,  128, 255,   { 0.0f, 0.0f },  255, 255 },
   { "alone, at a side",         0.7f,  255, 255,   { 0.0f, 0.0f },  255, 255 },
   { "a quieter one asked for",  0.7f,  128, 100,   { 0.5f, 0.5f },  100, 100 },
   { "fits beside another",      0.6f,  128, 255,   { 0.5f, 0.5f },  255, 255 },
   { "only part fits",           1.0f,  255, 255,   { 0.0f, 0.6f },  101, 102 },
   { "the other side is free",   1.0f,  0,   255,   { 0.0f, 0.9f },  255, 255 },
   { "nothing left",             0.5f,  128, 255,   { 1.0f, 1.0f },  0,   0   },
   { "over full already",        0.5f,  128, 255,   { 1.2f, 0.3f },  0,   0   },
};

TEST(SoundHeadroom, ANewVoiceTakesWhatIsLeftOnItsLouderSide)
{
   for (const HeadroomCase &c : HEADROOM_CASES) {
      SCOPED_TRACE(c.what);
      int volume = headroom_volume(c.peak, c.pan, c.wanted, c.used);
      EXPECT_GE(volume, c.low);
      EXPECT_LE(volume, c.high);
      ChannelLoad load = headroom_load(c.peak, volume, c.pan);
      EXPECT_LE(c.used.left + load.left, std::max(1.0f, c.used.left) + 1e-6f);
      EXPECT_LE(c.used.right + load.right, std::max(1.0f, c.used.right) + 1e-6f);
   }
}

// Equal power: a centred voice at -3 dB on each side, the power of both
// sides the same wherever the voice is.
TEST(SoundHeadroom, TheMixersPanLaw)
{
   ChannelLoad centre = headroom_load(1.0f, 255, 128);
   EXPECT_NEAR(centre.left, 0.7071f, 0.0005f);
   EXPECT_NEAR(centre.right, 0.7071f, 0.0005f);
   for (int pan = 0; pan <= 255; pan++) {
      ChannelLoad at = headroom_load(1.0f, 255, pan);
      EXPECT_NEAR(at.left * at.left + at.right * at.right, 1.0f, 1e-5f) << pan;
      if (pan > 0) {
         ChannelLoad before = headroom_load(1.0f, 255, pan - 1);
         EXPECT_GT(at.right, before.right) << pan;
         EXPECT_LT(at.left, before.left) << pan;
      }
   }
   ChannelLoad right = headroom_load(0.8f, 255, 255);
   EXPECT_FLOAT_EQ(right.left, 0.0f);
   EXPECT_FLOAT_EQ(right.right, 0.8f);
   ChannelLoad quiet = headroom_load(0.8f, 51, 0);
   EXPECT_FLOAT_EQ(quiet.left, 0.16f);
}


// The farthest to a side a molecule on the planet's visible face pans.
int extreme_pan(void)
{
   World world;
   show_rotation(&world, 0.0f);
   // A point on the planet's outline as the viewer sees it, from 2 units.
   const Vec3 limb = { 0.88f, 0.0f, -0.53f };
   return sound_pan(&world, &limb);
}

// What the game's mixer makes of some frames: stereo, interleaved, of
// full scale.
std::vector<float> mix_frames(Mixer *mixer, long frames)
{
   std::vector<unsigned short> raw(2 * frames);
   mixer_render(mixer, raw.data(), (int)frames);
   std::vector<float> out(raw.size());
   for (size_t i = 0; i < raw.size(); i++)
      out[i] = ((int)raw[i] - 0x8000) / 32768.0f;
   return out;
}

class SoundMix : public SoundBankTest {
protected:
   // The loudest sample the game's mixer makes of the given voices started
   // together, each at its volume and pan.
   double loudest_side(const std::vector<std::pair<const SAMPLE *, std::pair<int, int>>> &voices)
   {
      Mixer mixer;
      mixer_reset(&mixer, nullptr);
      unsigned long length = 0;
      for (const auto &v : voices) {
         length = std::max(length, v.first->len);
         EXPECT_TRUE(mixer_start(&mixer, v.first, v.second.first / 255.0f, v.second.second, false));
      }
      double loudest = 0.0;
      for (float x : mix_frames(&mixer, (long)length))
         loudest = std::max(loudest, (double)fabsf(x));
      return loudest;
   }
};

// Two chimes of one step at the farthest pan a meal takes, with the blip
// of a click in the same pass, stay under -1 dBFS, for any two kinds: the
// mixer's limiter holds what their sum would pass.
TEST_F(SoundMix, ADoubleMealWithTheBlipStaysUnderMinusOneDecibel)
{
   int pan = extreme_pan();
   EXPECT_GE(pan, 190);
   EXPECT_LE(pan, 215);
   int volume = sound_chime_volume(2);
   double worst = 0.0;
   for (int a = 0; a < GAS_KINDS; a++)
      for (int b = a; b < GAS_KINDS; b++)
         worst = std::max(worst, loudest_side({ { bank.chimes[a], { volume, pan } },
                                                { bank.chimes[b], { volume, pan } },
                                                { bank.blip, { 255, 128 } } }));
   std::cout << "double meal with the blip: " << 20.0 * log10(worst) << " dBFS\n";
   EXPECT_LE(worst, MIX_LIMIT + 1.0 / 32768);
   EXPECT_EQ(sound_chime_volume(1), 255);
   EXPECT_LE(sound_chime_volume(3) * 3, 255);
}

// Eight voices, the loudest the bank has, started one after another at
// the worst pans: each gets what is left, and no side ever passes full
// scale.
TEST_F(SoundMix, EightVoicesNeverClip)
{
   const SAMPLE *loudest[] = { bank.buzz, bank.fanfare, bank.chimes[0], bank.chimes[GAS_KINDS - 1],
                               bank.chimes[5], bank.blip, bank.tick, bank.chimes[9] };
   const int PANS[] = { 128, 128, 255, 0, 204, 128, 128, 51 };
   ChannelLoad used = { 0.0f, 0.0f };
   int started = 0;
   for (int v = 0; v < 8; v++) {
      float peak = sound_sample_peak(loudest[v]);
      int volume = headroom_volume(peak, PANS[v], 255, used);
      ChannelLoad load = headroom_load(peak, volume, PANS[v]);
      used.left += load.left;
      used.right += load.right;
      started += volume > 0;
      EXPECT_LE(used.left, 1.0f + 1e-6f) << v;
      EXPECT_LE(used.right, 1.0f + 1e-6f) << v;
   }
   // The first few all sound at their full level.
   EXPECT_GE(started, 4);
}

// The mark is drawn into a frame only while muted, white on black in the
// top right corner, and nothing else of the frame changes.
TEST(SoundMuteMark, DrawnIntoTheFrameOnlyWhileMuted)
{
   for (int depth : { 15, 16, 24, 32 }) {
      SCOPED_TRACE(depth);
      BITMAP *frame = create_bitmap_ex(depth, 320, 200);
      ASSERT_NE(frame, nullptr);
      int grey = makecol_depth(depth, 90, 90, 90);
      for (bool muted : { false, true }) {
         clear_to_color(frame, grey);
         sound_set_muted(muted);
         mute_mark_draw_in_frame(frame);
         int x, y, w, h;
         mute_mark_rect(frame->w, &x, &y, &w, &h);
         EXPECT_EQ(x + w, frame->w);
         EXPECT_EQ(y, 0);
         int changed = 0, inside = 0, white = 0;
         for (int py = 0; py < frame->h; py++)
            for (int px = 0; px < frame->w; px++) {
               int c = getpixel(frame, px, py);
               bool in = px >= x && py >= y && px < x + w && py < y + h;
               if (c != grey)
                  (in ? inside : changed)++;
               white += c == makecol_depth(depth, 255, 255, 255);
            }
         EXPECT_EQ(changed, 0);
         if (muted) {
            EXPECT_EQ(inside, w * h) << "the box is not all drawn";
            EXPECT_GT(white, 20);
         } else {
            EXPECT_EQ(inside, 0);
         }
      }
      sound_set_muted(false);
      destroy_bitmap(frame);
   }
}

// Loudness as BS.1770 meters give it: the loudest 400 ms (momentary, in
// the meters' words), the whole (gated), and the loudest sample.
struct Loudness {
   double loudest, integrated, peak;
};

Loudness loudness_of(const std::vector<float> &stereo)
{
   const size_t STEP_FRAMES = 441;
   ebur128_state *meter = ebur128_init(2, SOUND_SAMPLE_RATE, EBUR128_MODE_M | EBUR128_MODE_I);
   Loudness l = { -HUGE_VAL, -HUGE_VAL, 0.0 };
   size_t frames = stereo.size() / 2;
   for (size_t at = 0; at < frames; at += STEP_FRAMES) {
      size_t n = std::min(STEP_FRAMES, frames - at);
      ebur128_add_frames_float(meter, &stereo[2 * at], n);
      double now;
      if (ebur128_loudness_momentary(meter, &now) == EBUR128_SUCCESS)
         l.loudest = std::max(l.loudest, now);
   }
   ebur128_loudness_global(meter, &l.integrated);
   ebur128_destroy(&meter);
   for (float x : stereo)
      l.peak = std::max(l.peak, (double)fabsf(x));
   return l;
}

// One effect alone through the mixer at full volume, with time after it
// for the meter's window to take it all in.
Loudness effect_loudness(const SAMPLE *s, int pan)
{
   Mixer mixer;
   mixer_reset(&mixer, nullptr);
   mixer_start(&mixer, s, 1.0f, pan, false);
   return loudness_of(mix_frames(&mixer, (long)s->len + SOUND_SAMPLE_RATE / 2));
}

struct LoudnessCase {
   const char *name;
   SAMPLE *SoundBank::*single;    // null for the chimes, all of them
   double low, high;              // LUFS, loudest 400 ms
};

// Loud enough to be heard over a desktop at its usual volume, the small
// confirmations a little under the events.
const LoudnessCase LOUDNESS_CASES[] = {
   /* name       sample                low     high  */
   { "tick",     &SoundBank::tick,     -20.0,  -14.0 },
   { "blip",     &SoundBank::blip,     -20.0,  -14.0 },
   { "buzz",     &SoundBank::buzz,     -16.0,  -12.0 },
   { "fanfare",  &SoundBank::fanfare,  -16.0,  -12.0 },
   { "chime",    nullptr,              -16.0,  -12.0 },
};

const double PEAK_LIMIT_DBFS = -1.0;

double db(double x) { return 20.0 * log10(x); }

TEST_F(SoundBankTest, EveryEffectSoundsAtItsLoudnessUnderMinusOneDecibel)
{
   for (const LoudnessCase &c : LOUDNESS_CASES) {
      int count = c.single ? 1 : GAS_KINDS;
      for (int k = 0; k < count; k++) {
         const SAMPLE *s = c.single ? bank.*c.single : bank.chimes[k];
         SCOPED_TRACE(c.single ? c.name : GAS_NAMES[k]);
         for (int pan : { 0, 128, 255 }) {
            if (c.single && pan != 128)
               continue;
            Loudness l = effect_loudness(s, pan);
            std::cout << (c.single ? c.name : GAS_NAMES[k]) << " at " << pan << ": "
                      << l.loudest << " LUFS, peak " << db(l.peak) << " dBFS\n";
            EXPECT_GE(l.loudest, c.low) << pan;
            EXPECT_LE(l.loudest, c.high) << pan;
            EXPECT_LE(db(l.peak), PEAK_LIMIT_DBFS) << pan;
         }
      }
   }
}

}  // namespace

namespace {

// A voice cut in the middle falls along half a cosine over the fade,
// sample by sample, and is silent after it.
TEST_F(SoundBankTest, AFadedVoiceFallsAlongItsCurveAndStops)
{
   const long BEFORE = 4000;
   const SAMPLE *s = bank.chimes[0];
   Mixer mixer;
   mixer_reset(&mixer, nullptr);
   ASSERT_TRUE(mixer_start(&mixer, s, 1.0f, 0, false));
   std::vector<float> start = mix_frames(&mixer, BEFORE);
   mixer_fade(&mixer, 0);
   std::vector<float> after = mix_frames(&mixer, 2 * MIX_FADE_FRAMES);
   EXPECT_EQ(mixer_frames_left(&mixer), 0u);
   EXPECT_TRUE(mixer_silent(&mixer));
   double worst = 0.0;
   for (int i = 0; i < 2 * MIX_FADE_FRAMES; i++) {
      double x = sample_value(s, (int)(BEFORE + i)) / 32768.0;
      // The fade's own curve, from the test's own arithmetic.
      double gain = i < MIX_FADE_FRAMES ? 0.5 + 0.5 * cos(M_PI * i / MIX_FADE_FRAMES) : 0.0;
      worst = std::max(worst, fabs(after[2 * i] - x * gain));
      EXPECT_EQ(after[2 * i + 1], 0.0f) << "panned left, yet heard on the right";
   }
   EXPECT_LE(worst, 1.5 / 32768) << "off the fade's curve";
   // Before the fade, the voice as made.
   EXPECT_NEAR(start[2 * 1000], sample_value(s, 1000) / 32768.0, 1.0 / 32768);
}

// Loud voices together and the music under them: the limiter holds the
// sum at its bound, and gives back the full level after.
TEST_F(SoundBankTest, EightVoicesAndTheMusicNeverPassTheLimit)
{
   static Music music;
   music_make(&music);
   Mixer mixer;
   mixer_reset(&mixer, &music);
   mixer_set_music(&mixer, true);
   mixer.music_gain = 1.0f;
   const SAMPLE *loudest[] = { bank.buzz, bank.fanfare, bank.chimes[0], bank.chimes[GAS_KINDS - 1],
                               bank.chimes[5], bank.blip, bank.tick, bank.chimes[9] };
   const int PANS[] = { 128, 128, 255, 0, 204, 128, 128, 51 };
   for (int v = 0; v < 8; v++)
      ASSERT_TRUE(mixer_start(&mixer, loudest[v], 1.0f, PANS[v], false));
   EXPECT_FALSE(mixer_start(&mixer, bank.tick, 1.0f, 128, false)) << "a ninth voice";
   double peak = 0.0;
   for (float x : mix_frames(&mixer, SOUND_SAMPLE_RATE / 2))
      peak = std::max(peak, (double)fabsf(x));
   std::cout << "eight voices and the music: " << db(peak) << " dBFS\n";
   EXPECT_LE(peak, MIX_LIMIT + 1.0 / 32768);
   EXPECT_GT(peak, MIX_LIMIT - 0.01) << "the sum never reached the limit: no test of it";
   mix_frames(&mixer, SOUND_SAMPLE_RATE / 2);
   EXPECT_FLOAT_EQ(mixer.limit_gain, 1.0f);
}

// The music's gain: down to its duck under an effect, back up after it,
// silent under the fanfare and when it is not wanted; the music then
// stands still.
TEST(SoundMusic, DucksUnderEffectsAndStopsUnderTheFanfare)
{
   static Music music;
   music_make(&music);
   SoundBank bank = {};
   ASSERT_TRUE(sound_bank_create(&bank));
   Mixer mixer;
   mixer_reset(&mixer, &music);
   mixer_set_music(&mixer, true);
   const long MS = SOUND_SAMPLE_RATE / 1000;
   mix_frames(&mixer, 600 * MS);
   EXPECT_FLOAT_EQ(mixer.music_gain, 1.0f) << "risen in half a second";
   ASSERT_TRUE(mixer_start(&mixer, bank.blip, 1.0f, 128, false));
   mix_frames(&mixer, 40 * MS);
   EXPECT_FLOAT_EQ(mixer.music_gain, MIX_MUSIC_DUCK) << "ducked within 30 ms";
   mix_frames(&mixer, 40 * MS + 600 * MS);
   EXPECT_FLOAT_EQ(mixer.music_gain, 1.0f) << "back after the blip";
   ASSERT_TRUE(mixer_start(&mixer, bank.fanfare, 1.0f, 128, true));
   mix_frames(&mixer, 12 * MS);
   EXPECT_FLOAT_EQ(mixer.music_gain, 0.0f) << "heard under the fanfare";
   mix_frames(&mixer, 600 * MS);
   mixer_set_music(&mixer, false);
   mix_frames(&mixer, 12 * MS);
   unsigned long stopped_at = mixer.music_pos;
   mix_frames(&mixer, 100 * MS);
   EXPECT_EQ(mixer.music_pos, stopped_at) << "the music went on unheard";
   EXPECT_TRUE(mixer_silent(&mixer));
   sound_bank_destroy(&bank);
}

// The loop, rendered twice over by the mixer: it sounds at about -23
// LUFS, comes round exactly after its length, and nowhere sooner than a
// minute repeats what it played.
TEST(SoundMusic, IsQuietAndRepeatsNoSoonerThanAMinute)
{
   static Music music;
   auto begun = std::chrono::steady_clock::now();
   music_make(&music);
   double made_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begun).count();
   std::cout << "music made in " << made_ms << " ms, " << sizeof music << " bytes\n";
   EXPECT_LE(made_ms, 50.0);
   EXPECT_LE(sizeof music, 8u << 20);

   Mixer mixer;
   mixer_reset(&mixer, &music);
   mixer_set_music(&mixer, true);
   mixer.music_gain = 1.0f;
   long length = (long)music.length;
   ASSERT_GE(length, 60L * SOUND_SAMPLE_RATE);
   std::vector<float> twice = mix_frames(&mixer, 2 * length);
   std::vector<float> once(twice.begin(), twice.begin() + 2 * length);
   Loudness l = loudness_of(once);
   std::cout << "music: " << l.integrated << " LUFS integrated, peak " << db(l.peak) << " dBFS, "
             << length / (double)SOUND_SAMPLE_RATE << " s\n";
   EXPECT_NEAR(l.integrated, -23.0, 1.5);
   double round_diff = 0.0;
   for (long i = 0; i < 2 * length; i++)
      round_diff = std::max(round_diff, (double)fabsf(twice[i] - twice[i + 2 * length]));
   EXPECT_LE(round_diff, 2.0 / 32768) << "not a loop of its length";

   // Each 50 ms block by its level and its brightness (the size of its
   // steps, which grows with the pitch); ten seconds from every start must
   // differ from the same ten seconds at every lag under a minute.
   const long BLOCK = SOUND_SAMPLE_RATE / 20, SPAN = 200;
   std::vector<double> level(2 * length / BLOCK), bright(level.size());
   for (size_t b = 0; b < level.size(); b++)
      for (long i = 1; i < BLOCK; i++) {
         long at = 2 * (b * BLOCK + i);
         level[b] += fabs(twice[at]) + fabs(twice[at + 1]);
         bright[b] += fabs(twice[at] - twice[at - 2]) + fabs(twice[at + 1] - twice[at - 1]);
      }
   double closest = HUGE_VAL;
   for (long lag = 20; lag < 60 * 20; lag++)
      for (long from = 0; from + lag + SPAN < (long)level.size() && from < length / BLOCK; from += 100) {
         double dl = 0.0, db_ = 0.0, sl = 0.0, sb = 0.0;
         for (long k = 0; k < SPAN; k++) {
            dl += fabs(level[from + k] - level[from + lag + k]);
            db_ += fabs(bright[from + k] - bright[from + lag + k]);
            sl += level[from + k];
            sb += bright[from + k];
         }
         closest = std::min(closest, dl / sl + db_ / sb);
      }
   std::cout << "closest repeat under a minute differs by " << closest * 100 << " %\n";
   EXPECT_GT(closest, 0.05);
}

}  // namespace

namespace {

// The bank's effects written out again here from their description, by
// this test's own arithmetic, with the loudness measured by libebur128:
// each sample of the bank must match, so a note a frame too long, a
// level a step off, a glide's end or a partial changed all show.
enum RefWave { REF_SINE, REF_BELL, REF_BUZZ };

struct RefNote {
   int start_ms, length_ms;
   double from_hz, to_hz;
   int glide_ms, attack_ms, release_ms;
   double decay;
   RefWave wave;
};

const int RATE = 44100;

int ref_samples(int ms) { return (int)((long)ms * RATE / 1000); }

double ref_wave(RefWave wave, double x)
{
   if (wave == REF_BELL)
      return sin(x) + 0.4 * sin(2.0 * x);
   if (wave == REF_BUZZ) {
      double sum = 0.0;
      for (int n = 1; n <= 10; n++)
         sum += exp(-((n - 3.0) / 3.0) * ((n - 3.0) / 3.0)) * cos(n * x);
      return sum;
   }
   return sin(x);
}

// The loudest 400 ms of a mono signal played centred, by libebur128.
double ref_loudness(const std::vector<float> &mono)
{
   std::vector<float> stereo;
   for (float x : mono) {
      stereo.push_back(x * (float)M_SQRT1_2);
      stereo.push_back(x * (float)M_SQRT1_2);
   }
   stereo.resize(stereo.size() + 2 * (RATE * 4 / 10), 0.0f);
   return loudness_of(stereo).loudest;
}

std::vector<int> ref_effect(const std::vector<RefNote> &notes, double lufs)
{
   int length = 0;
   for (const RefNote &n : notes)
      length = std::max(length, ref_samples(n.start_ms + n.length_ms));
   std::vector<float> mix(length, 0.0f);
   for (const RefNote &n : notes) {
      int start = ref_samples(n.start_ms), count = ref_samples(n.length_ms);
      int attack = ref_samples(n.attack_ms), release = ref_samples(n.release_ms);
      int glide = ref_samples(n.glide_ms);
      double phase = 0.0;
      for (int i = 0; i < count; i++) {
         double level = exp(-n.decay * i / RATE);
         if (i < attack)
            level *= i / (double)attack;
         if (count - 1 - i < release)
            level *= (count - 1 - i) / (double)release;
         mix[start + i] += (float)(ref_wave(n.wave, phase) * level);
         double hz = i >= glide ? n.to_hz : n.from_hz * pow(n.to_hz / n.from_hz, i / (double)glide);
         phase += 2.0 * M_PI * hz / RATE;
      }
   }
   float loudest = 0.0f;
   for (float x : mix)
      loudest = std::max(loudest, fabsf(x));
   double gain = std::min(pow(10.0, (lufs - ref_loudness(mix)) / 20.0), 0.891 / loudest);
   std::vector<int> out(length);
   for (int i = 0; i < length; i++)
      out[i] = (int)lrint(mix[i] * gain * 32767);
   return out;
}

struct RefCase {
   const char *name;
   SAMPLE *SoundBank::*single;     // null: the chime of `kind`
   int kind;
   unsigned long samples;          // its length
   double lufs;
   std::vector<RefNote> notes;
};

double chime_note(int kind)
{
   const int STEPS[] = { 0, 2, 4, 7, 9 };
   return 392.0 * pow(2.0, (kind / 5 * 12 + STEPS[kind % 5]) / 12.0);
}

RefNote chime_of(int kind)
{
   double hz = chime_note(kind);
   return { 0, 350, hz * 0.75, hz, 40, 3, 80, 6.0, REF_BELL };
}

TEST_F(SoundBankTest, EverySampleIsTheEffectAsDescribed)
{
   const RefCase CASES[] = {
      /* name       sample              kind  samples  LUFS    notes: start len from to glide attack release decay wave */
      { "tick",     &SoundBank::tick,    0,   1323,    -17.0, { { 0, 30, 1200, 1200, 0, 2, 15, 20.0, REF_SINE } } },
      { "blip",     &SoundBank::blip,    0,   3087,    -16.0, { { 0, 70, 660, 880, 20, 4, 30, 20.0, REF_SINE } } },
      { "buzz",     &SoundBank::buzz,    0,   19845,   -14.0, { { 0, 450, 180, 70, 450, 8, 120, 2.0, REF_BUZZ } } },
      { "fanfare",  &SoundBank::fanfare, 0,   22050,   -13.0, { { 0, 150, 784, 784, 0, 5, 40, 4.0, REF_BELL },
                                                               { 140, 150, 988, 988, 0, 5, 40, 4.0, REF_BELL },
                                                               { 280, 220, 1175, 1175, 0, 5, 120, 3.0, REF_BELL } } },
      { "chime N2", nullptr,             0,   15435,   -14.0, { chime_of(0) } },
      { "chime Kr", nullptr,             7,   15435,   -14.0, { chime_of(7) } },
      { "chime H",  nullptr,             GAS_KINDS - 1, 15435, -14.0, { chime_of(GAS_KINDS - 1) } },
   };
   const int TOLERANCE_STEPS = 3;
   for (const RefCase &c : CASES) {
      SCOPED_TRACE(c.name);
      const SAMPLE *s = c.single ? bank.*c.single : bank.chimes[c.kind];
      ASSERT_EQ(s->len, c.samples);
      std::vector<int> ref = ref_effect(c.notes, c.lufs);
      ASSERT_EQ(ref.size(), c.samples);
      int worst = 0, peak = 0, ref_peak = 0;
      for (unsigned long i = 0; i < s->len; i++) {
         int made = (int)sample_value(s, (int)i);
         worst = std::max(worst, abs(made - ref[i]));
         peak = std::max(peak, abs(made));
         ref_peak = std::max(ref_peak, abs(ref[i]));
      }
      EXPECT_LE(worst, TOLERANCE_STEPS) << "off the description";
      EXPECT_NEAR(peak, ref_peak, TOLERANCE_STEPS);
   }
}

// The amplitude of one frequency in a stretch of a sample (Goertzel),
// of full scale.
double partial(const SAMPLE *s, double hz, double from, double to)
{
   int begin = (int)(from * RATE), end = (int)(to * RATE);
   double w = 2.0 * M_PI * hz / RATE, re = 0.0, im = 0.0;
   for (int i = begin; i < end; i++) {
      double hann = 0.5 - 0.5 * cos(2.0 * M_PI * (i - begin) / (end - begin - 1));
      double x = sample_value(s, i) / 32768.0 * hann;
      re += x * cos(w * i);
      im -= x * sin(w * i);
   }
   return 4.0 * sqrt(re * re + im * im) / (end - begin);
}

// The partials as made: a chime and the fanfare's notes ring with their
// octave at 0.4 of the note and nothing above, the tick is a pure tone,
// and the glides end where they should.
TEST_F(SoundBankTest, PartialsAndGlideEnds)
{
   struct Held { const char *name; const SAMPLE *s; double hz, from, to, octave; };
   const Held HELD[] = {
      /* name          sample            Hz                 from   to     octave */
      { "chime N2",    bank.chimes[0],   chime_note(0),     0.06,  0.20,  0.4 },
      { "chime Kr",    bank.chimes[7],   chime_note(7),     0.06,  0.20,  0.4 },
      { "fanfare G5",  bank.fanfare,     784.0,             0.02,  0.13,  0.4 },
      { "tick",        bank.tick,        1200.0,            0.003, 0.016, 0.0 },
   };
   for (const Held &h : HELD) {
      SCOPED_TRACE(h.name);
      double first = partial(h.s, h.hz, h.from, h.to);
      ASSERT_GT(first, 0.01);
      EXPECT_NEAR(partial(h.s, 2 * h.hz, h.from, h.to) / first, h.octave, 0.03);
      EXPECT_LT(partial(h.s, 3 * h.hz, h.from, h.to) / first, 0.02);
   }
   struct Glide { const char *name; const SAMPLE *s; double from_hz, to_hz, start_to, end_from, end_to; };
   const Glide GLIDES[] = {
      /* name       sample           from     to      first window   last window */
      { "blip",     bank.blip,       660.0,   880.0,  0.006,         0.025, 0.060 },
      { "chime N2", bank.chimes[0],  294.0,   392.0,  0.012,         0.060, 0.250 },
   };
   for (const Glide &g : GLIDES) {
      SCOPED_TRACE(g.name);
      // Over its first few milliseconds it is still near where it starts.
      EXPECT_NEAR(pitch_hz(g.s, 0.0, g.start_to), g.from_hz, g.from_hz * 0.08);
      EXPECT_NEAR(pitch_hz(g.s, g.end_from, g.end_to), g.to_hz, g.to_hz * 0.002);
   }
   // The buzz glides from 180 Hz to 70 Hz over its whole length: at the
   // middle of a window near each end, where the glide puts it.
   for (double from : { 0.0, 0.33 }) {
      double middle = from + 0.015;
      double hz = 180.0 * pow(70.0 / 180.0, middle / 0.45);
      EXPECT_NEAR(pitch_hz(bank.buzz, from, from + 0.03), hz, hz * 0.03) << from;
   }
}

}  // namespace

namespace {

// Where a meal is eaten decides its side: anywhere on the planet,
// facing the viewer or on the far side seen through it, left of the
// screen's middle it sounds more on the left, right of it more on the
// right, under every rotation the frame shows.
TEST(SoundPan, FollowsTheSideOfTheScreenOnBothFaces)
{
   const int POINTS = 300;
   const float RADIUS = 1.025f, MIDDLE_X = 320.0f, MIDDLE_SLACK = 4.0f;
   SoundBank bank = {};
   ASSERT_TRUE(sound_bank_create(&bank));
   int far_left = 0, far_right = 0, near_left = 0, near_right = 0;
   for (float turns : { 0.0f, 0.3f, 0.55f, 0.8f }) {
      World world;
      show_rotation(&world, turns);
      MATRIX_f camera;
      quat_to_matrix(&world.target_rotation, &camera);
      for (int i = 0; i < POINTS; i++) {
         // An even spread over the sphere.
         float y = 1.0f - 2.0f * (i + 0.5f) / POINTS;
         float r = sqrtf(1.0f - y * y), a = i * 2.39996f;
         Vec3 p = { RADIUS * r * cosf(a), RADIUS * y, RADIUS * r * sinf(a) };
         float sx = frame_screen_x(&world, &p);
         if (fabsf(sx - MIDDLE_X) < MIDDLE_SLACK)
            continue;
         // Facing the viewer when the point, turned as shown, is nearer
         // than the planet's centre.
         float cx, cy, cz;
         apply_matrix_f(&camera, p.x, p.y, p.z, &cx, &cy, &cz);
         bool far_side = cz > 0.0f;
         bool left = sx < MIDDLE_X;
         (far_side ? (left ? far_left : far_right) : (left ? near_left : near_right))++;
         int pan = sound_pan(&world, &p);
         SCOPED_TRACE(testing::Message() << "turns " << turns << ", point " << i << ", x " << sx);
         if (left)
            EXPECT_LT(pan, 128);
         else
            EXPECT_GT(pan, 128);
         // And as the mixer plays the chime there.
         if (i % 25 != 0)
            continue;
         Mixer mixer;
         mixer_reset(&mixer, nullptr);
         mixer_start(&mixer, bank.chimes[3], 1.0f, pan, false);
         double power[2] = { 0.0, 0.0 };
         std::vector<float> out = mix_frames(&mixer, (long)bank.chimes[3]->len);
         for (size_t k = 0; k < out.size(); k++)
            power[k % 2] += out[k] * out[k];
         EXPECT_EQ(power[0] > power[1], left);
      }
   }
   // Both faces, both sides, were tried.
   EXPECT_GT(far_left, 50);
   EXPECT_GT(far_right, 50);
   EXPECT_GT(near_left, 50);
   EXPECT_GT(near_right, 50);
   sound_bank_destroy(&bank);
}

}  // namespace

// Presses of the Volume button from each end and from the middle: a step at a time, turning
// back at either end, never from the loudest to silence.
TEST(VolumePress, StepsAndTurnsBackAtEitherEnd)
{
   const struct { int volume; bool rising; int next; bool rising_after; } CASES[] = {
      { 10, true,  9,  false },
      { 10, false, 9,  false },
      { 9,  false, 8,  false },
      { 0,  false, 1,  true  },
      { 0,  true,  1,  true  },
      { 4,  true,  5,  true  },
      { 9,  true,  10, true  },
   };
   for (const auto &c : CASES) {
      bool rising = c.rising;
      EXPECT_EQ(sound_volume_after_press(c.volume, &rising), c.next) << c.volume;
      EXPECT_EQ(rising, c.rising_after) << c.volume;
   }
   // From the loudest, twenty presses go down to silence and back up, one step each.
   bool rising = true;
   int volume = 10;
   for (int i = 0; i < 20; i++) {
      int next = sound_volume_after_press(volume, &rising);
      EXPECT_EQ(abs(next - volume), 1) << i;
      volume = next;
   }
   EXPECT_EQ(volume, 10);
}

namespace {

// The level of a stretch of interleaved stereo frames: the root of its
// mean square, both channels.
double rms_of(const std::vector<float> &frames, size_t from, size_t to)
{
   double sum = 0.0;
   for (size_t i = from; i < to; i++)
      sum += (double)frames[i] * frames[i];
   return sqrt(sum / (double)(to - from));
}

// Under an effect the music is heard 6 dB down: the same stretch of the
// loop, rendered once under a voice that adds nothing of its own and once
// alone, differs by that much as it leaves the mixer.
TEST(SoundMusic, IsHeardSixDecibelsDownUnderAnEffect)
{
   const double DUCK_DB = -6.02, SLACK_DB = 0.1;
   static Music music;
   music_make(&music);
   // A voice of silence, long enough to outlast the stretch measured.
   std::vector<unsigned short> quiet(SOUND_SAMPLE_RATE, SOUND_CENTRE);
   SAMPLE silence = {};
   silence.bits = 16;
   silence.freq = SOUND_SAMPLE_RATE;
   silence.len = quiet.size();
   silence.data = quiet.data();
   Mixer alone, under;
   mixer_reset(&alone, &music);
   mixer_set_music(&alone, true);
   alone.music_gain = 1.0f;
   // Into the first chord, where the loop is well under way.
   alone.music_pos = 3 * SOUND_SAMPLE_RATE;
   under = alone;
   ASSERT_TRUE(mixer_start_peaked(&under, &silence, 0.0f, 1.0f, 128, false));
   const long SETTLE = SOUND_SAMPLE_RATE / 10, MEASURE = SOUND_SAMPLE_RATE / 2;
   std::vector<float> a = mix_frames(&alone, SETTLE + MEASURE);
   std::vector<float> u = mix_frames(&under, SETTLE + MEASURE);
   double heard_alone = rms_of(a, 2 * SETTLE, a.size());
   double heard_under = rms_of(u, 2 * SETTLE, u.size());
   ASSERT_GT(heard_alone, 0.001) << "no music to measure";
   double duck_db = 20.0 * log10(heard_under / heard_alone);
   std::cout << "music under an effect: " << duck_db << " dB\n";
   EXPECT_NEAR(duck_db, DUCK_DB, SLACK_DB);
}

// The notes still sounding when the loop comes round ring on into its
// start: no jump at the seam beyond the music's own steps, and its first
// moments as loud as its last.
TEST(SoundMusic, NotesRingOnAcrossTheSeam)
{
   static Music music;
   music_make(&music);
   const long SIDE = SOUND_SAMPLE_RATE / 20;
   Mixer mixer;
   mixer_reset(&mixer, &music);
   mixer_set_music(&mixer, true);
   mixer.music_gain = 1.0f;
   mixer.music_pos = music.length - SIDE;
   std::vector<float> out = mix_frames(&mixer, 2 * SIDE);
   double before = rms_of(out, 0, 2 * SIDE), after = rms_of(out, 2 * SIDE, out.size());
   std::cout << "music at the seam: " << 20.0 * log10(before) << " dBFS before, "
             << 20.0 * log10(after) << " dBFS after\n";
   ASSERT_GT(before, 0.001) << "no music before the seam";
   EXPECT_NEAR(20.0 * log10(after / before), 0.0, 3.0) << "the notes stopped at the seam";
   double steepest = 0.0;
   for (long i = 1; i < 2 * SIDE; i++)
      if (i != SIDE)
         for (int c = 0; c < 2; c++)
            steepest = std::max(steepest, (double)fabsf(out[2 * i + c] - out[2 * (i - 1) + c]));
   for (int c = 0; c < 2; c++)
      EXPECT_LE(fabsf(out[2 * SIDE + c] - out[2 * (SIDE - 1) + c]), 1.5 * steepest + 2.0 / 32768)
         << "a step at the seam, channel " << c;
}

// A meal of a kind the bank has a chime for plays that chime; a kind
// outside the table, one past it too, has none.
TEST_F(SoundBankTest, EachKindHasItsChimeAndNoneOutsideTheTable)
{
   // Something that is not a chime right after the table, where a kind
   // one past it would read.
   struct { SoundBank bank; const SAMPLE *after; } held = { bank, bank.blip };
   for (int kind = 0; kind < GAS_KINDS; kind++)
      EXPECT_EQ(sound_bank_chime(&held.bank, kind), bank.chimes[kind]) << kind;
   for (int kind : { -1, (int)GAS_KINDS, (int)GAS_KINDS + 1, (int)GAS_KINDS + 7 })
      EXPECT_EQ(sound_bank_chime(&held.bank, kind), nullptr) << kind;
   EXPECT_EQ(held.after, bank.blip);
}

// A point past either edge of the screen sounds wholly on that side; one
// behind the viewer, in the middle.
TEST(SoundPan, OffTheScreenPansFullyToItsSide)
{
   const struct { const char *where; float turns; Vec3 pos; int pan; } CASES[] = {
      /* where                     turns  pos                     pan */
      { "far off the left",        0.0f,  { -5.0f,  0.0f, 0.0f },  0   },
      { "just off the left",       0.0f,  { -2.2f,  0.3f, 0.0f },  0   },
      { "far off the right",       0.0f,  {  5.0f,  0.0f, 0.0f },  255 },
      { "off the left, turned",    0.5f,  {  5.0f,  0.0f, 0.0f },  0   },
      { "off the right, turned",   0.5f,  { -5.0f,  0.0f, 0.0f },  255 },
      { "behind the viewer",       0.0f,  { -1.0f,  0.0f, -3.0f }, 128 },
   };
   for (const auto &c : CASES) {
      SCOPED_TRACE(c.where);
      World world;
      show_rotation(&world, c.turns);
      if (c.pan != 128) {
         float sx = frame_screen_x(&world, &c.pos);
         EXPECT_TRUE(sx < 0.0f || sx > 640.0f) << "on the screen, at x " << sx;
      }
      EXPECT_EQ(sound_pan(&world, &c.pos), c.pan);
   }
}

}  // namespace
