// Anti-aliased lines: Wu's lines in 16.16 fixed point, one member per depth.
#ifndef DUNECOIL_AA_LINE_H
#define DUNECOIL_AA_LINE_H

#include <allegro.h>

// Draws a one-pixel anti-aliased line into a memory bitmap; colour is a
// makecol value for the bitmap's depth. Horizontal and vertical lines go
// through hline and vline. Pixels of the line that fall outside the bitmap
// are skipped, so a line partly outside draws exactly the inside pixels of
// the whole line; nothing outside the bitmap is read or written.
// |x2 - x1| and |y2 - y1| must be below 32768.
void aa_line(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);

// The members for 8 (adds white on a 0..63 grey ramp; colour unused),
// 15, 16, 24 and 32 bits per pixel. Sloped and single-point lines only
// reach them through aa_line, but they take any line.
void aa_line8(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);
void aa_line15(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);
void aa_line16(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);
void aa_line24(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);
void aa_line32(BITMAP *bmp, int x1, int y1, int x2, int y2, int colour);

#endif
