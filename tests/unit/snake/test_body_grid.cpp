// Tests of the body grid: its search against a pass over every segment, and whole games stepped both ways.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <allegro.h>

#include "math/vec3.h"
#include "snake/body_grid.h"
#include "snake/events.h"
#include "snake/molecule.h"
#include "snake/movement.h"
#include "snake/snake.h"
#include "support.h"

namespace {

// The step as it was before the grid, every segment tested in turn: the
// measure the grid's step must match in every bit.
namespace full_pass {

const float FOLLOW_GAP = 0.03f;
const float STEP_LENGTH = 0.005f;
const float BITE_DISTANCE = 0.02f;
const float EAT_DISTANCE = 0.04f;
const double BITE_BOUND = vec3_squared_bound(BITE_DISTANCE);
const double EAT_BOUND = vec3_squared_bound(EAT_DISTANCE);
const int FIRST_BITING_SEGMENT = 2;

void body_follow(SnakeBody *body)
{
   if (vec3_distance(&body->pos[0], &body->pos[1]) <= FOLLOW_GAP)
      return;
   for (int j = body->length - 1; j >= 1; j--)
      body->pos[j] = body->pos[j - 1];
}

void heading_flatten(Vec3 *heading, const Vec3 *head)
{
   float dot = heading->x * head->x + heading->y * head->y + heading->z * head->z;
   heading->x = heading->x - head->x * dot;
   heading->y = heading->y - head->y * dot;
   heading->z = heading->z - head->z * dot;
}

void head_advance(Vec3 *head, Vec3 *heading)
{
   float length = vec3_length(heading);
   float s = (float)((1.0f / length) * (double)STEP_LENGTH);
   heading->x = heading->x * s;
   heading->y = heading->y * s;
   heading->z = heading->z * s;
   head->x = head->x + heading->x;
   head->y = head->y + heading->y;
   head->z = head->z + heading->z;

   float f = 1.0f / vec3_length(head);
   head->x = head->x * f * PLANET_RADIUS_SURFACE;
   head->y = head->y * f * PLANET_RADIUS_SURFACE;
   head->z = head->z * f * PLANET_RADIUS_SURFACE;
}

void snake_eat(Snake *snake, SnakeBody *body, Molecule *molecule, WorldEvents *events)
{
   if (events)
      world_events_add_meal(events, molecule->kind, &molecule->pos);
   int old = body->length;
   int k = molecule->kind;
   body->length = old + k;
   snake->score += k * k + 1;
   if (body->length > SNAKE_MAX_LENGTH)
      body->length = SNAKE_MAX_LENGTH;
   for (int n = old; n < body->length; n++)
      body->pos[n] = body->pos[old - 1];
   molecule_spawn(molecule);
}

bool body_collide(Snake *snake, SnakeBody *body, WorldEvents *events)
{
   const Vec3 *head = &body->pos[0];
   for (int j = 1; j < body->length; j++) {
      const Vec3 *segment = &body->pos[j];
      if (j >= FIRST_BITING_SEGMENT && vec3_closer_than(segment, head, BITE_BOUND))
         return true;
      for (int i = 0; i < MOLECULE_COUNT; i++) {
         Molecule *molecule = &snake->molecules[i];
         if (vec3_closer_than(segment, &molecule->pos, EAT_BOUND))
            snake_eat(snake, body, molecule, events);
      }
   }
   return false;
}

int snake_step(Snake *snake, const Vec3 *target, bool retarget, WorldEvents *events)
{
   SnakeBody &body = snake->body[0];
   body_follow(&body);
   Vec3 *head = &body.pos[0];
   if (retarget) {
      snake->heading.x = target->x - head->x;
      snake->heading.y = target->y - head->y;
      snake->heading.z = target->z - head->z;
   }
   heading_flatten(&snake->heading, head);
   head_advance(head, &snake->heading);
   if (body_collide(snake, &body, events))
      return snake->score;
   return -1;
}

}  // namespace full_pass

const float R = PLANET_RADIUS_SURFACE;
const float CELL = 1.0f / BODY_GRID_CELLS_PER_UNIT;
const float REACHES[] = { full_pass::BITE_DISTANCE, full_pass::EAT_DISTANCE };

Vec3 add(const Vec3 &a, const Vec3 &b) { return Vec3{ a.x + b.x, a.y + b.y, a.z + b.z }; }
Vec3 scale(const Vec3 &a, float s) { return Vec3{ a.x * s, a.y * s, a.z * s }; }

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
   return Vec3{ a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

Vec3 unit(const Vec3 &v) { return scale(v, 1.0f / vec3_length(&v)); }

// A direction drawn evenly over the sphere.
Vec3 random_direction(std::mt19937 *rng)
{
   std::normal_distribution<float> n(0.0f, 1.0f);
   for (;;) {
      Vec3 v = { n(*rng), n(*rng), n(*rng) };
      if (vec3_length(&v) > 1e-3f)
         return unit(v);
   }
}

float uniform(std::mt19937 *rng, float lo, float hi)
{
   return std::uniform_real_distribution<float>(lo, hi)(*rng);
}

// Places on and off the shell where cells meet or the cube ends: the
// poles, the planes between cells through the axes, a corner of cells on
// the shell, points outside the cube and points that are not numbers.
const Vec3 AWKWARD_PLACES[] = {
   { 0, 0, R }, { 0, 0, -R }, { R, 0, 0 }, { 0, -R, 0 },
   { 0, 0, 0 },
   { 11 * CELL, 4 * CELL, 1.025f * 0.2f },
   { 6 * CELL, 6 * CELL, 6 * CELL },
   { -R, -0.0001f, 0.0001f },
   { 100, 100, 100 }, { 2.5f, 0, 0 }, { -1.1f, -1.1f, 0 },
};

// The lowest segment from `from` within reach of p, by the full pass.
int full_first(const SnakeBody *body, const Vec3 *p, float reach, int from)
{
   const double bound = vec3_squared_bound(reach);
   for (int j = from; j < body->length; j++)
      if (vec3_closer_than(&body->pos[j], p, bound))
         return j;
   return BODY_GRID_NONE;
}

// A body of length segments scattered about centre, a few of them put on
// cell boundaries, outside the cube or out of the numbers.
void scatter_body(SnakeBody *body, int length, const Vec3 &centre, float spread,
                  std::mt19937 *rng)
{
   body->length = length;
   for (int j = 0; j < length; j++) {
      Vec3 off = { uniform(rng, -spread, spread), uniform(rng, -spread, spread),
                   uniform(rng, -spread, spread) };
      body->pos[j] = add(centre, off);
      switch ((*rng)() % 16) {
      case 0: body->pos[j].x = roundf(body->pos[j].x / CELL) * CELL; break;
      case 1: body->pos[j].y = nextafterf(roundf(body->pos[j].y / CELL) * CELL, -9.0f); break;
      case 2: body->pos[j] = AWKWARD_PLACES[(*rng)() % (sizeof AWKWARD_PLACES / sizeof *AWKWARD_PLACES)]; break;
      case 3: body->pos[j].z = NAN; break;
      case 4: body->pos[j].x = INFINITY; break;
      default: break;
      }
   }
   body_grid_file(body);
}

// Every segment is filed once, in a run of segments on one point listed
// in the cell it can be found in, and nothing else is filed.
void expect_filed(const SnakeBody *body)
{
   const BodyGrid *grid = &body->grid;
   ASSERT_EQ(grid->filed, 1);
   std::vector<int> seen(BODY_GRID_SLOTS, 0);
   int count = 0;
   for (int cell = 0; cell < BODY_GRID_CELLS; cell++)
      for (int run = grid->first[cell]; run >= 0; run = grid->links[run].next) {
         const BodyGridLink &link = grid->links[run];
         ASSERT_EQ(link.cell, cell);
         ASSERT_GE(link.count, 1);
         ASSERT_LE(count += link.count, BODY_GRID_SLOTS) << "a cell's list runs in a loop";
         const int j0 = (run - grid->newest + BODY_GRID_SLOTS) % BODY_GRID_SLOTS + 1;
         for (int n = 0; n < link.count; n++) {
            const int slot = (run + n) % BODY_GRID_SLOTS;
            ASSERT_EQ(grid->links[slot].run, run);
            ASSERT_LT(j0 + n, body->length);
            ASSERT_EQ(memcmp(&body->pos[j0 + n], &body->pos[j0], sizeof(Vec3)), 0);
            seen[slot]++;
         }
      }
   ASSERT_EQ(count, body->length - 1);
   const BodyGridReach touch = body_grid_reach(1e-6f);
   for (int j = 1; j < body->length; j++) {
      const int slot = (grid->newest + j - 1) % BODY_GRID_SLOTS;
      ASSERT_EQ(seen[slot], 1) << "segment " << j;
      const Vec3 &p = body->pos[j];
      if (isfinite(p.x) && isfinite(p.y) && isfinite(p.z)) {
         ASSERT_EQ(body_grid_first(body, &p, &touch, j), j) << "segment " << j;
      }
   }
}

// Where the grid search and the full pass would be told apart: points
// just inside and outside the reach of a segment, in every direction, and
// points scattered about.
TEST(BodyGrid, FindsTheFirstSegmentTheFullPassFinds)
{
   std::mt19937 rng(7);
   std::unique_ptr<SnakeBody> body(new SnakeBody());
   int found = 0, tried = 0;
   for (const Vec3 &centre : AWKWARD_PLACES)
      for (int length : { 1, 2, 3, 40, 400, (int)SNAKE_MAX_LENGTH }) {
         scatter_body(body.get(), length, centre, length > 100 ? 0.3f : 0.08f, &rng);
         expect_filed(body.get());
         for (int q = 0; q < 300; q++) {
            const float reach = REACHES[q % 2];
            const BodyGridReach grid_reach = body_grid_reach(reach);
            Vec3 p;
            if (q % 3 == 0 || length < 2)
               p = add(centre, Vec3{ uniform(&rng, -0.1f, 0.1f), uniform(&rng, -0.1f, 0.1f),
                                     uniform(&rng, -0.1f, 0.1f) });
            else {
               const Vec3 &s = body->pos[1 + rng() % (length - 1)];
               float d = reach * uniform(&rng, 0.999f, 1.001f);
               p = add(s, scale(random_direction(&rng), d));
            }
            const int from = q % 5 == 0 ? 1 + (int)(rng() % (unsigned)(length + 1)) : 1 + q % 2;
            const int expected = full_first(body.get(), &p, reach, from);
            ASSERT_EQ(body_grid_first(body.get(), &p, &grid_reach, from), expected)
               << "length " << length << " query " << q << " at " << p.x << " " << p.y << " "
               << p.z;
            found += expected != BODY_GRID_NONE;
            tried++;
         }
      }
   // Most queries near a segment find one, and some find none.
   EXPECT_GT(found, tried / 4);
   EXPECT_LT(found, tried);
}

// Straddling the planes between cells along each axis, a segment just
// within reach on the other side of the plane is found.
TEST(BodyGrid, FindsASegmentAcrossTheBoundaryOfItsCell)
{
   std::unique_ptr<SnakeBody> body(new SnakeBody());
   for (int axis = 0; axis < 3; axis++)
      for (float plane : { -12 * CELL, -CELL, 0.0f, CELL, 5 * CELL, 12 * CELL })
         for (float reach : REACHES)
            for (float side : { -1.0f, 1.0f }) {
               // The head a hair on one side of the plane, the segment
               // on the other at the widest distance that still counts.
               const float d = reach * 0.99999f;
               float head_c = plane + side * 1e-6f;
               float seg_c = plane - side * (d - 1e-6f);
               float head_p[3] = { 0.3f, -0.2f, 0.1f }, seg_p[3] = { 0.3f, -0.2f, 0.1f };
               head_p[axis] = head_c;
               seg_p[axis] = seg_c;
               body->length = 3;
               body->pos[0] = Vec3{ head_p[0], head_p[1], head_p[2] };
               body->pos[1] = Vec3{ 9, 9, 9 };
               body->pos[2] = Vec3{ seg_p[0], seg_p[1], seg_p[2] };
               body_grid_file(body.get());
               const BodyGridReach grid_reach = body_grid_reach(reach);
               const int expected = full_first(body.get(), &body->pos[0], reach, 1);
               ASSERT_EQ(expected, 2) << "the case must lie within reach";
               EXPECT_EQ(body_grid_first(body.get(), &body->pos[0], &grid_reach, 1), 2)
                  << "axis " << axis << " plane " << plane << " reach " << reach;
            }
}

// A course for the head: a spiral that winds outward about a centre on
// the shell, its arms three bites apart, sampled a step's length apart
// from a turn and a half out. A body laid along it, seven samples to a
// segment, lies as a snake that went that way would have left it.
struct Course {
   std::vector<Vec3> path;
   size_t nearest = 0;   // the sample the head was last nearest to
};

const double COURSE_ARM_GAP = 0.06;
const double COURSE_SAMPLE = 0.005;
const double COURSE_FIRST_TURNS = 1.5;
const int COURSE_SEGMENT_SAMPLES = 7;
const int COURSE_LOOK_AHEAD = 8;

void course_make(Course *course, const Vec3 &centre, double length)
{
   const double n = sqrt((double)centre.x * centre.x + (double)centre.y * centre.y +
                         (double)centre.z * centre.z);
   const double c[3] = { centre.x / n, centre.y / n, centre.z / n };
   double u[3] = { 1, 0, 0 };
   if (fabs(c[0]) > 0.9) {
      u[0] = 0;
      u[1] = 1;
   }
   const double along = u[0] * c[0] + u[1] * c[1] + u[2] * c[2];
   for (int i = 0; i < 3; i++)
      u[i] -= c[i] * along;
   const double un = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
   for (double &x : u)
      x /= un;
   const double v[3] = { c[1] * u[2] - c[2] * u[1], c[2] * u[0] - c[0] * u[2],
                         c[0] * u[1] - c[1] * u[0] };
   const double r = R, k = COURSE_ARM_GAP / (2 * M_PI * r);
   double phi = COURSE_FIRST_TURNS * 2 * M_PI;
   course->path.clear();
   course->nearest = 0;
   while ((double)course->path.size() * COURSE_SAMPLE < length) {
      const double th = k * phi, ct = cos(th), st = sin(th), cp = cos(phi), sp = sin(phi);
      float p[3];
      for (int i = 0; i < 3; i++)
         p[i] = (float)(r * (ct * c[i] + st * (cp * u[i] + sp * v[i])));
      course->path.push_back(Vec3{ p[0], p[1], p[2] });
      phi += COURSE_SAMPLE / (r * sqrt(k * k + st * st));
   }
}

// A few samples past the one nearest to the head.
Vec3 course_target(Course *course, const Vec3 &head)
{
   const std::vector<Vec3> &path = course->path;
   while (course->nearest + 1 < path.size() &&
          vec3_distance(&path[course->nearest + 1], &head) <
             vec3_distance(&path[course->nearest], &head))
      course->nearest++;
   return path[std::min(course->nearest + COURSE_LOOK_AHEAD, path.size() - 1)];
}

// One game played on two snakes alike, one stepped by snake_step and one
// by the full pass. Everything the test puts down it puts on both.
class TwoSnakes {
public:
   std::unique_ptr<Snake> grid{ new Snake() }, full{ new Snake() };
   WorldEvents grid_events, full_events;

   // The body laid along the course, head outermost, the molecules
   // anywhere on the shell.
   TwoSnakes(Course *course, int length, std::mt19937 *rng)
   {
      for (Snake *s : { grid.get(), full.get() }) {
         SnakeBody &body = s->body[0];
         body.length = length;
         for (int j = 0; j < length; j++)
            body.pos[j] = course->path[(size_t)(length - 1 - j) * COURSE_SEGMENT_SAMPLES];
         s->heading = Vec3{ body.pos[0].x - body.pos[1].x, body.pos[0].y - body.pos[1].y,
                            body.pos[0].z - body.pos[1].z };
         for (Molecule &m : s->molecules)
            m.label = create_bitmap(8, 12);
      }
      course->nearest = (size_t)(length - 1) * COURSE_SEGMENT_SAMPLES;
      // Laid by hand: the played snake's grid is filed by its first step.
      for (int i = 0; i < MOLECULE_COUNT; i++)
         put_molecule(i, (int)((*rng)() % 16), scale(random_direction(rng), R));
      world_events_clear(&grid_events);
      world_events_clear(&full_events);
   }

   ~TwoSnakes()
   {
      for (Snake *s : { grid.get(), full.get() })
         for (Molecule &m : s->molecules)
            destroy_bitmap(m.label);
   }

   void put_molecule(int i, int kind, const Vec3 &p)
   {
      for (Snake *s : { grid.get(), full.get() }) {
         s->molecules[i].kind = kind;
         s->molecules[i].pos = p;
      }
   }

   const SnakeBody &body() const { return grid->body[0]; }
};

void expect_same(const TwoSnakes &two, int step)
{
   const Snake &a = *two.grid, &b = *two.full;
   ASSERT_EQ(a.score, b.score) << "step " << step;
   ASSERT_EQ(a.body[0].length, b.body[0].length) << "step " << step;
   ASSERT_EQ(memcmp(a.body[0].pos, b.body[0].pos, sizeof a.body[0].pos), 0) << "step " << step;
   ASSERT_EQ(memcmp(&a.heading, &b.heading, sizeof a.heading), 0) << "step " << step;
   for (int i = 0; i < MOLECULE_COUNT; i++) {
      ASSERT_EQ(a.molecules[i].kind, b.molecules[i].kind) << "step " << step;
      ASSERT_EQ(memcmp(&a.molecules[i].pos, &b.molecules[i].pos, sizeof(Vec3)), 0)
         << "step " << step;
   }
   ASSERT_EQ(two.grid_events.meal_count, two.full_events.meal_count) << "step " << step;
   ASSERT_EQ(memcmp(two.grid_events.meals, two.full_events.meals,
                    sizeof(Meal) * two.grid_events.meal_count), 0) << "step " << step;
}

// How the games of a plan go: where the course winds, how long the body
// is laid, how often a molecule is put on it, and from which step on the
// head is turned into its own body.
enum Steering { WANDER, COIL };

struct Plan {
   const char *name;
   Steering steering;
   int centre;         // index into AWKWARD_PLACES, or -1 for a random place
   int laid;           // segments laid along the course at the start
   float feed;         // chance in each step that a molecule is put on the body
   int steps;
   int bite_from;      // step from which the head is turned into its body
   int games;
   int min_bites, min_long_bites, min_pole_bites, min_longest;
};

// What the games of a plan did, to show that they reached what they were
// made for.
struct GameLog {
   int bites = 0;
   int long_bites = 0;       // bites of a snake of 1000 segments or more
   int near_pole_bites = 0;  // within 0.3 of a pole
   int meals = 0;
   int longest = 0;
};

// Puts a molecule on or about one of the segments or the head: often
// just within or just past the eating distance, sometimes right on it.
void feed_body(TwoSnakes *two, std::mt19937 *rng)
{
   const SnakeBody &body = two->body();
   const int i = (int)((*rng)() % MOLECULE_COUNT);
   const int j = (int)((*rng)() % (unsigned)body.length);
   const Vec3 &s = body.pos[j];
   Vec3 p;
   switch ((*rng)() % 3) {
   case 0: p = s; break;
   case 1:
      p = add(s, scale(random_direction(rng),
                       full_pass::EAT_DISTANCE * uniform(rng, 0.999f, 1.001f)));
      break;
   default: p = add(s, scale(random_direction(rng), uniform(rng, 0.0f, 0.06f))); break;
   }
   two->put_molecule(i, (int)((*rng)() % 16), p);
}

// The bite phase's way into the body: for one of its segments, or round
// in a circle of some size to either side.
struct Attack {
   int segment;    // aim at this segment's place; -1 to circle
   float turn;     // radians a step, signed
};

Attack choose_attack(const SnakeBody &body, std::mt19937 *rng)
{
   if ((*rng)() % 2 && body.length > 40)
      return Attack{ 30 + (int)((*rng)() % (unsigned)(body.length - 30)), 0.0f };
   const float turn = uniform(rng, 0.02f, 0.15f);
   return Attack{ -1, (*rng)() % 2 ? turn : -turn };
}

// Where the head goes at this step; false to go on as it goes.
bool choose_target(const TwoSnakes &two, const Plan &plan, int step, Course *course,
                   Attack *attack, std::mt19937 *rng, Vec3 *target)
{
   const SnakeBody &body = two.body();
   const Vec3 &head = body.pos[0];
   if (step >= plan.bite_from) {
      if (step == plan.bite_from)
         *attack = choose_attack(body, rng);
      if (attack->segment >= 0) {
         *target = body.pos[std::min(attack->segment, body.length - 1)];
         return true;
      }
      Vec3 ahead = unit(two.grid->heading), left = unit(cross(head, ahead));
      *target = add(head, add(scale(ahead, cosf(attack->turn)), scale(left, sinf(attack->turn))));
      return true;
   }
   if (plan.steering == COIL) {
      *target = course_target(course, head);
      return true;
   }
   const float r = uniform(rng, 0.0f, 1.0f);
   if (r < 0.01f && body.length > 40) {
      *target = body.pos[20 + (int)((*rng)() % (unsigned)(body.length - 20))];
      return true;
   }
   if (r < 0.03f) {
      *target = scale(random_direction(rng), R);
      return true;
   }
   return false;
}

bool near_pole(const Vec3 &p)
{
   return fabsf(p.x) < 0.3f && fabsf(p.y) < 0.3f;
}

void play_game(const Plan &plan, unsigned seed, GameLog *log)
{
   std::mt19937 rng(seed);
   const Vec3 centre = plan.centre >= 0 ? AWKWARD_PLACES[plan.centre] : random_direction(&rng);
   Course course;
   course_make(&course, centre, (plan.laid + 1) * COURSE_SEGMENT_SAMPLES * COURSE_SAMPLE +
                                   plan.steps * COURSE_SAMPLE * 1.5);
   TwoSnakes two(&course, plan.laid, &rng);
   Attack attack = { -1, 0.0f };
   for (int step = 0; step < plan.steps; step++) {
      if (step > 0 && (step % 97 == 0 || step < 3)) {
         ASSERT_NO_FATAL_FAILURE(expect_filed(&two.grid->body[0])) << "step " << step;
      }
      if (uniform(&rng, 0.0f, 1.0f) < plan.feed)
         feed_body(&two, &rng);
      Vec3 target = { 0, 0, 0 };
      const bool retarget = choose_target(two, plan, step, &course, &attack, &rng, &target);
      const unsigned draw = rng();

      srand(draw);
      const int grid_result = snake_step(two.grid.get(), &target, retarget, &two.grid_events);
      const int grid_next = rand();
      srand(draw);
      const int full_result = full_pass::snake_step(two.full.get(), &target, retarget,
                                                    &two.full_events);
      const int full_next = rand();

      ASSERT_EQ(grid_result, full_result) << "step " << step;
      ASSERT_EQ(grid_next, full_next) << "the generator was drawn apart at step " << step;
      ASSERT_NO_FATAL_FAILURE(expect_same(two, step));
      log->meals += two.grid_events.meal_count;
      log->longest = std::max(log->longest, two.body().length);
      world_events_clear(&two.grid_events);
      world_events_clear(&two.full_events);
      if (grid_result != -1) {
         log->bites++;
         log->long_bites += two.body().length >= 1000;
         log->near_pole_bites += near_pole(two.body().pos[0]);
         return;
      }
   }
   ASSERT_NO_FATAL_FAILURE(expect_filed(&two.grid->body[0]));
}

const Plan PLANS[] = {
   // name            steering centre laid  feed   steps bite_from games bites long pole longest
   { "ShortWander",   WANDER,  -1,     5,   0.02f, 1500, 1500,     12,    8,   0,   0,   40 },
   { "GrowAtPole",    COIL,     0,     5,   0.70f, 1200,  900,      6,    5,   5,   5, 2999 },
   { "GrowAtSouth",   COIL,     1,     5,   0.70f, 1200,  900,      6,    5,   5,   5, 2999 },
   { "GrowOnSeam",    COIL,     2,     5,   0.70f, 1200,  900,      6,    5,   5,   0, 2999 },
   { "GrowAnywhere",  COIL,    -1,     5,   0.20f, 1200,  500,      8,    6,   0,   0,  700 },
   { "CoiledShort",   COIL,    -1,   100,   0.05f,  800,  200,     10,    8,   0,   0,  150 },
   { "CoiledLong",    COIL,    -1,  1000,   0.05f,  700,  200,      6,    5,   5,   0, 1000 },
   { "CoiledFull",    COIL,    -1,  2999,   0.05f,  600,  150,      6,    5,   5,   0, 2999 },
   { "CoiledAtPole",  COIL,     0,  2999,   0.05f,  600,  150,      4,    3,   3,   0, 2999 },
};

class SnakeStepByGrid : public ::testing::TestWithParam<Plan> {
protected:
   void SetUp() override { test_set_depth(16); }
};

// Every step of every game gives the same bite or none, the same score,
// body, heading, molecules and meals, and draws the generator alike.
TEST_P(SnakeStepByGrid, PlaysEveryGameAsTheFullPassDid)
{
   const Plan &plan = GetParam();
   std::mt19937 seeds(1234);
   GameLog log;
   for (int g = 0; g < plan.games; g++) {
      const unsigned seed = seeds();
      SCOPED_TRACE(testing::Message() << "game " << g << " seed " << seed);
      ASSERT_NO_FATAL_FAILURE(play_game(plan, seed, &log));
   }
   printf("%s: %d bites (%d of long snakes, %d near a pole), %d meals, longest %d\n", plan.name,
          log.bites, log.long_bites, log.near_pole_bites, log.meals, log.longest);
   EXPECT_GE(log.bites, plan.min_bites);
   EXPECT_GE(log.long_bites, plan.min_long_bites);
   EXPECT_GE(log.near_pole_bites, plan.min_pole_bites);
   EXPECT_GE(log.longest, plan.min_longest);
}

INSTANTIATE_TEST_SUITE_P(Plans, SnakeStepByGrid, ::testing::ValuesIn(PLANS),
                         [](const ::testing::TestParamInfo<Plan> &info) {
                            return std::string(info.param.name);
                         });

}  // namespace
