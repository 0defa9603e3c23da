// Sound: what the game mixes, read back from a file device, and a game that stays whole without sound.
#include "game_test.h"
#include "helpers.h"
#include "seeds.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Allegro mixes unsigned 16-bit stereo at 44100 Hz: 4 bytes a frame, and
// silence is the word 0x8000 whatever the file's header says.
const size_t FRAME_BYTES = 4;
const size_t BYTES_PER_SECOND = 44100 * FRAME_BYTES;
const int SILENCE = 0x8000;
// Farther than this from the centre line is sound.
const int LOUD = 256;
// Long enough a stretch of the file, which the mixer fills at about twice
// real time, for a key or click to have been taken and mixed.
const double SILENT_STRETCH = 1.5;

#define OUTPUT_FILE "out.wav"
#define HOME_DIR    "home"

// The planet's middle on a 640x480 frame.
const int MOON_X = 320, MOON_Y = 240;

// The file device grows in small writes: looked at more often than the
// other waits look.
const int POLL_MS = 20;

bool poll_until(const std::function<bool()> &done, int timeout_ms)
{
   return wait_until(done, timeout_ms, POLL_MS);
}

class Sound : public GameTest {
protected:
   // A HOME of the test's own, with `asoundrc` as its ALSA configuration
   // (none when empty). Returns the variable for the game's environment.
   std::string make_home(const std::string &asoundrc)
   {
      mkdir(path(HOME_DIR).c_str(), 0755);
      if (!asoundrc.empty())
         write_file(HOME_DIR "/.asoundrc", asoundrc);
      return "HOME=" + path(HOME_DIR);
   }

   // ALSA's default device becomes a file of everything mixed, written
   // as fast as the mixer runs: the null device never waits.
   std::string file_device(const std::string &file)
   {
      return "pcm.!default { type file; slave.pcm \"null\"; file \"" + file +
             "\"; format \"wav\" }\n";
   }

   // Starts the game (seeded unless seed is 0) with the given ALSA
   // configuration and waits for the main menu.
   void start_with_sound(const std::string &asoundrc, unsigned seed = 0,
                         const SettingsWords &words = WINDOWED_640X480X16)
   {
      // The effects alone: the music would fill every silence here.
      write_file("dunecoil.cfg", "[dunecoil]\nmusic = 0\n");
      start_in_main_menu(words, seed, { make_home(asoundrc) });
   }

   void start_with_file_device(unsigned seed = 0,
                               const SettingsWords &words = WINDOWED_640X480X16)
   {
      ASSERT_NO_FATAL_FAILURE(start_with_sound(file_device(path(OUTPUT_FILE)), seed, words));
   }

   // Where the samples begin: after the header's "data" tag and length.
   size_t data_start()
   {
      std::string head = read_bytes(0, 256);
      size_t tag = head.find("data");
      return tag == std::string::npos ? 0 : tag + 8;
   }

   size_t output_size()
   {
      struct stat st;
      return stat(path(OUTPUT_FILE).c_str(), &st) == 0 ? (size_t)st.st_size : 0;
   }

   std::string read_bytes(size_t from, size_t count)
   {
      std::ifstream in(path(OUTPUT_FILE), std::ios::binary);
      in.seekg((std::streamoff)from);
      std::string bytes(count, '\0');
      in.read(&bytes[0], (std::streamsize)count);
      bytes.resize((size_t)in.gcount());
      return bytes;
   }

   // Whether any word from byte `from` to `to` strays from the centre.
   bool loud_between(size_t from, size_t to)
   {
      std::string bytes = read_bytes(from, to - from);
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
         int word = (unsigned char)bytes[i] | (unsigned char)bytes[i + 1] << 8;
         if (abs(word - SILENCE) > LOUD)
            return true;
      }
      return false;
   }

   // The file's end rounded down to a whole frame.
   size_t frame_end()
   {
      size_t start = data_start(), size = output_size();
      if (start == 0 || size < start)
         return 0;
      return start + (size - start) / FRAME_BYTES * FRAME_BYTES;
   }

   // Waits for `bytes` more of the file after `mark`; returns the new end
   // (0 if the file stopped growing).
   size_t wait_growth(size_t mark, size_t bytes)
   {
      size_t end = 0;
      bool grew = poll_until([&] {
         end = frame_end();
         return end >= mark + bytes;
      }, STATE_TIMEOUT_MS);
      return grew ? end : 0;
   }

   // A point of the file after which nothing sounds yet: the end of a
   // stretch of `quiet` seconds of silence. 0 when none came.
   size_t quiet_mark(double quiet = 0.2)
   {
      size_t stretch = (size_t)(quiet * BYTES_PER_SECOND) / FRAME_BYTES * FRAME_BYTES;
      size_t mark = 0;
      poll_until([&] {
         size_t from = frame_end();
         size_t to = from ? wait_growth(from, stretch) : 0;
         if (to && !loud_between(from, to))
            mark = to;
         return mark != 0;
      }, STATE_TIMEOUT_MS);
      return mark;
   }

   // Whether sound shows up after mark within the usual bound.
   bool sound_after(size_t mark)
   {
      return poll_until([&] {
         size_t end = frame_end();
         return end > mark && loud_between(mark, end);
      }, STATE_TIMEOUT_MS);
   }

   // Whether `seconds` of the file after mark are all silence.
   bool silence_after(size_t mark, double seconds)
   {
      size_t end = wait_growth(mark, (size_t)(seconds * BYTES_PER_SECOND));
      return end != 0 && !loud_between(mark, end);
   }

   void click_moon()
   {
      x_click(MOON_X, MOON_Y);
      park_pointer();
   }

   void escape_and_quit()
   {
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      tap("q");
      EXPECT_EQ(wait_exit(), 0);
   }
};

TEST_F(Sound, IdleMenuIsSilentAndAChoiceAndAClickEachSound)
{
   ASSERT_NO_FATAL_FAILURE(start_with_file_device());
   // A second of the menu left alone: all silence, and the file grows.
   size_t mark = quiet_mark(1.0);
   ASSERT_NE(mark, 0u);

   tap("p");
   EXPECT_TRUE(sound_after(mark)) << "no tick for Play";
   ASSERT_TRUE(wait_playing());
   mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   click_moon();
   EXPECT_TRUE(sound_after(mark)) << "no blip for the pick";
   escape_and_quit();
}

TEST_F(Sound, MMutesAndUnmutesInTheMenusAndInPlay)
{
   ASSERT_NO_FATAL_FAILURE(start_with_file_device());
   tap("m");
   size_t mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   EXPECT_TRUE(silence_after(mark, SILENT_STRETCH)) << "muted, Options still ticked";

   // Unmuted from the options menu, Back ticks.
   tap("m");
   mark = quiet_mark();
   tap("b");
   ASSERT_TRUE(wait_main_menu());
   EXPECT_TRUE(sound_after(mark)) << "unmuted, Back made no tick";

   tap("p");
   ASSERT_TRUE(wait_playing());
   tap("m");
   mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   click_moon();
   EXPECT_TRUE(silence_after(mark, SILENT_STRETCH)) << "muted, the pick still sounded";
   tap("m");
   mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   click_moon();
   EXPECT_TRUE(sound_after(mark)) << "unmuted, the pick made no blip";

   escape_and_quit();
   // Mute is not saved.
   EXPECT_EQ(read_file("dunecoil.opt").size(), 28u);
}

TEST_F(Sound, EatingAMoleculeChimes)
{
   // Left alone, this game first eats after 3 to 10 seconds of play: time
   // to find the quiet after the tick of Play first.
   unsigned seed = seed_first_scoring_between(150, 500);
   ASSERT_NE(seed, 0u);
   ASSERT_NO_FATAL_FAILURE(start_with_file_device(seed));
   tap("p");
   ASSERT_TRUE(wait_playing());
   size_t mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   ASSERT_EQ(frame_score(capture()), 0) << "ate before the quiet was found";
   ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }, 15000));
   EXPECT_TRUE(sound_after(mark)) << "no chime for the molecule";
   escape_and_quit();
}

// While paused a click picks nothing, so it makes no blip either; going
// on brings the sounds back.
TEST_F(Sound, PausedGameIsSilent)
{
   ASSERT_NO_FATAL_FAILURE(start_with_file_device());
   tap("p");
   ASSERT_TRUE(wait_playing());
   tap("p");
   size_t mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   click_moon();
   EXPECT_TRUE(silence_after(mark, SILENT_STRETCH)) << "paused, the click still sounded";
   tap("p");
   mark = quiet_mark();
   ASSERT_NE(mark, 0u);
   click_moon();
   EXPECT_TRUE(sound_after(mark)) << "going on, the pick made no blip";
   escape_and_quit();
}

// Escape after the first meal: a new top score sounds the rising figure
// over the result line; a score short of the top score leaves silence.
TEST_F(Sound, NewTopScoreSoundsTheFigureAndAFailedGameDoesNot)
{
   unsigned seed = seed_scoring_within(100);
   ASSERT_NE(seed, 0u);
   for (int32_t top : { 0, 1000000 }) {
      SCOPED_TRACE(top);
      ASSERT_NO_FATAL_FAILURE(start_with_file_device(seed, { 3, 0, top, DRIVER_WINDOWED,
                                                             640, 480, 16 }));
      tap("p");
      ASSERT_TRUE(wait_for_picture([](const Picture &p) { return frame_score(p) > 0; }));
      // The chime of that meal is over before the mark.
      size_t mark = quiet_mark();
      ASSERT_NE(mark, 0u);
      tap("Escape");
      ASSERT_TRUE(wait_main_menu());
      if (top == 0)
         EXPECT_TRUE(sound_after(mark)) << "no figure for the top score";
      else
         EXPECT_TRUE(silence_after(mark, SILENT_STRETCH)) << "a failed game sounded";
      tap("q");
      EXPECT_EQ(wait_exit(), 0);
      remove_file(OUTPUT_FILE);
   }
}

// With the device open and sounding, each way out ends the process at once.
TEST_F(Sound, CloseButtonAndFatalErrorEndPromptlyWithTheDeviceOpen)
{
   ASSERT_NO_FATAL_FAILURE(start_with_file_device());
   tap("p");
   ASSERT_TRUE(wait_playing());
   click_moon();
   close_window();
   EXPECT_EQ(wait_exit(), 0);

   // A game that cannot start for want of the eye picture.
   remove_file(OUTPUT_FILE);
   ASSERT_NO_FATAL_FAILURE(start_with_file_device());
   remove_file("eye.bmp");
   tap("p");
   EXPECT_EQ(wait_exit(), 1);
   EXPECT_EQ(messages().size(), 1u);
}

struct Device {
   const char *what;
   const char *asoundrc;   // "%s" is replaced by the scratch directory
   bool one_line_at_most;  // only the game's own line on the terminal
};

const Device BROKEN_DEVICES[] = {
   /* what                  asoundrc                                                          one line */
   { "none",                "",                                                               true  },
   { "unopenable",          "pcm.!default { type hw; card 7 }\n",                             true  },
   { "failing_writes",      "pcm.!default { type file; slave.pcm \"null\"; "
                            "file \"%s/missing/out.wav\"; format \"wav\" }\n",                false },
};

void PrintTo(const Device &device, std::ostream *out) { *out << device.what; }

class SoundWithout : public Sound, public ::testing::WithParamInterface<Device> {};

TEST_P(SoundWithout, GamePlaysAndQuitsWithoutTheLibrarysChatter)
{
   std::string asoundrc = GetParam().asoundrc;
   size_t at = asoundrc.find("%s");
   if (at != std::string::npos)
      asoundrc.replace(at, 2, dir());
   ASSERT_NO_FATAL_FAILURE(start_with_sound(asoundrc));
   tap("p");
   ASSERT_TRUE(wait_playing());
   click_moon();
   tap("m");
   tap("m");
   ASSERT_NO_FATAL_FAILURE(escape_and_quit());

   std::string output = game_output();
   EXPECT_EQ(output.find("ALSA lib"), std::string::npos) << output;
   if (GetParam().one_line_at_most) {
      size_t lines = std::count(output.begin(), output.end(), '\n');
      EXPECT_LE(lines, 1u) << output;
      // Without a device that opens, the game says so rather than taking
      // the library's silent stand-in for one.
      EXPECT_NE(output.find("no sound device"), std::string::npos) << output;
   }
}

INSTANTIATE_TEST_SUITE_P(Device, SoundWithout, ::testing::ValuesIn(BROKEN_DEVICES),
                         [](const ::testing::TestParamInfo<Device> &info) {
                            return std::to_string(info.index);
                         });

}  // namespace
