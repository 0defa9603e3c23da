// Replay checks: the file read warily, its claims bounded, its game replayed step by step with no picture, and the verdict in one line.
#include "replay/replay_check.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <allegro.h>

#include "files/regular_file.h"
#include "history/pace.h"
#include "replay/replay.h"
#include "replay/replay_file.h"
#include "snake/snake.h"
#include "world/pick.h"
#include "world/world.h"

static const char *const CHECK_LODS[] = { "Low", "Normal", "High" };

// The depth the markers' colour is worked out in; the logic is the same
// at every depth.
enum { CHECK_COLOUR_DEPTH = 16 };

static_assert(sizeof(((ReplayCheck *)0)->made_by) == REPLAY_FILE_MAX_MADE_BY + 1,
              "the check keeps the whole version text");
static_assert(sizeof(((ReplayCheck *)0)->name) > sizeof(((Recording *)0)->name),
              "the check keeps the whole name");

void replay_check_init(void)
{
   set_color_depth(CHECK_COLOUR_DEPTH);
}

// Sets the verdict and its reason (printf-style, printable ASCII).
static int check_verdict(ReplayCheck *check, int status, const char *format, ...)
{
   va_list args;
   va_start(args, format);
   vsnprintf(check->reason, sizeof check->reason, format, args);
   va_end(args);
   check->status = status;
   return status;
}

// Whether some click gives this turn speed: +inf at the very middle, else
// the speed of a whole squared distance within the largest frame. The
// speed falls as the distance grows, so the one distance that can give
// it is found by halving.
static bool check_speed_possible(float speed)
{
   int32_t low = 0, high = PICK_MAX_SQUARED_DISTANCE;
   if (!(speed >= world_pick_turn_speed(high)))
      return false;
   // The smallest squared distance whose speed is at most `speed`.
   while (low < high) {
      int32_t middle = low + (high - low) / 2;
      if (world_pick_turn_speed(middle) <= speed)
         high = middle;
      else
         low = middle + 1;
   }
   float made = world_pick_turn_speed(low);
   return memcmp(&made, &speed, sizeof made) == 0;
}

// The claims no game could make, found before a step runs. Returns the
// status, REPLAY_CHECK_AS_RECORDED when there are none.
static int check_bounds(const Recording *game, ReplayCheck *check)
{
   if (game->steps > RECORDING_MAX_STEPS)
      return check_verdict(check, REPLAY_CHECK_REFUSED,
                           "it claims %u steps, more than the %d of the longest game kept "
                           "(a day at Frantic pace)", game->steps, (int)RECORDING_MAX_STEPS);
   if (game->length < SNAKE_START_LENGTH || game->length > SNAKE_MAX_LENGTH)
      return check_verdict(check, REPLAY_CHECK_REFUSED,
                           "%s: a snake of length %d", replay_file_reason(REPLAY_FILE_IMPOSSIBLE),
                           (int)game->length);
   for (size_t i = 0; i < game->picks.size(); i++)
      if (!check_speed_possible(game->picks[i].result.turn_speed))
         return check_verdict(check, REPLAY_CHECK_REFUSED,
                              "%s: its pick %zu turns at a speed no click gives",
                              replay_file_reason(REPLAY_FILE_IMPOSSIBLE), i + 1);
   return REPLAY_CHECK_AS_RECORDED;
}

// The figures as the file gives them.
static void check_take_claims(const Recording *game, const char *made_by, ReplayCheck *check)
{
   snprintf(check->name, sizeof check->name, "%s", game->name);
   snprintf(check->made_by, sizeof check->made_by, "%s", made_by);
   check->pace = game->pace;
   check->lod = game->lod;
   check->look = game->snake_style;
   check->view = game->view;
   check->score = game->score;
   check->length = game->length;
   check->steps = game->steps;
   check->seconds = game->steps / (uint32_t)pace_steps_per_second(game->pace);
   check->end = game->end;
}

// Runs the game to its end or to the first step that differs, then
// compares what the file claims of the end with what the game gave.
static int check_replay(const Recording *game, ReplayCheck *check)
{
   std::unique_ptr<World> world(new World);
   Replay replay;
   replay_create_logic_world(world.get(), game);
   replay_begin(&replay, world.get(), game);
   while (replay.state == REPLAY_RUNNING) {
      replay_step(&replay);
      world_events_clear(&world->events);
   }
   const char *made_by = check->made_by[0] ? check->made_by : "unknown";
   if (replay.state != REPLAY_ENDED)
      return check_verdict(check, REPLAY_CHECK_DIFFERS,
                           "at step %u of %u the score was %d (made by version %s)", replay.step,
                           game->steps, (int)world->snake.score, made_by);
   int length = world->snake.body[0].length;
   if (length != game->length)
      return check_verdict(check, REPLAY_CHECK_DIFFERS,
                           "the snake ended %d long, not %d (made by version %s)", length,
                           (int)game->length, made_by);
   return REPLAY_CHECK_AS_RECORDED;
}

int replay_check_bytes(const unsigned char *bytes, size_t size, ReplayCheck *check)
{
   memset(check, 0, sizeof *check);
   std::unique_ptr<Recording> game(new Recording);
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   ReplayFileError error = replay_file_decode(bytes, size, game.get(), made_by);
   if (error != REPLAY_FILE_OK)
      return check_verdict(check, REPLAY_CHECK_REFUSED, "%s", replay_file_reason(error));
   if (check_bounds(game.get(), check) != REPLAY_CHECK_AS_RECORDED)
      return check->status;
   check_take_claims(game.get(), made_by, check);
   if (check_replay(game.get(), check) == REPLAY_CHECK_DIFFERS)
      return check->status;
   return check_verdict(check, REPLAY_CHECK_AS_RECORDED, "%s", "");
}

// The code point of a well-formed UTF-8 sequence of `n` bytes at `s`
// (overlong forms, surrogates and values past U+10FFFF refused), or -1.
static long check_utf8_point(const unsigned char *s, size_t n)
{
   static const unsigned char LEAD_BITS[] = { 0, 0, 0x1f, 0x0f, 0x07 };
   static const long SMALLEST[] = { 0, 0, 0x80, 0x800, 0x10000 };
   long point = s[0] & LEAD_BITS[n];
   for (size_t i = 1; i < n; i++) {
      if ((s[i] & 0xc0) != 0x80)
         return -1;
      point = point << 6 | (s[i] & 0x3f);
   }
   if (point < SMALLEST[n] || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
      return -1;
   return point;
}

// Whether a terminal shows the code point as a mark of its own: no C1
// control, no invisible format or line mark that could hide or reorder
// what follows.
static bool check_point_shown(long point)
{
   return point >= 0xa0 && !(point >= 0x200b && point <= 0x200f) &&
          !(point >= 0x2028 && point <= 0x202e) && !(point >= 0x2060 && point <= 0x206f) &&
          point != 0xfeff && !(point >= 0xfff9 && point <= 0xfffb);
}

// The length of the UTF-8 sequence a lead byte starts, or 0.
static size_t check_utf8_length(unsigned char lead)
{
   return lead >= 0xc2 && lead <= 0xdf ? 2 : lead >= 0xe0 && lead <= 0xef ? 3
        : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
}

// Prints `text` in double quotes: printable ASCII and shown UTF-8 as they
// are, a quote or a backslash after a backslash, any other byte as \xNN.
static void check_print_quoted(FILE *out, const char *text)
{
   const unsigned char *s = (const unsigned char *)text;
   fputc('"', out);
   while (*s != '\0') {
      size_t n = check_utf8_length(*s);
      if (n > 0 && strnlen((const char *)s, n) == n) {
         long point = check_utf8_point(s, n);
         if (point >= 0 && check_point_shown(point)) {
            fwrite(s, 1, n, out);
            s += n;
            continue;
         }
      }
      if (*s == '"' || *s == '\\')
         fprintf(out, "\\%c", *s);
      else if (*s >= ' ' && *s <= '~')
         fputc(*s, out);
      else
         fprintf(out, "\\x%02x", *s);
      s++;
   }
   fputc('"', out);
}

// The file's bytes, read as warily as the game reads its own: a regular
// file only, never larger than a replay file, whose size is what the
// system said it was. Returns REPLAY_CHECK_AS_RECORDED, or the refusal
// with its reason in `check`.
static int check_read(const char *path, std::vector<unsigned char> *bytes, ReplayCheck *check)
{
   memset(check, 0, sizeof *check);
   long long length;
   int fd = regular_file_open(path, &length);
   if (fd < 0 && errno == 0)
      return check_verdict(check, REPLAY_CHECK_REFUSED, "%s",
                           replay_file_reason(REPLAY_FILE_NOT_REGULAR));
   if (fd < 0)
      return check_verdict(check, REPLAY_CHECK_REFUSED, "%s: %s",
                           replay_file_reason(REPLAY_FILE_UNREADABLE), strerror(errno));
   if (length > REPLAY_FILE_MAX_BYTES) {
      close(fd);
      return check_verdict(check, REPLAY_CHECK_REFUSED, "%s",
                           replay_file_reason(REPLAY_FILE_TOO_LARGE));
   }
   // One byte more than the system says shows a size that is not the
   // file's (a file of the system's own, or one still being written).
   bytes->resize((size_t)length + 1);
   ssize_t got = regular_file_read(fd, bytes->data(), bytes->size());
   int read_error = errno;
   close(fd);
   if (got < 0)
      return check_verdict(check, REPLAY_CHECK_REFUSED, "%s: %s",
                           replay_file_reason(REPLAY_FILE_UNREADABLE), strerror(read_error));
   if ((long long)got != length)
      return check_verdict(check, REPLAY_CHECK_REFUSED,
                           "its size cannot be known (the system says %lld bytes, but %s were "
                           "read)", length, got > length ? "more" : "fewer");
   bytes->resize((size_t)got);
   return REPLAY_CHECK_AS_RECORDED;
}

static void check_print_name(FILE *out, const ReplayCheck *check)
{
   if (check->name[0] != '\0')
      check_print_quoted(out, check->name);
   else
      fputs("(no name)", out);
}

// What a table row shows of a game as recorded, every figure proved.
static void check_print_proved(FILE *out, const ReplayCheck *check)
{
   check_print_name(out, check);
   fprintf(out, ", %s detail, score %d, length %d, %u steps, %s: as recorded\n",
           CHECK_LODS[check->lod - 2], check->score, check->length, check->steps,
           check->end == RECORDING_END_BITE ? "ended by a bite" : "left by the player");
}

int replay_check_file(const char *path, FILE *out)
{
   replay_check_init();
   std::vector<unsigned char> bytes;
   ReplayCheck check;
   if (check_read(path, &bytes, &check) == REPLAY_CHECK_AS_RECORDED)
      replay_check_bytes(bytes.data(), bytes.size(), &check);
   if (check.status == REPLAY_CHECK_AS_RECORDED) {
      check_print_proved(out, &check);
   } else if (check.status == REPLAY_CHECK_DIFFERS) {
      check_print_name(out, &check);
      fprintf(out, ": not as recorded: %s\n", check.reason);
   } else {
      check_print_quoted(out, path);
      fprintf(out, ": %s\n", check.reason);
   }
   return check.status;
}
