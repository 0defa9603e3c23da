// Tests of the replay check: the in-memory entry, the figures it proves, the bounds it keeps, and its one line.
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/settings.h"
#include "history/pace.h"
#include "history/recording.h"
#include "replay/replay.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "history/table_format.h"
#include "snake/snake.h"
#include "world/pick.h"
#include "world/world.h"

#include "support.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Real games, as an earlier build saved them (see test_old_table.cpp).
std::vector<Recording> saved_games()
{
   std::string bytes;
   FILE *f = fopen(DUNECOIL_TEST_DATA_DIR "/table_v1.scores", "rb");
   char buffer[4096];
   size_t n;
   while (f && (n = fread(buffer, 1, sizeof buffer, f)) > 0)
      bytes.append(buffer, n);
   if (f)
      fclose(f);
   Table table;
   EXPECT_TRUE(table_format_decode((const unsigned char *)bytes.data(), bytes.size(), &table));
   return table.entries;
}

// The lod-4 game of 1469 points, at Quick pace, named.
Recording quick_game()
{
   std::vector<Recording> games = saved_games();
   EXPECT_GT(games.size(), 3u);
   Recording game = games.size() > 3 ? games[3] : Recording();
   game.pace = PACE_QUICK;
   recording_set_name(&game, "Ann O'Neil");
   return game;
}

Bytes encoded(const Recording &game)
{
   Bytes bytes;
   replay_file_encode(&game, "0.9.1", &bytes);
   return bytes;
}

class ReplayCheckTest : public ::testing::Test {
protected:
   void SetUp() override
   {
      replay_check_init();
      settings.snake_style = 0;
   }
   // No picture in the working directory: the check needs none.
   ScratchDir scratch_{ false };
};

// The entry point proves the figures of a game as recorded, and says what
// differed or why it refused.
TEST_F(ReplayCheckTest, TheEntryPointProvesTheFiguresItGives)
{
   Recording game = quick_game();
   Bytes bytes = encoded(game);
   ReplayCheck check;
   ASSERT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_AS_RECORDED)
      << check.reason;
   EXPECT_EQ(check.status, REPLAY_CHECK_AS_RECORDED);
   EXPECT_STREQ(check.reason, "");
   EXPECT_STREQ(check.name, "Ann O'Neil");
   EXPECT_STREQ(check.made_by, "0.9.1");
   EXPECT_EQ(check.pace, PACE_QUICK);
   EXPECT_EQ(check.lod, 4);
   EXPECT_EQ(check.look, game.snake_style);
   EXPECT_EQ(check.view, game.view);
   EXPECT_EQ(check.score, 1469);
   EXPECT_EQ(check.length, 140);
   EXPECT_EQ(check.steps, game.steps);
   EXPECT_EQ(check.seconds, game.steps / 65u);
   EXPECT_EQ(check.end, game.end);

   Recording other = game;
   other.seed++;
   bytes = encoded(other);
   EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_DIFFERS);
   EXPECT_EQ(check.status, REPLAY_CHECK_DIFFERS);
   EXPECT_NE(strstr(check.reason, "made by version 0.9.1"), nullptr) << check.reason;

   bytes = encoded(game);
   bytes.back() ^= 1;
   EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_REFUSED);
   EXPECT_STREQ(check.reason, "it is damaged (its checksum does not match)");
   EXPECT_STREQ(check.name, "");
   EXPECT_EQ(check.score, 0);
   EXPECT_EQ(replay_check_bytes(nullptr, 0, &check), REPLAY_CHECK_REFUSED);
}


// A check's figures are the file's when it refuses nothing: the altered
// field is refused before the game runs, or the replay tells it apart, or
// (for what the logic never reads) it is not printed.
TEST_F(ReplayCheckTest, AlteredFieldsAreRefusedOrToldApart)
{
   struct Alteration {
      const char *what;
      void (*apply)(Recording *);
      int status;
   };
   auto every_speed = [](Recording *r, float speed) {
      for (RecordedPick &pick : r->picks)
         pick.result.turn_speed = speed;
   };
   static void (*speeds)(Recording *, float);
   speeds = every_speed;
   const Alteration ALTERATIONS[] = {
      { "untouched",       [](Recording *) {}, REPLAY_CHECK_AS_RECORDED },
      { "length 1",        [](Recording *r) { r->length = 1; }, REPLAY_CHECK_REFUSED },
      { "length 9999",     [](Recording *r) { r->length = 9999; }, REPLAY_CHECK_REFUSED },
      { "length 2^31 - 1", [](Recording *r) { r->length = 2147483647; }, REPLAY_CHECK_REFUSED },
      { "length one less", [](Recording *r) { r->length--; }, REPLAY_CHECK_DIFFERS },
      { "length one more", [](Recording *r) { r->length++; }, REPLAY_CHECK_DIFFERS },
      { "a step more",     [](Recording *r) { r->steps++; }, REPLAY_CHECK_DIFFERS },
      { "the end",         [](Recording *r) { r->end = RECORDING_END_QUIT; }, REPLAY_CHECK_DIFFERS },
      { "2^32 - 1 steps",  [](Recording *r) { r->steps = 4294967295u; }, REPLAY_CHECK_REFUSED },
      { "a step past the cap", [](Recording *r) { r->steps = RECORDING_MAX_STEPS + 1; },
        REPLAY_CHECK_REFUSED },
      { "speeds denormal", [](Recording *r) { speeds(r, 1e-40f); }, REPLAY_CHECK_REFUSED },
      { "speeds 3",        [](Recording *r) { speeds(r, 3.0f); }, REPLAY_CHECK_REFUSED },
      { "speeds 0.7",      [](Recording *r) { speeds(r, 0.7f); }, REPLAY_CHECK_REFUSED },
      { "speeds 0",        [](Recording *r) { speeds(r, 0.0f); }, REPLAY_CHECK_REFUSED },
      { "a speed too slow", [](Recording *r) { r->picks[2].result.turn_speed = 1e-4f; },
        REPLAY_CHECK_REFUSED },
      // A click two pixels from the middle turns at 1, one at the very
      // middle at +inf: speeds the game makes, which change nothing the
      // check prints.
      { "speeds 1",        [](Recording *r) { speeds(r, 1.0f); }, REPLAY_CHECK_AS_RECORDED },
      { "speeds +inf",     [](Recording *r) { speeds(r, INFINITY); }, REPLAY_CHECK_AS_RECORDED },
      // The look, the view and the pace never reach the logic: the check
      // cannot prove them and so does not print them.
      { "look flipped",    [](Recording *r) { r->snake_style ^= 1; }, REPLAY_CHECK_AS_RECORDED },
      { "view flipped",    [](Recording *r) { r->view ^= 1; }, REPLAY_CHECK_AS_RECORDED },
      { "pace",            [](Recording *r) { r->pace = PACE_CALM; }, REPLAY_CHECK_AS_RECORDED },
   };
   const Recording game = quick_game();
   ASSERT_GT(game.picks.size(), 3u);
   ASSERT_EQ(game.end, RECORDING_END_BITE);
   std::string first_line;
   for (const Alteration &a : ALTERATIONS) {
      SCOPED_TRACE(a.what);
      Recording altered = game;
      a.apply(&altered);
      Bytes bytes = encoded(altered);
      ReplayCheck check;
      EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), a.status) << check.reason;
      scratch_.write_file("altered.dcreplay", bytes.data(), bytes.size());
      char *text = nullptr;
      size_t size = 0;
      FILE *out = open_memstream(&text, &size);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(replay_check_file("altered.dcreplay", out), a.status);
      fclose(out);
      std::string line(text, size);
      free(text);
      EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
      if (a.status != REPLAY_CHECK_AS_RECORDED)
         continue;
      // As recorded: the proved figures, and the same line whatever the
      // unproved fields say.
      EXPECT_EQ(check.length, game.length);
      EXPECT_EQ(check.steps, game.steps);
      if (first_line.empty())
         first_line = line;
      EXPECT_EQ(line, first_line);
      for (const char *word : { "pace", "Quick", "Calm", "look", "view", "time" })
         EXPECT_EQ(line.find(word), std::string::npos) << word << " in " << line;
   }
}

// Every speed a click makes passes; the bits next to them do not.
TEST_F(ReplayCheckTest, OnlySpeedsAClickGivesPass)
{
   for (int32_t squared : { 0, 1, 2, 4, 5, 1000, 76800, 1000003, (int)PICK_MAX_SQUARED_DISTANCE }) {
      SCOPED_TRACE(squared);
      Recording game = quick_game();
      float speed = world_pick_turn_speed(squared);
      game.picks[0].result.turn_speed = speed;
      Bytes bytes = encoded(game);
      ReplayCheck check;
      EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_AS_RECORDED)
         << check.reason;
      // Far out, a score of distances share each speed: only the one
      // below the slowest is sure to be no click's.
      std::vector<float> besides;
      if (squared == PICK_MAX_SQUARED_DISTANCE)
         besides = { nextafterf(speed, 0.0f) };
      else if (squared > 0 && squared < PICK_MAX_SQUARED_DISTANCE / 64)
         besides = { nextafterf(speed, 0.0f), nextafterf(speed, 3.0f) };
      for (float beside : besides) {
         if (squared < PICK_MAX_SQUARED_DISTANCE &&
             (beside == world_pick_turn_speed(squared - 1) ||
              beside == world_pick_turn_speed(squared + 1)))
            continue;
         game.picks[0].result.turn_speed = beside;
         bytes = encoded(game);
         EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_REFUSED)
            << beside;
      }
   }
}

// The file that claims the most steps a file can hold is refused at once.
TEST_F(ReplayCheckTest, AGameLongerThanTheCapIsRefusedBeforeItRuns)
{
   Recording game;
   recording_begin(&game, 7, 2, 0);
   recording_finish(&game, 1, 5, RECORDING_END_QUIT, 1);
   game.steps = 4294967295u;
   Bytes bytes;
   replay_file_encode(&game, "1.0.0-rc", &bytes);
   EXPECT_EQ(bytes.size(), 59u);
   struct timespec start, end;
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
   ReplayCheck check;
   EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_REFUSED);
   clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
   double seconds = (double)(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
   EXPECT_LT(seconds, 0.05);
   EXPECT_NE(strstr(check.reason, "4294967295 steps"), nullptr) << check.reason;
   // A game of exactly the cap is run, not refused: the recorder keeps it.
   game.steps = RECORDING_MAX_STEPS;
   Recording recorded;
   recording_begin(&recorded, 7, 2, 0);
   for (uint32_t i = 0; i < RECORDING_MAX_STEPS; i++)
      recording_note_step(&recorded, 0);
   EXPECT_FALSE(recorded.overflowed);
   recording_note_step(&recorded, 0);
   EXPECT_TRUE(recorded.overflowed);
}

// What the check prints of a name or a path cannot act on the terminal
// or forge a line.
TEST_F(ReplayCheckTest, NamesAndPathsArePrintedQuoted)
{
   Recording game = quick_game();
   Bytes bytes = encoded(game);
   bytes.back() ^= 1;
   struct Case { const char *path; const char *line; };
   const Case CASES[] = {
      { "x\nFAKE: as recorded\x1b[2J.dcreplay",
        "\"x\\x0aFAKE: as recorded\\x1b[2J.dcreplay\": it is damaged" },
      { "say \"hi\" \\ there\r.dcreplay", "\"say \\\"hi\\\" \\\\ there\\x0d.dcreplay\": it is" },
      { "J\xc3\xb6rg \xc2\x85\xe2\x80\xae\xff.dcreplay",
        "\"J\xc3\xb6rg \\xc2\\x85\\xe2\\x80\\xae\\xff.dcreplay\": it is" },
      { "\x7f\xc3.dcreplay", "\"\\x7f\\xc3.dcreplay\": it is" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.line);
      scratch_.write_file(c.path, bytes.data(), bytes.size());
      char *text = nullptr;
      size_t size = 0;
      FILE *out = open_memstream(&text, &size);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(replay_check_file(c.path, out), REPLAY_CHECK_REFUSED);
      fclose(out);
      std::string line(text, size);
      free(text);
      EXPECT_EQ(line.compare(0, strlen(c.line), c.line), 0) << line;
      EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
      for (unsigned char ch : line)
         EXPECT_TRUE(ch == '\n' || (ch >= ' ' && ch != 0x7f)) << line;
   }
}

// What is no regular file, or has no size the system knows, gets its own
// reason.
TEST_F(ReplayCheckTest, FilesThatAreNoReplaysGetTheirOwnReasons)
{
   std::vector<unsigned char> big((size_t)REPLAY_FILE_MAX_BYTES + 1, 'x');
   scratch_.write_file("big.dcreplay", big.data(), big.size());
   ASSERT_EQ(mkdir("dir.dcreplay", 0700), 0);
   struct Case { const char *path; const char *line; };
   const Case CASES[] = {
      { "/proc/self/maps", "\"/proc/self/maps\": its size cannot be known" },
      { "dir.dcreplay", "\"dir.dcreplay\": it is not a regular file\n" },
      { "/dev/null", "\"/dev/null\": it is not a regular file\n" },
      { "big.dcreplay", "\"big.dcreplay\": it is larger than any replay file\n" },
      { "missing.dcreplay", "\"missing.dcreplay\": it cannot be read: No such file" },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.path);
      char *text = nullptr;
      size_t size = 0;
      FILE *out = open_memstream(&text, &size);
      ASSERT_NE(out, nullptr);
      EXPECT_EQ(replay_check_file(c.path, out), REPLAY_CHECK_REFUSED);
      fclose(out);
      std::string line(text, size);
      free(text);
      EXPECT_EQ(line.compare(0, strlen(c.line), c.line), 0) << line;
   }
}


// The player's choices come from this generator, never from rand(),
// whose sequence belongs to the game.
struct Player {
   uint32_t state;
   uint32_t next(uint32_t bound)
   {
      state = state * 1664525u + 1013904223u;
      return (state >> 8) % bound;
   }
};

// Everything of the logic's state as bytes, the generator's next draws
// last: two games in the same state give the same string.
std::string logic_state(const World *world)
{
   std::string s;
   auto add = [&s](const void *p, size_t n) { s.append((const char *)p, n); };
   const Snake *snake = &world->snake;
   add(&snake->body[0].length, sizeof snake->body[0].length);
   add(snake->body[0].pos, sizeof(Vec3) * (size_t)snake->body[0].length);
   for (const Molecule &m : snake->molecules) {
      add(&m.kind, sizeof m.kind);
      add(&m.pos, sizeof m.pos);
   }
   add(&snake->score, sizeof snake->score);
   add(&snake->heading, sizeof snake->heading);
   add(&world->target, sizeof world->target);
   add(&world->rotation, sizeof world->rotation);
   add(&world->target_rotation, sizeof world->target_rotation);
   add(&world->turn_t, sizeof world->turn_t);
   add(&world->turn_speed, sizeof world->turn_speed);
   add(&world->retarget, sizeof world->retarget);
   add(&world->follow_head, sizeof world->follow_head);
   for (const Particle &p : world->particles->slots) {
      add(&p.pos, sizeof p.pos);
      add(&p.vel, sizeof p.vel);
      add(&p.life, sizeof p.life);
   }
   for (int i = 0; i < 4; i++) {
      int r = rand();
      add(&r, sizeof r);
   }
   return s;
}

// The face whose corners lie nearest the point: a click on a molecule.
int32_t face_nearest(const World *world, const Vec3 *point)
{
   int32_t best = 0;
   float best_distance = 1e9f;
   for (int32_t k = 0; k < world->face_count; k++) {
      const Vec3 *v = &world->vertices[world->faces[k].v[0]];
      float dx = v->x - point->x, dy = v->y - point->y, dz = v->z - point->z;
      float distance = dx * dx + dy * dy + dz * dz;
      if (distance < best_distance) {
         best_distance = distance;
         best = k;
      }
   }
   return best;
}

// Where the molecule nearest the head lies.
const Vec3 *nearest_molecule(const World *world)
{
   const Vec3 *head = &world->snake.body[0].pos[0];
   const Vec3 *best = nullptr;
   float best_distance = 1e9f;
   for (const Molecule &m : world->snake.molecules) {
      float dx = m.pos.x - head->x, dy = m.pos.y - head->y, dz = m.pos.z - head->z;
      float distance = dx * dx + dy * dy + dz * dz;
      if (distance < best_distance) {
         best_distance = distance;
         best = &m.pos;
      }
   }
   return best;
}

// A seeded game played on the game's own World and recorder: clicks on
// random faces at the speed of a random spot of a 640 x 480 frame, the
// turning keys held now and then, Escape after a few hundred steps if
// the snake lives that long.
void play_seeded(uint32_t seed, int pace, int lod, Recording *recording, std::string *state)
{
   Player player = { seed };
   recording_begin(recording, seed, lod, (int)player.next(2));
   recording->pace = pace;
   recording->view = (int)player.next(2);
   std::unique_ptr<World> world(new World);
   settings.snake_style = recording->snake_style;
   world_create(world.get(), lod);
   settings.snake_style = 0;
   world->follow_head = recording->view == RECORDING_VIEW_FOLLOW;
   int steps = 300 + (int)player.next(700);
   int result = -1;
   for (int step = 0; step <= steps && result == -1; step++) {
      if (step == 30 || player.next(60) == 0) {
         int32_t dx = (int32_t)player.next(641) - 320, dy = (int32_t)player.next(481) - 240;
         PickResult pick = { (int32_t)player.next((uint32_t)world->face_count),
                             world_pick_turn_speed(dx * dx + dy * dy) };
         if (step == 30 || player.next(4) != 0)
            pick.face = face_nearest(world.get(), nearest_molecule(world.get()));
         recording_note_pick(recording, &pick);
         world_pick_apply(world.get(), &pick);
      }
      if (step == steps)
         break;
      if (player.next(80) == 0)
         world->steer_keys = (uint8_t)player.next(4);
      else if (world->steer_keys != 0 && player.next(5) == 0)
         world->steer_keys = 0;
      result = world_tick(world.get());
      recording_note_step(recording, world->steer_keys);
      world_events_clear(&world->events);
   }
   int end = result == -1 ? RECORDING_END_QUIT : RECORDING_END_BITE;
   recording_finish(recording, world->snake.score, world->snake.body[0].length, end, 1);
   *state = logic_state(world.get());
}

// Replays the recording into a World made by `create`, to its end.
std::string replayed_state(const Recording *recording,
                           void (*create)(World *, const Recording *), bool *pictures)
{
   std::unique_ptr<World> world(new World);
   create(world.get(), recording);
   Replay replay;
   replay_begin(&replay, world.get(), recording);
   while (replay.state == REPLAY_RUNNING) {
      replay_step(&replay);
      world_events_clear(&world->events);
   }
   EXPECT_EQ(replay.state, REPLAY_ENDED);
   *pictures = world->backdrop != nullptr || world->snake.sprites[0] != nullptr ||
               world->snake.sprites[SNAKE_EYE_SPRITE] != nullptr;
   for (const Molecule &m : world->snake.molecules)
      *pictures = *pictures || m.label != nullptr;
   return logic_state(world.get());
}

// A thousand seeded games at every pace and level of detail: the check
// of each, with no picture at all, proves the figures recorded, and its
// logic ends in the very state, generator included, of the game as
// played and of its replay in a World with every picture.
TEST(ReplayCheckGames, AThousandSeededGamesCheckAsTheyWerePlayed)
{
   test_set_depth(16);
   settings.snake_style = 0;
   ScratchDir pictures(true);
   int bitten = 0, meals = 0;
   for (uint32_t game = 0; game < 1000; game++) {
      SCOPED_TRACE(game);
      int pace = (int)(game % PACE_COUNT), lod = 2 + (int)(game / PACE_COUNT % 3);
      std::unique_ptr<Recording> recording(new Recording);
      std::string played;
      play_seeded(1000 + game * 7919, pace, lod, recording.get(), &played);
      bool drawn;
      // The game's replay with its pictures, now and then: it is the
      // played game again, as the game's own replay tests show.
      if (game % 50 == 0) {
         EXPECT_TRUE(replayed_state(recording.get(), replay_create_world, &drawn) == played);
         EXPECT_TRUE(drawn);
      }
      EXPECT_TRUE(replayed_state(recording.get(), replay_create_logic_world, &drawn) == played);
      EXPECT_FALSE(drawn);
      // A game of no points is never kept, so no file holds it.
      bitten += recording->end == RECORDING_END_BITE;
      if (recording->score == 0)
         continue;
      meals++;
      Bytes bytes = encoded(*recording);
      ReplayCheck check;
      ASSERT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_AS_RECORDED)
         << check.reason;
      EXPECT_EQ(check.score, recording->score);
      EXPECT_EQ(check.length, recording->length);
      EXPECT_EQ(check.steps, recording->steps);
      EXPECT_EQ(check.end, recording->end);
      EXPECT_EQ(check.pace, pace);
      EXPECT_EQ(check.lod, lod);
   }
   // The games end both ways, and many score (most bite themselves
   // early, turned back on their body by a click).
   EXPECT_GT(bitten, 100);
   EXPECT_GT(1000 - bitten, 100);
   EXPECT_GT(meals, 350);
}


// The verdict a replay in a World with every picture gives, as the check
// gave it before it ran the logic alone: refused when the file is not
// read, else as recorded when the replay ends as the file says.
int drawn_verdict(const Bytes &bytes)
{
   std::unique_ptr<Recording> game(new Recording);
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   if (replay_file_decode(bytes.data(), bytes.size(), game.get(), made_by) != REPLAY_FILE_OK)
      return REPLAY_CHECK_REFUSED;
   std::unique_ptr<World> world(new World);
   replay_create_world(world.get(), game.get());
   Replay replay;
   replay_begin(&replay, world.get(), game.get());
   while (replay.state == REPLAY_RUNNING) {
      replay_step(&replay);
      world_events_clear(&world->events);
   }
   return replay.state == REPLAY_ENDED ? REPLAY_CHECK_AS_RECORDED : REPLAY_CHECK_DIFFERS;
}

// Every replay the project holds: the fixture's games checked as they
// were before, the fuzzer's crafted files refused or told apart.
TEST_F(ReplayCheckTest, TheProjectsReplaysGetTheirVerdicts)
{
   ScratchDir pictures(true);
   for (const Recording &game : saved_games()) {
      Bytes bytes = encoded(game);
      ReplayCheck check;
      EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), REPLAY_CHECK_AS_RECORDED);
      EXPECT_EQ(drawn_verdict(bytes), REPLAY_CHECK_AS_RECORDED);
      EXPECT_EQ(check.score, game.score);
      EXPECT_EQ(check.length, game.length);
      EXPECT_EQ(check.steps, game.steps);
   }
   // The verdict of each, and whether the file's claim is one the
   // check alone refuses (the replay in a World would have run it).
   struct Case { const char *file; int status; bool newly; };
   const Case CASES[] = {
      { "small_game",      REPLAY_CHECK_AS_RECORDED, false },
      { "follow_view",     REPLAY_CHECK_AS_RECORDED, false },
      { "cut_short",       REPLAY_CHECK_REFUSED,     false },
      { "head_only",       REPLAY_CHECK_REFUSED,     false },
      { "length_1",        REPLAY_CHECK_REFUSED,     true },
      { "length_9999",     REPLAY_CHECK_REFUSED,     true },
      { "length_most",     REPLAY_CHECK_REFUSED,     true },
      { "length_one_more", REPLAY_CHECK_DIFFERS,     true },
      { "speed_denormal",  REPLAY_CHECK_REFUSED,     true },
      { "speed_three",     REPLAY_CHECK_REFUSED,     true },
      { "steps_past_cap",  REPLAY_CHECK_REFUSED,     true },
      { "steps_most",      REPLAY_CHECK_REFUSED,     true },
   };
   for (const Case &c : CASES) {
      SCOPED_TRACE(c.file);
      std::string path = std::string(DUNECOIL_CORPUS_DIR "/../replay_corpus/") + c.file;
      bool exists = false;
      Bytes bytes = file_bytes(path, &exists);
      EXPECT_TRUE(exists) << path;
      ReplayCheck check;
      EXPECT_EQ(replay_check_bytes(bytes.data(), bytes.size(), &check), c.status) << check.reason;
      // The steps the others claim are too many to replay in a World here.
      if (strncmp(c.file, "steps_", 6) != 0) {
         EXPECT_EQ(drawn_verdict(bytes) != c.status, c.newly);
      }
   }
}

}  // namespace
