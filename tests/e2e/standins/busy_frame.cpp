// The heaviest frame beside the game's sound: the longest glowing snake drawn flat out in a 1920x1080x32 window while the sound plays a tick every quarter second.
//
// The game cannot be given a snake this long, so this program makes one
// through the game's own code and draws it as the game loop does: clear
// the back buffer, render the World, blit it to the window, on the main
// thread, with the game's own sound started on the default ALSA device.
// It prints, on stdout:
//
//   tick DUE_NS PLAYED_NS   a tick fell due (as a click comes, in the middle
//                           of a frame) and was started after that frame
//   frames COUNT MEAN_MS WORST_MS ITEMS
//
// the times on the monotonic clock, ITEMS what the frame drew (faces or
// edges, and body sprites). It ends with status 0, or 2 when no sound
// device opened and 1 when the window could not be made.
// world_create loads the planet's pictures from the working directory.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <allegro.h>

#include "settings/settings.h"
#include "render/frame.h"
#include "snake/snake.h"
#include "sound/sound.h"
#include "world/world.h"

#include "spiral.h"

namespace {

const int FRAME_W = 1920, FRAME_H = 1080, FRAME_DEPTH = 32;
// The finest level of detail, drawn in wireframe: of the frames a long
// glowing snake can be drawn in, the dearest (see the benchmark).
const int FRAME_LOD = 4;
const bool FRAME_WIREFRAME = true;
const int GLOWING_LOOK = 0;
const unsigned WORLD_SEED = 12345;
// The card starts playing silence first; the ticks begin once it plays.
const long long SETTLE_MS = 500, RUN_MS = 6000, TICK_APART_MS = 250;
const long long NS_PER_MS = 1000000LL;

long long now_ns(void)
{
   timespec ts;
   clock_gettime(CLOCK_MONOTONIC, &ts);
   return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(void)
{
   if (allegro_init() != 0 || install_timer() < 0)
      return 1;
   set_color_depth(FRAME_DEPTH);
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, FRAME_W, FRAME_H, 0, 0) < 0)
      return 1;
   BITMAP *back = create_bitmap(FRAME_W, FRAME_H);
   if (!back)
      return 1;
   sound_start();
   if (!digi_driver || digi_card == DIGI_NONE)
      return 2;
   // The ticks alone, each heard on its own: the music would fill the
   // silence between them.
   sound_set_music(false);

   settings.snake_style = GLOWING_LOOK;
   srand(WORLD_SEED);
   World *world = new World;
   world_create(world, FRAME_LOD);
   world->wireframe = FRAME_WIREFRAME;
   // The body as the benchmark lays it.
   spiral_lay_snake(&world->snake, SNAKE_MAX_LENGTH);

   long long start = now_ns();
   long long due = start + SETTLE_MS * NS_PER_MS, end = due + RUN_MS * NS_PER_MS;
   long long frames = 0, drawn_ns = 0, worst_ns = 0;
   for (long long t = start; t < end; t = now_ns()) {
      clear_bitmap(back);
      world_render(world, back);
      blit(back, screen, 0, 0, 0, 0, FRAME_W, FRAME_H);
      long long after = now_ns();
      if (after - t > worst_ns)
         worst_ns = after - t;
      drawn_ns += after - t;
      frames++;
      if (after >= due) {
         sound_menu_choice();
         printf("tick %lld %lld\n", due, now_ns());
         // A frame longer than the gap between ticks starts one, as a
         // game takes one click per frame.
         while (due <= after)
            due += TICK_APART_MS * NS_PER_MS;
      }
   }
   printf("frames %lld %.2f %.2f %d\n", frames, drawn_ns / 1e6 / (double)frames, worst_ns / 1e6,
          (int)world->item_count);
   fflush(stdout);
   sound_stop();
   delete world;
   destroy_bitmap(back);
   return 0;
}
END_OF_MAIN()
