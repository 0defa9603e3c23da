// The table screen (levels of detail, choosing an entry) and the replay screen (pause, speed, the end check).
#include "ui/board.h"
#include "ui/board_send.h"

#include <stdio.h>
#include <string.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <allegro.h>

#include "settings/settings.h"
#include "history/history.h"
#include "history/pace.h"
#include "replay/replay.h"
#include "replay/replay_file.h"
#include "history/table_file.h"
#include "input/key_table.h"
#include "loop/choices.h"
#include "loop/clock.h"
#include "loop/frame_pace.h"
#include "platform/display.h"
#include "platform/quit.h"
#include "platform/wake.h"
#include "render/frame.h"
#include "sound/sound.h"
#include "ui/help.h"
#include "ui/mute_mark.h"
#include "world/world.h"

// Rows of the table screen, in pixels.
enum {
   BOARD_TITLE_Y = 40,
   BOARD_HEAD_Y = 70,
   BOARD_FIRST_ROW_Y = 85,
   BOARD_ROW_STEP = 14,
   BOARD_HINT_Y = 250,
   BOARD_MESSAGE_Y = 280,
   BOARD_REST_MS = 10,
   BOARD_SENDING_REDRAW_MS = 40   // the screen is drawn this often while a send is on its way
};

// The replay screen's lines and its speeds.
enum {
   REPLAY_LINE_Y = 25,
   REPLAY_MAX_SPEED = 8,
   REPLAY_END_LINE_Y = 40,
   REPLAY_PAUSED_REDRAW_PASSES = 10   // a paused replay is drawn again this often
};

#define BOARD_HINT_1   "Left, Right: detail  Page Up, Page Down: pace"
#define BOARD_HINT_2   "Up, Down and Enter, a click, or 1..9, 0: watch a game"
#define BOARD_HINT_3   "E: export the game to a file  S: send it to the board  Escape: back"
#define BOARD_EMPTY    "No games yet."
#define BOARD_EXPORTED "Exported to"
#define BOARD_EXPORTED_BEFORE "This game was exported already, to"
#define BOARD_WRONG    "That replay did not end as recorded (another build, or damaged)."
#define REPLAY_HINT    "P: pause  +: faster  -: slower  Escape: back"
#define REPLAY_END     "End of the replay. Any key: back"

static const char *const BOARD_LODS[TABLE_LODS] = { "Low", "Normal", "High" };
static const char *const BOARD_STYLES[] = { "waste", "jelly" };

enum {
   BOARD_MESSAGE_BYTES = PATH_MAX + REPLAY_FILE_NAME_BYTES + 64,
   // The line that refuses a replay file, above the menu's help hint.
   BOARD_REFUSAL_ABOVE_BOTTOM = 48
};

// What the table screen keeps between its passes.
struct Board {
   int pace;
   int lod;
   int chosen;               // the row Enter would watch
   char message[BOARD_MESSAGE_BYTES];   // a line under the table; "" for none
   bool failed;                          // the message tells of a failure: red
};

static void board_say(Board *board, const char *text, bool failed)
{
   snprintf(board->message, sizeof board->message, "%s", text);
   board->failed = failed;
}

static void board_text_centre_on(BITMAP *bitmap, int y, int colour, const char *text)
{
   textout_centre_ex(bitmap, font, text, SCREEN_W / 2, y, colour, 0);
}

static void board_text_centre(int y, int colour, const char *text)
{
   board_text_centre_on(backbuffer, y, colour, text);
}

static void board_row(const Recording *game, int place, int y, bool chosen)
{
   char when[32];
   time_t t = (time_t)game->ended;
   struct tm local;
   if (!localtime_r(&t, &local) || strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local) == 0)
      snprintf(when, sizeof when, "?");
   uint32_t seconds = game->steps / (uint32_t)pace_steps_per_second(game->pace);
   int colour = chosen ? makecol(255, 255, 0) : makecol(255, 255, 255);
   textprintf_centre_ex(backbuffer, font, SCREEN_W / 2, y, colour, 0,
                        "%2d. %-16s %7d %6d %4u:%02u  %-5s  %s%s", place + 1, game->name,
                        game->score, game->length, seconds / 60, seconds % 60,
                        BOARD_STYLES[game->snake_style], when, game->sent ? "  sent" : "");
}

// The message under the table, in rows as wide as the screen: a path is named whole.
static void board_draw_message(const Board *board)
{
   int colour = board->failed ? display_failure_colour() : makecol(255, 255, 255);
   size_t per_row = (size_t)(SCREEN_W / text_length(font, " "));
   char row[BOARD_MESSAGE_BYTES];
   size_t length = strlen(board->message);
   int y = BOARD_MESSAGE_Y + 2 * BOARD_ROW_STEP;
   for (size_t at = 0; at < length; at += per_row, y += BOARD_ROW_STEP) {
      snprintf(row, sizeof row, "%.*s", (int)per_row, board->message + at);
      board_text_centre(y, colour, row);
   }
}

static void board_draw(const Board *board)
{
   int white = makecol(255, 255, 255);
   clear_bitmap(backbuffer);
   textprintf_centre_ex(backbuffer, font, SCREEN_W / 2, BOARD_TITLE_Y, white, 0,
                        "The ten best at a %s pace, with %s detail", pace_word(board->pace),
                        BOARD_LODS[board->lod - TABLE_LOD_FIRST]);
   board_text_centre(BOARD_HEAD_Y, white,
                     "    name               score length   time  snake  ended           ");
   int indices[TABLE_PER_LOD];
   int count = table_group_entries(&history_table, board->pace, board->lod, indices);
   for (int i = 0; i < count; i++)
      board_row(&history_table.entries[(size_t)indices[i]], i,
                BOARD_FIRST_ROW_Y + i * BOARD_ROW_STEP, i == board->chosen);
   if (count == 0)
      board_text_centre(BOARD_FIRST_ROW_Y, white, BOARD_EMPTY);
   board_text_centre(BOARD_HINT_Y, white, BOARD_HINT_1);
   board_text_centre(BOARD_HINT_Y + BOARD_ROW_STEP, white, BOARD_HINT_2);
   board_text_centre(BOARD_HINT_Y + 2 * BOARD_ROW_STEP, white, BOARD_HINT_3);
   board_draw_message(board);
   mute_mark_draw(backbuffer);
   display_draw_mode_notice(backbuffer);
   show_mouse(NULL);
   blit(backbuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   show_mouse(screen);
}

static void replay_draw(World *world, int speed, bool paused, bool ended)
{
   int white = makecol(255, 255, 255);
   world_clear(world, backbuffer);
   world_render(world, backbuffer);
   // The frame rate where the game shows it, counted the same way.
   clock_count_frame();
   int rate = clock_fps();
   if (rate != 0)
      textprintf_ex(backbuffer, font, 0, 0, white, 0, "%d fps", rate);
   if (speed > 1)
      textprintf_centre_ex(backbuffer, font, SCREEN_W / 2, REPLAY_LINE_Y, white, 0,
                           "REPLAY x%d", speed);
   else
      board_text_centre(REPLAY_LINE_Y, white, "REPLAY");
   board_text_centre(SCREEN_H - 12, white, ended ? REPLAY_END : REPLAY_HINT);
   if (paused)
      board_text_centre(SCREEN_H / 2, white, "PAUSED");
   mute_mark_draw(backbuffer);
   display_draw_mode_notice(backbuffer);
   // The replay's frame, as F12 writes it in play.
   if (key_table_held(&key_table, ACTION_SCREENSHOT))
      display_screenshot(backbuffer);
   show_mouse(NULL);
   blit(backbuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   show_mouse(screen);
}

// Scan code of the next key typed, or 0 when none waits.
static int board_next_key(void)
{
   if (!keypressed())
      return 0;
   return readkey() >> 8;
}

// Speed and pause keys of the replay, M and F1 as in play. Returns false
// for Escape. Read first in each pass: keys and steps from here on end the
// pass's rest.
static bool replay_keys(World *world, int *speed, bool *paused)
{
   wake_look();
   for (int k = board_next_key(); k != 0; k = board_next_key()) {
      if (k == KEY_ESC)
         return false;
      if (display_full_screen_typed(k)) {
         // The replay goes on where it stood, in the other kind of mode.
         display_toggle_full_screen();
         replay_draw(world, *speed, *paused, false);
         continue;
      }
      if (key_table_is(&key_table, ACTION_PAUSE, k))
         *paused = !*paused;
      if (key_table_is(&key_table, ACTION_MUTE, k))
         sound_toggle_mute();
      if (k == KEY_F1) {
         // As in play: the replay waits, under the page and after it.
         *paused = true;
         sound_silence();
         replay_draw(world, *speed, true, false);
         help_show();
      }
      if ((k == KEY_EQUALS || k == KEY_PLUS_PAD) && *speed < REPLAY_MAX_SPEED)
         *speed *= 2;
      if ((k == KEY_MINUS || k == KEY_MINUS_PAD) && *speed > 1)
         *speed /= 2;
   }
   return true;
}

// Waits on the last frame of a replay that ended as recorded.
static void replay_hold_end(World *world)
{
   replay_draw(world, 1, false, true);
   while (!close_requested && !keypressed())
      rest(BOARD_REST_MS);
   clear_keybuf();
}

// The frames option holds in a replay too: in its second kind a frame
// follows each pass that stepped, or the refresh bound, and the loop rests
// between looks at the keys. The pointer draws itself on the screen here.
static bool replay_frame_due(FramePace *pace, bool stepped)
{
   if (frames_kind != FRAMES_ON_CHANGE)
      return true;
   FramePass pass;
   pass.pause_ended = false;
   pass.stepped = stepped;
   pass.picked = false;
   pass.now_us = frame_pace_now();
   pass.pointer_x = pace->pointer_x;
   pass.pointer_y = pace->pointer_y;
   if (!frame_pace_due(pace, &pass)) {
      wake_rest(frame_pace_wait_us(pace, &pass), WAKE_FOR_STEP);
      return false;
   }
   frame_pace_drawn(pace, &pass);
   return true;
}

// Plays the recording back at the logic's own rate times the speed.
// Returns its final state: REPLAY_ENDED, REPLAY_WRONG, or REPLAY_RUNNING
// when the player left it.
static int replay_watch(const Recording *recording)
{
   World *world = new World;
   replay_create_world(world, recording);
   world->wireframe_key = key_table.keys[ACTION_WIREFRAME][0];
   Replay replay;
   replay_begin(&replay, world, recording);
   game_timer_set_pace(recording->pace);
   const int most = game_max_steps_per_pass(recording->pace);
   int speed = 1;
   bool paused = false;
   int paused_passes = 0;
   FramePace pace;
   frame_pace_reset(&pace);
   clock_reset();
   while (replay.state == REPLAY_RUNNING && !close_requested &&
          replay_keys(world, &speed, &paused)) {
      int due = clock_take_steps();
      if (due > most)
         due = most;
      if (paused) {
         // Drawn as the pause begins, then now and then for a window
         // uncovered: a paused replay leaves the processor alone.
         if (paused_passes++ % REPLAY_PAUSED_REDRAW_PASSES == 0)
            replay_draw(world, speed, true, false);
         frame_pace_reset(&pace);
         rest(BOARD_REST_MS);
         continue;
      }
      paused_passes = 0;
      for (int i = 0; i < due * speed && replay.state == REPLAY_RUNNING; i++) {
         replay_step(&replay);
         sound_play_events(world);
      }
      if (replay.state != REPLAY_WRONG && replay_frame_due(&pace, due > 0))
         replay_draw(world, speed, false, false);
   }
   sound_silence();
   if (replay.state == REPLAY_ENDED && !close_requested)
      replay_hold_end(world);
   int state = replay.state;
   delete world;
   clear_keybuf();
   return state;
}

// The games another copy saved since are shown too.
static void board_refresh(void)
{
   Table on_disk;
   table_file_load(&on_disk);
   table_merge(&history_table, &on_disk);
}

static void board_watch(Board *board, int row)
{
   int indices[TABLE_PER_LOD];
   int count = table_group_entries(&history_table, board->pace, board->lod, indices);
   if (row < 0 || row >= count)
      return;
   board->chosen = row;
   // A copy: re-reading the file may change the table meanwhile.
   Recording recording = history_table.entries[(size_t)indices[row]];
   int state = replay_watch(&recording);
   board_say(board, state == REPLAY_WRONG ? BOARD_WRONG : "", state == REPLAY_WRONG);
   if (state == REPLAY_WRONG)
      fprintf(stderr, "dunecoil: %s\n", BOARD_WRONG);
}

// Writes the chosen game to a replay file of its own, and says where, by its whole path.
static void board_export(Board *board)
{
   int indices[TABLE_PER_LOD];
   int count = table_group_entries(&history_table, board->pace, board->lod, indices);
   if (board->chosen >= count)
      return;
   char name[REPLAY_FILE_NAME_BYTES];
   bool before = false;
   int error = replay_file_export(&history_table.entries[(size_t)indices[board->chosen]],
                                  DUNECOIL_VERSION, name, &before);
   char here[PATH_MAX];
   if (error == 0 && !getcwd(here, sizeof here))
      snprintf(here, sizeof here, ".");
   if (error == 0)
      snprintf(board->message, sizeof board->message, "%s %s/%s",
               before ? BOARD_EXPORTED_BEFORE : BOARD_EXPORTED, here, name);
   else
      snprintf(board->message, sizeof board->message, "Could not export the game: %s",
               strerror(error));
   board->failed = error != 0;
   fprintf(stderr, "dunecoil: %s\n", board->message);
}

// Sends the chosen game to the board; the status line follows it.
static void board_send(Board *board)
{
   int indices[TABLE_PER_LOD];
   int count = table_group_entries(&history_table, board->pace, board->lod, indices);
   if (board->chosen >= count)
      return;
   board->failed = board_send_start(&history_table.entries[(size_t)indices[board->chosen]],
                                    board->message, sizeof board->message);
}

// The row under a click, or -1.
static int board_row_at(int y)
{
   if (y < BOARD_FIRST_ROW_Y - 3)
      return -1;
   int row = (y - (BOARD_FIRST_ROW_Y - 3)) / BOARD_ROW_STEP;
   return row < TABLE_PER_LOD ? row : -1;
}

// One key of the table screen. Returns false for Escape.
static bool board_key(Board *board, int k)
{
   if (k == KEY_ESC)
      return false;
   if (display_full_screen_typed(k)) {
      display_toggle_full_screen();
      return true;
   }
   if (key_table_is(&key_table, ACTION_MUTE, k))
      sound_toggle_mute();
   if (k == KEY_F1)
      help_show();
   if (k == KEY_LEFT)
      board->lod = board->lod == TABLE_LOD_FIRST ? TABLE_LOD_LAST : board->lod - 1;
   if (k == KEY_RIGHT)
      board->lod = board->lod == TABLE_LOD_LAST ? TABLE_LOD_FIRST : board->lod + 1;
   if (k == KEY_PGUP)
      board->pace = board->pace == 0 ? PACE_COUNT - 1 : board->pace - 1;
   if (k == KEY_PGDN)
      board->pace = board->pace == PACE_COUNT - 1 ? 0 : board->pace + 1;
   if (k == KEY_LEFT || k == KEY_RIGHT || k == KEY_PGUP || k == KEY_PGDN) {
      board->chosen = 0;
      board_say(board, "", false);
   }
   if (k == KEY_UP && board->chosen > 0)
      board->chosen--;
   if (k == KEY_DOWN && board->chosen < TABLE_PER_LOD - 1)
      board->chosen++;
   if (k == KEY_ENTER || k == KEY_ENTER_PAD)
      board_watch(board, board->chosen);
   if (k == KEY_E)
      board_export(board);
   if (k == KEY_S)
      board_send(board);
   if (k >= KEY_1 && k <= KEY_9)
      board_watch(board, k - KEY_1);
   if (k == KEY_0)
      board_watch(board, TABLE_PER_LOD - 1);
   return true;
}

void board_open_file(const char *path)
{
   Recording recording;
   char made_by[REPLAY_FILE_MAX_MADE_BY + 1];
   int error_number;
   ReplayFileError error = replay_file_read(path, &recording, made_by, &error_number);
   char line[BOARD_MESSAGE_BYTES + 256];
   line[0] = '\0';
   if (error == REPLAY_FILE_UNREADABLE)
      snprintf(line, sizeof line, "Cannot open %s: %s", path, strerror(error_number));
   else if (error != REPLAY_FILE_OK)
      snprintf(line, sizeof line, "Cannot open %s: %s", path, replay_file_reason(error));
   else if (replay_watch(&recording) == REPLAY_WRONG)
      snprintf(line, sizeof line, "That replay did not end as recorded (made by version %s).",
               made_by);
   clear_keybuf();
   clear_bitmap(screen);
   if (line[0] == '\0')
      return;
   fprintf(stderr, "dunecoil: %s\n", line);
   // The name may be long: the line shows its end, which names the reason.
   size_t most = (size_t)(SCREEN_W / 8);
   size_t length = strlen(line);
   board_text_centre_on(screen, SCREEN_H - BOARD_REFUSAL_ABOVE_BOTTOM, display_failure_colour(),
                        length > most ? line + (length - most) : line);
}

// While a send is on its way the screen goes on being drawn; its answer
// replaces the status line as soon as it comes.
static void board_follow_send(Board *board)
{
   static int64_t drawn_us;
   if (board_send_answered(board->message, sizeof board->message, &board->failed)) {
      board_draw(board);
      return;
   }
   int64_t now_us = frame_pace_now();
   if (board_send_waiting() && now_us - drawn_us >= BOARD_SENDING_REDRAW_MS * 1000) {
      board_draw(board);
      drawn_us = now_us;
   }
}

void board_run(void)
{
   board_refresh();
   Board board = { game_pace, settings.lod, 0, "", false };
   bool mouse_held = (mouse_b & 1) != 0;
   clear_keybuf();
   board_draw(&board);
   while (!close_requested) {
      int k = board_next_key();
      bool click = (mouse_b & 1) && !mouse_held;
      mouse_held = (mouse_b & 1) != 0;
      if (k == 0 && !click) {
         board_follow_send(&board);
         rest(BOARD_REST_MS);
         continue;
      }
      if (k != 0 && !board_key(&board, k))
         break;
      if (click)
         board_watch(&board, board_row_at(mouse_y));
      mouse_held = (mouse_b & 1) != 0;
      if (!close_requested)
         board_draw(&board);
   }
   clear_keybuf();
}

// The line under the two result lines of the game over, and the line of
// a failed save's reason, under the name's line.
enum { PLACE_LINE_Y = 55, SAVE_REASON_LINE_Y = 85 };

static const char *const PLACE_WORDS[TABLE_PER_LOD] = {
   "First", "Second", "Third", "Fourth", "Fifth",
   "Sixth", "Seventh", "Eighth", "Ninth", "Tenth"
};

void board_show_place(int place)
{
   // A place shown before may have changed since, or gone.
   rectfill(screen, 0, PLACE_LINE_Y, SCREEN_W - 1, PLACE_LINE_Y + text_height(font) - 1, 0);
   rectfill(screen, 0, SAVE_REASON_LINE_Y, SCREEN_W - 1,
            SAVE_REASON_LINE_Y + text_height(font) - 1, 0);
   int error = history_save_error();
   // One line says what became of the game, never over the name's line.
   if (error != 0 && history_kept_later()) {
      textprintf_centre_ex(screen, font, SCREEN_W / 2, PLACE_LINE_Y, makecol(255, 255, 0), 0,
                           "%s", HISTORY_KEPT_LATER);
      return;
   }
   if (error != 0) {
      textprintf_centre_ex(screen, font, SCREEN_W / 2, PLACE_LINE_Y, makecol(255, 255, 0), 0,
                           "%s", HISTORY_NOT_KEPT);
      textprintf_centre_ex(screen, font, SCREEN_W / 2, SAVE_REASON_LINE_Y,
                           makecol(255, 255, 0), 0, "%s", table_file_reason(error));
      return;
   }
   if (place < 0 || place >= TABLE_PER_LOD)
      return;
   int pace, lod;
   history_last_game(&pace, &lod);
   textprintf_centre_ex(screen, font, SCREEN_W / 2, PLACE_LINE_Y, makecol(255, 255, 255), 0,
                        "%s of the ten best at a %s pace, with %s detail.", PLACE_WORDS[place],
                        pace_word(pace), BOARD_LODS[lod - TABLE_LOD_FIRST]);
}
