// The room the mixer's sounding voices leave to the next: what is still to come of them, not what they have played.
#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "sound/bank.h"
#include "sound/headroom.h"
#include "sound/mixer.h"

namespace {

const float CENTRE_GAIN = 0.70710678f;
const float LOAD_SLACK = 1e-5f;

class MixLoad : public ::testing::Test {
protected:
   SoundBank bank = {};
   Mixer mixer;

   void SetUp() override
   {
      ASSERT_TRUE(sound_bank_create(&bank));
      mixer_reset(&mixer, nullptr);
   }
   void TearDown() override { sound_bank_destroy(&bank); }

   // Plays `frames` of the mix into nowhere.
   void render(unsigned long frames)
   {
      std::vector<unsigned short> out(2 * frames);
      mixer_render(&mixer, out.data(), (int)frames);
   }
};

// The loudest of a sample from a frame on, of full scale.
float peak_from(const SAMPLE *s, unsigned long from)
{
   const unsigned short *data = (const unsigned short *)s->data;
   int loudest = 0;
   for (unsigned long i = from; i < s->len; i++)
      loudest = std::max(loudest, abs((int)data[i] - SOUND_CENTRE));
   return loudest / (float)SOUND_CENTRE;
}

// A centred blip, played up to a point: it takes each side at the
// loudest of what it has still to play. Once its last frame has been
// played (the voice is let go only at the next render), it takes nothing.
TEST_F(MixLoad, AVoiceTakesOnlyTheLoudestOfWhatIsStillToCome)
{
   const unsigned long len = bank.blip->len;
   // Played: none, a little, into the release, all but the last frame, all.
   const unsigned long PLAYED[] = { 0, 100, len - 600, len - 1, len };
   for (unsigned long played : PLAYED) {
      SCOPED_TRACE(played);
      mixer_reset(&mixer, nullptr);
      ASSERT_TRUE(mixer_start(&mixer, bank.blip, 1.0f, HEADROOM_PAN_CENTRE, false));
      render(played);
      ChannelLoad used = mixer_load(&mixer);
      float expected = peak_from(bank.blip, played) * CENTRE_GAIN;
      EXPECT_NEAR(used.left, expected, LOAD_SLACK);
      EXPECT_NEAR(used.right, expected, LOAD_SLACK);
   }
   EXPECT_GT(peak_from(bank.blip, 0), 0.5f) << "a blip too quiet to crowd anything";
}

// The bite right after a click: a buzz that starts as the blip's last
// frame has been played sounds at its full level, as one alone does; one
// that starts with the blip still at its loudest is turned down to fit.
TEST_F(MixLoad, ABuzzAfterTheBlipHasEndedSoundsWhole)
{
   float buzz_peak = sound_sample_peak(bank.buzz);
   ASSERT_TRUE(mixer_start(&mixer, bank.blip, 1.0f, HEADROOM_PAN_CENTRE, false));
   int beside_fresh = headroom_volume(buzz_peak, HEADROOM_PAN_CENTRE, HEADROOM_VOLUME_FULL,
                                      mixer_load(&mixer));
   EXPECT_LT(beside_fresh, HEADROOM_VOLUME_FULL) << "the two would pass full scale";
   render(bank.blip->len);
   EXPECT_EQ(headroom_volume(buzz_peak, HEADROOM_PAN_CENTRE, HEADROOM_VOLUME_FULL, mixer_load(&mixer)),
             HEADROOM_VOLUME_FULL);
}

// A voice taken down by a fade leaves its room at once, as before.
TEST_F(MixLoad, AFadingVoiceTakesNothing)
{
   ASSERT_TRUE(mixer_start(&mixer, bank.buzz, 1.0f, HEADROOM_PAN_CENTRE, false));
   render(100);
   mixer_fade(&mixer, 0);
   ChannelLoad used = mixer_load(&mixer);
   EXPECT_EQ(used.left, 0.0f);
   EXPECT_EQ(used.right, 0.0f);
}

}  // namespace
