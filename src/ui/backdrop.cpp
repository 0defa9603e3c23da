// The picture behind every menu screen, at the size of the screen of today.
#include "ui/backdrop.h"

#include "ui/help.h"

// After a change of resolution the old picture is stretched over the new
// screen rather than left in a corner.
void menu_draw_backdrop(BITMAP *backdrop)
{
   BITMAP *b = backdrop;
   if (b->w == SCREEN_W && b->h == SCREEN_H)
      blit(b, screen, 0, 0, 0, 0, b->w, b->h);
   else
      stretch_blit(b, screen, 0, 0, b->w, b->h, 0, 0, SCREEN_W, SCREEN_H);
   help_draw_hint(screen);
}
