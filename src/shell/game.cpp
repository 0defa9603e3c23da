// Game loop: fixed-rate logic steps, free-running frames, picks, screenshots and the end of each game.
#include "shell/game.h"

#include <stdio.h>
#include <string.h>

#include <atomic>

#include <allegro.h>

#include "settings/player_name.h"
#include "settings/settings.h"
#include "history/history.h"
#include "history/pace.h"
#include "input/key_table.h"
#include "input/toggle_keys.h"
#include "input/turn_keys.h"
#include "loop/choices.h"
#include "loop/clock.h"
#include "loop/frame_pace.h"
#include "loop/pause.h"
#include "platform/display.h"
#include "platform/quit.h"
#include "platform/wake.h"
#include "platform/window_identity.h"
#include "render/frame.h"
#include "shell/replay_command.h"
#include "sound/sound.h"
#include "ui/board.h"
#include "ui/help.h"
#include "ui/menu.h"
#include "ui/mute_mark.h"
#include "ui/name_entry.h"
#include "world/pick.h"
#include "world/world.h"

// Raised by the library when the window loses the input focus; the loop
// takes it down and pauses the game.
static std::atomic<bool> focus_lost{false};

// Where the two text lines of the loop sit, in pixels.
enum {
   TOPSCORE_LINE_Y  = 10,
   RESULT_LINE_Y    = 40,
   NAME_LINE_Y      = 70     // under the line that gives the place in the table
};

// The pause notice: two lines, centred on the middle of the frame.
enum {
   PAUSE_LINE_STEP   = 12,      // from the top of one line to the next
   PAUSE_REDRAW_US   = 200000   // the frame is shown again this often while paused; the loop
                                // rests in between, until then or until input comes
};
#define PAUSE_TITLE  "PAUSED"
#define PAUSE_HINT   "P: go on"

// The library calls this on its input thread when the window loses the
// focus.
static void window_switched_out(void)
{
   focus_lost = true;
   wake_input();
}

// Setting the mode drops the callbacks, and a new video mode may have
// been set in the menu since the last game: so once per game.
static void focus_watch_install(void)
{
   set_display_switch_mode(SWITCH_BACKGROUND);
   set_display_switch_callback(SWITCH_OUT, window_switched_out);
   focus_lost = false;
}

bool game_first_ever = false;

// A player's first game shows how to steer, this long or until the first click or key.
enum { FIRST_HINT_US = 10000000, FIRST_HINT_SIZE = 128, FIRST_HINT_FROM_FOOT = 24, KEY_NAME_SIZE = 25 };

// The hint's line, and until when it shows (frame_pace_now's clock; 0: not at all). Set as the
// first game starts, put out by the game loop.
static char first_hint[FIRST_HINT_SIZE];
static int64_t first_hint_until_us;

static void first_hint_start(void)
{
   char left[KEY_NAME_SIZE], right[KEY_NAME_SIZE];
   key_display_name(key_table.keys[ACTION_TURN_LEFT][0], left, sizeof left);
   key_display_name(key_table.keys[ACTION_TURN_RIGHT][0], right, sizeof right);
   snprintf(first_hint, sizeof first_hint, "Click on the moon to steer; %.24s and %.24s turn", left, right);
   first_hint_until_us = frame_pace_now() + FIRST_HINT_US;
}

static void first_hint_draw(void)
{
   if (first_hint_until_us == 0 || frame_pace_now() >= first_hint_until_us)
      return;
   textout_centre_ex(backbuffer, font, first_hint, SCREEN_W / 2, SCREEN_H - FIRST_HINT_FROM_FOOT,
                     makecol(255, 255, 255), 0);
}

// What the loop keeps from one pass to the next.
struct GameLoop {
   World *world;       // the game being played; null once the player quits
   bool mouse_held;    // the left button was down at the last pass; kept across games
   Pause pause;
   int paused_passes;  // passes since the pause began
   int64_t paused_shown_us; // when the paused frame was last shown, on frame_pace_now's clock
   ToggleKeys toggles; // the mute, wireframe and full-screen keys at the last pass
   FramePace frames;   // the last frame drawn, for the second kind of frames
   int pace;           // PACE_* of the game being played
   HelpKey help_key;
   bool help_wanted;   // F1 was pressed in this pass: the page shows over the pause
};

static PauseKeys game_pause_keys(void)
{
   PauseKeys keys;
   // The Pause key has no release (see PauseKeys); any other pause key is held like P.
   keys.p_down = false;
   keys.pause_latch = false;
   for (int k : key_table.keys[ACTION_PAUSE]) {
      if (k == KEY_PAUSE)
         keys.pause_latch = key[KEY_PAUSE] != 0;
      else if (k > 0 && k < KEY_MAX && key[k])
         keys.p_down = true;
   }
   return keys;
}

static void game_start(GameLoop *loop)
{
   World *world = new World;
   loop->pace = game_pace;
   history_game_begin(settings.lod, settings.snake_style, game_pace, game_view);
   world_create(world, settings.lod);
   // The follow a key would start, from the first step.
   if (game_view == RECORDING_VIEW_FOLLOW)
      world->follow_head = true;
   // The loop reads the wireframe key from the key buffer itself (see game_watch_toggles).
   world->wireframe_key = 0;
   sound_game_begins();
   focus_watch_install();
   pause_reset(&loop->pause, game_pause_keys());
   help_key_reset(&loop->help_key);
   // An M (or another toggle) still held from the menu, where it already
   // acted, must not act again in the game.
   toggle_keys_reset(&loop->toggles, true);
   loop->world = world;
   // Its first pass draws its first frame, whatever else is due.
   frame_pace_reset(&loop->frames);
   game_timer_set_pace(loop->pace);
   clock_reset();
}

// Scores the finished game: a strictly higher score becomes the new top
// score. Returns whether it did.
static bool game_score(const World *world)
{
   if (world->snake.score <= settings.top_score)
      return false;
   settings.top_score = world->snake.score;
   return true;
}

static void game_show_result(int score, bool topscore)
{
   if (topscore)
      textprintf_centre_ex(screen, font, SCREEN_W / 2, RESULT_LINE_Y,
                           makecol(0, 255, 0), 0,
                           "Hooray, you've got a TOPSCORE of %d points.", score);
   else
      textprintf_centre_ex(screen, font, SCREEN_W / 2, RESULT_LINE_Y,
                           makecol(255, 255, 0), 0,
                           "You failed MISERABLY. You got only %d points.", score);
}

// The end of a game, by death, Escape or the close button: the result
// lines, the name entry and the place in the table, then the main menu
// over what they left. Returns whether the player chose Play. Runs after
// the game's last pass, never inside one.
static bool game_over(const World *world)
{
   // The Escape that ended the game must not also close the menu. The
   // keyboard is read on another thread, so resting misses nothing.
   while (key[KEY_ESC] && !close_requested)
      rest(1);
   // Keys typed during play sit unread in the buffer; in the menu they
   // would act as shortcuts.
   clear_keybuf();

   bool topscore = game_score(world);
   // On disk at once: a kill in the menu, or a session's end taking the
   // X connection with it, would come before the normal end's save.
   if (topscore)
      settings_save();
   bool entered = history_game_finish(world) >= 0;
   char name[PLAYER_NAME_BYTES + 1];
   player_name_last(name);
   if (!close_requested) {
      if (topscore)
         sound_new_top_score();
      game_show_result(world->snake.score, topscore);
   }
   if (entered) {
      // On disk under the name offered before the name is asked: a kill
      // at the prompt loses only what was typed. The save may find
      // another copy's games that change the place.
      int place = history_game_keep(name);
      if (!close_requested) {
         board_show_place(place);
         name_entry_run(name, NAME_LINE_Y);
      }
      player_name_keep(name);
      place = history_game_rename(name);
      if (!close_requested)
         board_show_place(place);
   }
   // The menu keeps a copy of this screen, result lines and all.
   return !close_requested && run_menu(false);
}

// Runs every logic step that is due. Returns whether the game ended (by
// death, Escape or the close button) in one of them; no step runs after it.
static bool game_steps(GameLoop *loop)
{
   // After a stall (a stopped process, a suspended machine) the missed
   // steps are dropped rather than run unseen in one pass.
   int most = game_max_steps_per_pass(loop->pace);
   clock_limit_steps(most);
   while (clock_steps_due() > 0) {
      clock_take_step();
      loop->world->steer_keys = turn_keys_read();
      int result = world_tick(loop->world);
      history_note_step(loop->world, result);
      sound_play_events(loop->world);
      if (result != -1 || key[KEY_ESC] || close_requested)
         return true;
   }
   return false;
}

// One press of the left button is one pick, in the first frame that sees it.
static void game_click(World *world, bool *mouse_held)
{
   if (!(mouse_b & 1)) {
      *mouse_held = false;
      return;
   }
   PickResult pick;
   if (!*mouse_held && world_pick_work_out(world, mouse_x, mouse_y, &pick)) {
      history_note_pick(&pick);
      world_pick_apply(world, &pick);
      sound_play_events(world);
   }
   *mouse_held = true;
}

static void game_draw_status(void)
{
   int white = makecol(255, 255, 255);
   if (settings.top_score != 0)
      textprintf_centre_ex(backbuffer, font, SCREEN_W / 2, TOPSCORE_LINE_Y,
                           white, 0, "topscore: %d", settings.top_score);
   int rate = clock_fps();
   if (rate != 0)
      textprintf_ex(backbuffer, font, 0, 0, white, 0, "%d fps", rate);
   mute_mark_draw_in_frame(backbuffer);
   display_draw_mode_notice(backbuffer);
   first_hint_draw();
}

// The pointer is drawn into the frame for the moment of the save, so that
// a screenshot holds it too. No frame follows in the pause: a failure's
// line goes straight onto the screen.
static void game_screenshot(void)
{
   show_mouse(backbuffer);
   bool saved = display_screenshot(backbuffer);
   show_mouse(screen);
   if (!saved) {
      scare_mouse();
      display_draw_mode_notice(screen);
      unscare_mouse();
   }
}

// Draws the frame into the back buffer and shows it.
static void game_frame(World *world, bool *mouse_held)
{
   world_clear(world, backbuffer);
   world_render(world, backbuffer);
   game_click(world, mouse_held);
   game_draw_status();
   show_mouse(backbuffer);
   if (key_table_held(&key_table, ACTION_SCREENSHOT))
      display_screenshot(backbuffer);
   // The pointer goes onto the screen as the library's own, never as pixels of the frame: one
   // drawn in would stay behind where the pointer left it, and in the menu's copy of the
   // screen after the game.
   show_mouse(NULL);
   blit(backbuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   show_mouse(screen);
}

static void game_show_backbuffer(void)
{
   show_mouse(NULL);
   blit(backbuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   show_mouse(screen);
}

// The last frame stays, with the notice over its middle.
static void game_draw_pause_notice(void)
{
   int white = makecol(255, 255, 255);
   int y = SCREEN_H / 2 - PAUSE_LINE_STEP;
   textout_centre_ex(backbuffer, font, PAUSE_TITLE, SCREEN_W / 2, y, white, 0);
   textout_centre_ex(backbuffer, font, PAUSE_HINT, SCREEN_W / 2, y + PAUSE_LINE_STEP,
                     white, 0);
}

// The paused frame again, as it stood: with the notice for a mark that
// came or went with M (the muted mark shows in the paused game too), and
// without it for the menu that keeps the screen once the game ends.
static void game_redraw_paused(World *world, bool notice)
{
   world_clear(world, backbuffer);
   world_render(world, backbuffer);
   game_draw_status();
   if (notice)
      game_draw_pause_notice();
   game_show_backbuffer();
}

// A pass while paused: nothing of the game moves or is drawn anew, and
// the process rests. Escape and the close button still end the game:
// returns whether they did.
static bool game_paused_pass(GameLoop *loop)
{
   // Steps that fall due now are dropped, not caught up after the pause.
   clock_drop_steps();
   // A press now is not a pick, nor is the same press after the pause.
   loop->mouse_held = (mouse_b & 1) != 0;
   if (key[KEY_ESC] || close_requested) {
      // The notice would show between the menu's buttons.
      game_redraw_paused(loop->world, false);
      return true;
   }
   int64_t now = frame_pace_now();
   if (loop->paused_passes == 0) {
      game_draw_pause_notice();
      game_show_backbuffer();
      loop->paused_shown_us = now;
   } else if (now - loop->paused_shown_us >= PAUSE_REDRAW_US) {
      // Whatever covered the window is gone by now.
      game_show_backbuffer();
      loop->paused_shown_us = now;
   }
   loop->paused_passes++;
   if (loop->help_wanted)
      help_show();
   if (key_table_held(&key_table, ACTION_SCREENSHOT))
      game_screenshot();
   wake_rest((int)(loop->paused_shown_us + PAUSE_REDRAW_US - now), WAKE_FOR_INPUT);
   return false;
}

// Reads the pause keys and the focus once a pass. Returns whether this
// pass is a paused one.
static bool game_look_at_pause(GameLoop *loop)
{
   bool was_paused = loop->pause.paused;
   // F1 pauses as a lost focus does: the game waits after the page closes.
   loop->help_wanted = help_key_pressed(&loop->help_key);
   // A focus gone from one of the game's windows to another (a switch to or from full screen)
   // is not the player leaving.
   bool left = focus_lost.exchange(false) && !window_identity_has_focus();
   bool paused = pause_update(&loop->pause, game_pause_keys(), left || loop->help_wanted);
   if (paused && !was_paused) {
      loop->paused_passes = 0;
      sound_silence();
   }
   if (!paused && was_paused)
      clock_drop_steps();
   return paused;
}

// A pass of the second kind of frames: the same steps, pause, pick and
// frame as a pass of the first, but a frame only when the picture
// changes, and a rest between looks at the mouse and keys otherwise.
// Returns whether the game ended in this pass.
static bool game_paced_pass(GameLoop *loop)
{
   FramePass pass;
   pass.pause_ended = loop->pause.paused;
   if (game_look_at_pause(loop))
      return game_paused_pass(loop);
   // Checked first: a step that falls due after the check waits for the
   // next look, so that every step that runs is followed by its frame.
   pass.stepped = clock_steps_due() > 0;
   if (pass.stepped && game_steps(loop))
      return true;
   pass.picked = false;
   pass.now_us = frame_pace_now();
   pass.pointer_x = mouse_x;
   pass.pointer_y = mouse_y;
   // The last frame drew what the World shows now, so a press can be
   // picked without a new one; the pick then wants a frame of its own.
   if (!frame_pace_due(&loop->frames, &pass)) {
      bool was_held = loop->mouse_held;
      game_click(loop->world, &loop->mouse_held);
      pass.picked = loop->mouse_held && !was_held;
   }
   if (!frame_pace_due(&loop->frames, &pass)) {
      // Until the next step, a click or a key; the pointer only matters once
      // it moves from where the last frame drew it.
      bool moved = frame_pace_pointer_moved(&loop->frames, &pass);
      wake_rest(frame_pace_wait_us(&loop->frames, &pass), WAKE_FOR_STEP | (moved ? 0 : WAKE_FOR_MOVE));
      return false;
   }
   clock_count_frame();
   game_frame(loop->world, &loop->mouse_held);
   frame_pace_drawn(&loop->frames, &pass);
   return false;
}

// Alt+Enter in play or paused: the game goes on where it stood in the other kind of mode, or in
// the old one with a line that says why not. Steps that fell due during the switch are dropped.
static void game_toggle_full_screen(GameLoop *loop)
{
   bool switched = display_toggle_full_screen();
   // The mode dropped the focus watch. The focus the library's new window takes from the old
   // one is no loss: game_look_at_pause asks where the focus went.
   focus_watch_install();
   clock_drop_steps();
   frame_pace_reset(&loop->frames);
   // The paused frame is still in the back buffer, notice and all; a failure's line goes over it.
   if (!switched && loop->pause.paused)
      display_draw_mode_notice(backbuffer);
   if (loop->pause.paused)
      game_show_backbuffer();
}

// The toggles typed in this pass, each press once (a tap too short for key[] too): M mutes or
// unmutes, also paused (the mark shows over the paused frame); F11 switches the wireframe in
// play, as when the world watched it at each step; Alt+Enter switches to or from full screen.
static void game_watch_toggles(GameLoop *loop)
{
   TogglePresses presses;
   toggle_keys_read(&loop->toggles, &presses);
   // The first click or key shows the player has found the controls.
   if (presses.typed > 0 || (mouse_b & 1))
      first_hint_until_us = 0;
   for (int i = 0; i < presses.count[ACTION_MUTE]; i++)
      sound_toggle_mute();
   if (presses.count[ACTION_MUTE] > 0 && loop->pause.paused)
      game_redraw_paused(loop->world, true);
   if (!loop->pause.paused && presses.count[ACTION_WIREFRAME] % 2 == 1)
      loop->world->wireframe = !loop->world->wireframe;
   if (presses.count[ACTION_FULL_SCREEN] > 0 && (key_shifts & KB_ALT_FLAG))
      game_toggle_full_screen(loop);
}

// A pass of the first kind of frames: a frame each pass, as fast as the
// machine draws them. Returns whether the game ended in this pass.
static bool game_fast_pass(GameLoop *loop)
{
   clock_count_frame();
   if (game_look_at_pause(loop))
      return game_paused_pass(loop);
   if (game_steps(loop))
      return true;
   game_frame(loop->world, &loop->mouse_held);
   return false;
}

// Plays the game in the loop from its first pass to its last.
static void game_play(GameLoop *loop)
{
   for (;;) {
      wake_look();
      bool ended = frames_kind == FRAMES_ON_CHANGE ? game_paced_pass(loop) : game_fast_pass(loop);
      if (ended)
         return;
      game_watch_toggles(loop);
   }
}

void game_run(void)
{
   GameLoop loop;
   loop.world = NULL;
   // A button still down when the next game starts gives no pick until
   // it has been released.
   loop.mouse_held = false;
   loop.paused_passes = 0;
   loop.paused_shown_us = 0;
   loop.help_wanted = false;
   turn_keys_install();

   // A replay file named on the command line plays first; the main menu
   // follows over what it left on the screen.
   const char *file = replay_command_file();
   bool play;
   if (file) {
      board_open_file(file);
      play = !close_requested && run_menu(false);
   } else {
      play = run_menu(true);
   }
   bool first = true;
   while (play) {
      game_start(&loop);
      if (first && game_first_ever)
         first_hint_start();
      first = false;
      game_play(&loop);
      play = game_over(loop.world);
      delete loop.world;
      loop.world = NULL;
   }
}
