// Glow sprites: the snake's body segments blended row by row, without a blender call per pixel.
#ifndef DUNECOIL_GLOW_H
#define DUNECOIL_GLOW_H

#include <allegro.h>

// Draws sprite unscaled with its top-left corner at (x, y), adding its
// light to target: exactly the pixels that draw_trans_sprite gives after
// set_additive_blender, at 15, 16, 24 and 32 bits, clipped to target's
// clip rectangle (to the whole bitmap when clipping is off), with pixels
// of the sprite's mask colour left out. What the row loop cannot do
// exactly goes through set_additive_blender and draw_trans_sprite instead:
// bitmaps that are not both memory bitmaps of one such depth, or a
// channel layout other than whole bytes at 24 and 32 bits. Short of that
// fallback, Allegro's blender state is left alone. Allocates nothing.
void glow_draw_additive(BITMAP *target, BITMAP *sprite, int x, int y);

// Asks the processor to fetch the rows of target that glow_draw_additive
// or glow_draw_translucent would blend the sprite into at (x, y), so that a
// caller can start them some sprites ahead. Reads and writes no pixel;
// does nothing where those two would hand the sprite to the library.
void glow_prefetch(BITMAP *target, BITMAP *sprite, int x, int y);

// The same for Allegro's own translucency: exactly the pixels of
// set_trans_blender(0, 0, 0, alpha) then draw_trans_sprite. alpha is
// 0 (background only) to 255 (sprite only); the jelly-like snake uses 63.
// Falls back to those two calls for bitmaps that are not both memory
// bitmaps of one such depth.
void glow_draw_translucent(BITMAP *target, BITMAP *sprite, int x, int y, int alpha);

#endif
