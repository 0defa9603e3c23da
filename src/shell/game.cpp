// Game loop: fixed-rate logic steps, free-running frames, picks, screenshots and the end of each game.
#include "shell/game.h"

#include <thread>

#include <allegro.h>

#include "render/frame.h"
#include "shell/display.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "sound/sound.h"
#include "world/pick.h"
#include "world/world.h"

std::atomic<int> tick_counter{0};
std::atomic<int> frame_counter{0};
std::atomic<int> fps{0};
std::atomic<bool> close_requested{false};

// Where the two text lines of the loop sit, in pixels.
enum {
   TOPSCORE_LINE_Y  = 10,
   RESULT_LINE_Y    = 40
};

#define SCREENSHOT_FILE  "screen.bmp"
#define ESCAPE_KEYPRESS  ((KEY_ESC << 8) | 27)

void tick_timer(void)
{
   tick_counter++;
}

void fps_timer(void)
{
   fps = frame_counter.exchange(0);
}

// The callback runs on the library's input thread: raising the flag is all
// it may do.
static void close_button_pressed(void)
{
   close_requested = true;
}

static std::thread::id main_thread;
static int (*library_gui_mouse_b)(void);

// The dialog manager reads the mouse buttons through this hook on every
// pass of every dialog, the library's own mode dialog and alert included.
// Once the window is to close, each pass on the main thread finds an
// Escape waiting, which closes the dialog as Cancel or Back would. The
// double-click timer calls the hook too; its thread must not type keys.
static int gui_mouse_b_closing(void)
{
   if (close_requested && std::this_thread::get_id() == main_thread &&
       !keypressed())
      simulate_keypress(ESCAPE_KEYPRESS);
   return library_gui_mouse_b();
}

void close_button_install(void)
{
   main_thread = std::this_thread::get_id();
   set_close_button_callback(close_button_pressed);
   library_gui_mouse_b = gui_mouse_b;
   gui_mouse_b = gui_mouse_b_closing;
}

static World *game_start(void)
{
   World *world = new World;
   world_create(world, settings.lod);
   tick_counter = 0;
   frame_counter = 0;
   fps = 0;
   return world;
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

// The end of a game, by death, Escape or the close button. Returns the
// next game, or null when the player quits (the finished World is then
// released here, so the caller never holds a dead one).
static World *game_over(World *world)
{
   // The Escape that ended the game must not also close the menu.
   while (key[KEY_ESC] && !close_requested)
      ;
   // Keys typed during play sit unread in the buffer; in the menu they
   // would act as shortcuts.
   clear_keybuf();

   bool topscore = game_score(world);
   bool play = false;
   if (!close_requested) {
      if (topscore)
         sound_new_top_score();
      game_show_result(world->snake.score, topscore);
      // The menu keeps a copy of this screen, result line and all.
      play = run_menu(false);
   }
   delete world;
   return play ? game_start() : NULL;
}

// Runs every logic step that is due. Returns the World to draw next, or
// null when the player has quit.
static World *game_steps(World *world)
{
   while (tick_counter > 0) {
      tick_counter--;
      int result = world_tick(world);
      sound_play_events(world);
      if (result == -1 && !key[KEY_ESC] && !close_requested)
         continue;
      world = game_over(world);
      if (!world)
         return NULL;
   }
   return world;
}

// One press of the left button is one pick, in the first frame that sees it.
static void game_click(World *world, bool *mouse_held)
{
   if (!(mouse_b & 1)) {
      *mouse_held = false;
      return;
   }
   if (!*mouse_held) {
      world_pick(world, mouse_x, mouse_y);
      sound_play_events(world);
   }
   *mouse_held = true;
}

// M mutes and unmutes once per press.
static void game_watch_mute(bool *m_held)
{
   if (!key[KEY_M]) {
      *m_held = false;
      return;
   }
   if (!*m_held)
      sound_toggle_mute();
   *m_held = true;
}

static void game_draw_status(void)
{
   int white = makecol(255, 255, 255);
   if (settings.top_score != 0)
      textprintf_centre_ex(backbuffer, font, SCREEN_W / 2, TOPSCORE_LINE_Y,
                           white, 0, "topscore: %d", settings.top_score);
   int rate = fps;
   if (rate != 0)
      textprintf_ex(backbuffer, font, 0, 0, white, 0, "%d fps", rate);
}

// Draws the frame into the back buffer and shows it. The pointer is drawn
// into the frame first, so that a screenshot holds it too.
static void game_frame(World *world, bool *mouse_held)
{
   clear_bitmap(backbuffer);
   world_render(world, backbuffer);
   game_click(world, mouse_held);
   game_draw_status();
   show_mouse(backbuffer);
   if (key[KEY_F12])
      save_bitmap(SCREENSHOT_FILE, backbuffer, NULL);
   blit(backbuffer, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
   show_mouse(screen);
}

void game_run(void)
{
   // Held across games: a button still down when the next game starts
   // gives no pick until it has been released.
   bool mouse_held = false;
   // An M still held from the menu, where it already acted, must not
   // act again when the game starts.
   bool m_held = true;

   if (!run_menu(true))
      return;
   World *world = game_start();
   for (;;) {
      frame_counter++;
      world = game_steps(world);
      if (!world)
         return;
      game_watch_mute(&m_held);
      game_frame(world, &mouse_held);
   }
}
