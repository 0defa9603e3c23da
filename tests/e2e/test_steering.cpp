// Steering with the keys on screen: each key turns the snake its way, and the view follows it round.
#include "game_test.h"
#include "helpers.h"
#include "seeds.h"

#include <math.h>

#include <chrono>
#include <thread>

// The planet's disc on a 640x480 frame, as in the play tests.
enum { DISC_X = 320, DISC_Y = 240, DISC_R = 150 };

// The glowing snake over the planet's grey or the black sky: green well
// above the other two channels.
static bool pixel_glow(uint32_t rgb)
{
   int r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
   return g > r + 40 && g > b + 40;
}

// Snake pixels of a body of five glowing segments are in the hundreds; a
// handful could be a stray blend.
const int SNAKE_SEEN_PIXELS = 40;

// The centre of the snake's green pixels; false when too few show.
static bool snake_centre(const Picture &p, double *x, double *y)
{
   long n = 0;
   double sx = 0.0, sy = 0.0;
   for (int py = 0; py < p.height; py++)
      for (int px = 0; px < p.width; px++)
         if (pixel_glow(p.at(px, py))) {
            n++;
            sx += px;
            sy += py;
         }
   if (n < SNAKE_SEEN_PIXELS)
      return false;
   *x = sx / n;
   *y = sy / n;
   return true;
}

static bool snake_near_middle(const Picture &p)
{
   double x, y;
   return snake_centre(p, &x, &y) && hypot(x - DISC_X, y - DISC_Y) < DISC_R;
}

class Steering : public GameTest {
protected:
   void start_playing()
   {
      // A game that scores nothing for a while left alone: its molecules
      // lie away from where the snake starts.
      unsigned seed = seed_scoring_nothing_for(500);
      ASSERT_NE(seed, 0u);
      ASSERT_NO_FATAL_FAILURE(GameTest::start_playing(WINDOWED_640X480X16, seed));
   }

   // Holds the key: the view first brings the snake round from behind the planet, then the
   // turns counterclockwise on the screen that the snake's centre sweeps in about two seconds
   // about the middle of its circle.
   void measure_turns(const char *keysym, double *turns)
   {
      x_focus(window);
      x_key_down(keysym);
      bool seen = wait_for_picture(snake_near_middle, 15000);
      // Let the view settle on the circle.
      sleep_ms(1500);
      std::vector<double> xs, ys;
      auto start = std::chrono::steady_clock::now();
      while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(2000)) {
         double x, y;
         if (snake_centre(capture(), &x, &y)) {
            xs.push_back(x);
            ys.push_back(y);
         }
         sleep_ms(60);
      }
      x_key_up(keysym);
      ASSERT_TRUE(seen);
      ASSERT_GT(xs.size(), 10u);

      double mx = 0.0, my = 0.0;
      for (size_t i = 0; i < xs.size(); i++) {
         mx += xs[i] / xs.size();
         my += ys[i] / ys.size();
      }
      double swept = 0.0;
      for (size_t i = 1; i < xs.size(); i++) {
         double a0 = atan2(ys[i - 1] - my, xs[i - 1] - mx);
         double a1 = atan2(ys[i] - my, xs[i] - mx);
         swept += remainder(a1 - a0, 2.0 * M_PI);
      }
      // Screen rows grow downwards: a counterclockwise turn on the screen is a falling angle.
      *turns = -swept / (2.0 * M_PI);
      std::cout << keysym << ": " << *turns << " turns counterclockwise in 2 s\n";
   }
};

struct TurnCase {
   const char *keysym;
   int sense;   // +1: counterclockwise on the screen
};

static void PrintTo(const TurnCase &c, std::ostream *os)
{
   *os << c.keysym;
}

class SteeringKey : public Steering, public ::testing::WithParamInterface<TurnCase> {};

// Held, a key makes the snake circle: half a turn a second. The view
// first brings the snake round from behind the planet, then the circle
// it draws on the screen runs the key's way.
TEST_P(SteeringKey, TurnsTheSnakeItsWayOnScreen)
{
   ASSERT_NO_FATAL_FAILURE(start_playing());
   double turns = 0.0;
   ASSERT_NO_FATAL_FAILURE(measure_turns(GetParam().keysym, &turns));
   EXPECT_GT(turns * GetParam().sense, 0.5);
   EXPECT_LT(turns * GetParam().sense, 2.0);
   EXPECT_TRUE(running());
}

INSTANTIATE_TEST_SUITE_P(Keys, SteeringKey,
                         ::testing::Values(TurnCase{ "Left", 1 }, TurnCase{ "a", 1 },
                                           TurnCase{ "Right", -1 }, TurnCase{ "d", -1 }),
                         [](const ::testing::TestParamInfo<TurnCase> &info) {
                            return std::string(info.param.keysym);
                         });

// A short press turns the snake a little and starts the follow; the snake
// then crawls straight on round the planet, and the view keeps it in
// sight all the way, turning with it.
TEST_F(Steering, ViewFollowsTheSnakeRoundThePlanet)
{
   ASSERT_NO_FATAL_FAILURE(start_playing());
   x_focus(window);
   x_key_down("Left");
   sleep_ms(100);
   x_key_up("Left");
   ASSERT_TRUE(wait_for_picture(snake_near_middle, 15000));
   sleep_ms(1000);

   const int FOLLOW_MS = 20000;
   Picture first = capture();
   Picture last = first;
   int looks = 0, hidden = 0;
   auto start = std::chrono::steady_clock::now();
   while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(FOLLOW_MS)) {
      last = capture();
      looks++;
      if (!snake_near_middle(last) && hidden++ < 3)
         picture_save(last, path("hidden.bmp"));
      sleep_ms(100);
   }
   std::cout << "snake seen near the middle in " << looks - hidden << " of " << looks
             << " looks over " << FOLLOW_MS / 1000 << " s\n";
   EXPECT_GT(looks, 50);
   EXPECT_EQ(hidden, 0);
   // The planet has turned under the view: its shading is another.
   EXPECT_GT(picture_changed(first, last, DISC_X, DISC_Y, DISC_R, 3), 0.3);
   EXPECT_TRUE(running());
}

// J chosen for turning left in Controls, kept in dunecoil.cfg: after a restart J turns the snake
// left. (That A then turns no more is the key table's unit test.)
TEST_F(Steering, AKeyChosenInControlsTurnsAfterARestart)
{
   ASSERT_NO_FATAL_FAILURE(start_in_main_menu(WINDOWED_640X480X16));
   tap("o");
   ASSERT_TRUE(wait_options_menu());
   tap("c");
   sleep_ms(500);
   // The first button, turning left, has the focus.
   tap("Return");
   sleep_ms(300);
   tap("j");
   sleep_ms(300);
   tap("b");
   ASSERT_TRUE(wait_options_menu());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   ASSERT_EQ(wait_exit(), 0);
   std::string cfg = read_file("dunecoil.cfg");
   EXPECT_NE(cfg.find("[controls]\nturn_left = j\n"), std::string::npos) << cfg;
   EXPECT_EQ(cfg.find("turn_right"), std::string::npos) << cfg;

   ASSERT_NO_FATAL_FAILURE(start_playing());
   double turns = 0.0;
   ASSERT_NO_FATAL_FAILURE(measure_turns("j", &turns));
   EXPECT_GT(turns, 0.5);
   EXPECT_LT(turns, 2.0);
   EXPECT_TRUE(running());
   tap("Escape");
   ASSERT_TRUE(wait_main_menu());
   tap("q");
   EXPECT_EQ(wait_exit(), 0);
   EXPECT_NE(read_file("dunecoil.cfg").find("turn_left = j\n"), std::string::npos);
}
