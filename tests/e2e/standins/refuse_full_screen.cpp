// A stand-in for the library's mode setting, preloaded into the game so that a test sees a full-screen mode refused.
#include <dlfcn.h>
#include <string.h>

#include <allegro.h>

// The reason the library would give; the game shows it after its own words.
static const char REFUSAL[] = "no full-screen mode in this test";

// Every full-screen request fails as a display without one would fail it; the rest go on to
// the library.
extern "C" int set_gfx_mode(int card, int w, int h, int v_w, int v_h)
{
   typedef int (*SetModeFunction)(int, int, int, int, int);
   static SetModeFunction library_set_mode = (SetModeFunction)dlsym(RTLD_NEXT, "set_gfx_mode");
   if (card == GFX_AUTODETECT_FULLSCREEN) {
      strncpy(allegro_error, REFUSAL, ALLEGRO_ERROR_SIZE - 1);
      return -1;
   }
   return library_set_mode(card, w, h, v_w, v_h);
}
