// Mute mark: drawing the sign, and putting back what it covered once the sound is on again.
#include "ui/mute_mark.h"

#include "input/key_table.h"
#include "sound/sound.h"

enum { MARK_PAD = 2 };   // pixels of the box around the text

// What lies beneath the mark's place, made once per depth and kept: no
// frame allocates. `frame_marked` says the last frame of play was shown
// with the mark, so the screen's pixels there are the mark's own, and
// `beneath` holds that frame's pixels under it.
static struct {
   BITMAP *beneath;
   bool frame_marked;
   bool saved;          // beneath holds the pixels of the place as it is now
} mark;

void mute_mark_rect(int target_w, int *x, int *y, int *w, int *h)
{
   *w = text_length(font, MUTE_MARK_TEXT) + 2 * MARK_PAD;
   *h = text_height(font) + 2 * MARK_PAD;
   *x = target_w - *w;
   *y = 0;
}

// A bitmap of the mark's size at the target's depth, kept from the last
// call when it still fits.
static bool beneath_ready(BITMAP *target)
{
   int x, y, w, h;
   mute_mark_rect(target->w, &x, &y, &w, &h);
   if (mark.beneath && bitmap_color_depth(mark.beneath) == bitmap_color_depth(target))
      return true;
   destroy_bitmap(mark.beneath);
   mark.beneath = create_bitmap_ex(bitmap_color_depth(target), w, h);
   return mark.beneath != NULL;
}

static void mark_save(BITMAP *target)
{
   int x, y, w, h;
   mute_mark_rect(target->w, &x, &y, &w, &h);
   mark.saved = beneath_ready(target);
   if (mark.saved)
      blit(target, mark.beneath, x, y, 0, 0, w, h);
}

static void mark_draw(BITMAP *target)
{
   int x, y, w, h;
   mute_mark_rect(target->w, &x, &y, &w, &h);
   int depth = bitmap_color_depth(target);
   rectfill(target, x, y, x + w - 1, y + h - 1, makecol_depth(depth, 0, 0, 0));
   textout_ex(target, font, MUTE_MARK_TEXT, x + MARK_PAD, y + MARK_PAD,
              makecol_depth(depth, 255, 255, 255), -1);
}

void mute_mark_draw_in_frame(BITMAP *frame)
{
   mark.frame_marked = sound_muted();
   if (!mark.frame_marked)
      return;
   mark_save(frame);
   mark_draw(frame);
}

void mute_mark_draw(BITMAP *target)
{
   if (sound_muted())
      mark_draw(target);
}

void mute_mark_menu_start(void)
{
   // After a game shown with the mark, the menu's picture of the screen
   // holds the mark too: what lay beneath is the frame's, saved in play.
   if (mark.frame_marked && mark.saved)
      return;
   mark.frame_marked = false;
   mark_save(screen);
}

void mute_mark_menu_show(void)
{
   if (sound_muted()) {
      mark_draw(screen);
      return;
   }
   if (!mark.saved)
      return;
   int x, y, w, h;
   mute_mark_rect(SCREEN_W, &x, &y, &w, &h);
   blit(mark.beneath, screen, 0, 0, x, y, w, h);
}

// The mute key of the table; while that is M, whatever key types an M, as a menu letter goes.
static bool is_mute_key(int c)
{
   int ascii = c & 0xff;
   if (key_table.keys[ACTION_MUTE][0] == KEY_M && (ascii == 'm' || ascii == 'M'))
      return true;
   return key_table_is(&key_table, ACTION_MUTE, c >> 8);
}

int d_sound_proc(int msg, DIALOG *d, int c)
{
   (void)d;
   switch (msg) {
   case MSG_START:
      mute_mark_menu_start();
      break;
   case MSG_DRAW:
      mute_mark_menu_show();
      break;
   case MSG_XCHAR:
      if (!is_mute_key(c))
         break;
      sound_toggle_mute();
      return D_USED_CHAR | D_REDRAWME;
   case MSG_IDLE:
      sound_update();
      break;
   }
   return D_O_K;
}
