// What an idle window costs the library alone: a bare Allegro window with
// the game's two timers, resting until it is killed. The pause tests
// measure the game against it.
#include <allegro.h>

static volatile int ticks;

static void tick(void)
{
   ticks++;
}

static void second(void)
{
}

int main(void)
{
   if (allegro_init() != 0 || install_timer() < 0 || install_keyboard() < 0 ||
       install_mouse() < 0)
      return 1;
   set_color_depth(16);
   if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) < 0)
      return 1;
   if (install_int_ex(tick, BPS_TO_TIMER(50)) < 0 || install_int_ex(second, SECS_TO_TIMER(1)) < 0)
      return 1;
   for (;;)
      rest(1000);
}
END_OF_MAIN()
