// Pictures and text matching, with headless Allegro drawing the font the game draws with.
#include "picture.h"

#include <stdlib.h>

#include <algorithm>

#include <allegro.h>

// Turns bitmaps into plain arrays of 0xRRGGBB words and answers questions about them by colour
// class rather than by exact colour. Text is recognised without any character recognition: Allegro
// draws the expected string into a small mask, and each mask pixel picks whether the picture's
// pixel must pass the style's ink test or its paper test. Searching slides one such mask over a
// range of positions, and reading tries the printable characters cell by cell. Allegro has to be
// installed before bitmaps are loaded, saved or matched.
enum { GLYPH_SIZE = 8, FIRST_PRINTABLE = 32, LAST_PRINTABLE = 126 };

static int red(uint32_t rgb) { return (int)(rgb >> 16 & 0xff); }
static int green(uint32_t rgb) { return (int)(rgb >> 8 & 0xff); }
static int blue(uint32_t rgb) { return (int)(rgb & 0xff); }
static int brightest(uint32_t rgb) { return std::max(red(rgb), std::max(green(rgb), blue(rgb))); }
static int darkest(uint32_t rgb) { return std::min(red(rgb), std::min(green(rgb), blue(rgb))); }

bool pixel_black(uint32_t rgb) { return brightest(rgb) < 40; }
bool pixel_white(uint32_t rgb) { return darkest(rgb) > 215; }
// Grey means nearly equal channels above black: 120, 125, 130 passes with a spread of 10, and so
// does pure white.
bool pixel_grey(uint32_t rgb) { return darkest(rgb) > 40 && brightest(rgb) - darkest(rgb) <= 12; }
bool pixel_dark(uint32_t rgb) { return brightest(rgb) < 90; }
bool pixel_light(uint32_t rgb) { return darkest(rgb) > 150; }

bool pixel_snake_green(uint32_t rgb)
{
   return green(rgb) > 120 && red(rgb) < 40 && blue(rgb) < 40;
}

bool pixel_marker_red(uint32_t rgb)
{
   // The limit moves with the brightness: at red 200 both other channels must stay below 100.
   return red(rgb) > 120 && green(rgb) < red(rgb) / 2 && blue(rgb) < red(rgb) / 2;
}

bool pixel_yellow(uint32_t rgb)
{
   return red(rgb) > 215 && green(rgb) > 215 && blue(rgb) < 40;
}

bool pixel_green(uint32_t rgb)
{
   return green(rgb) > 215 && red(rgb) < 40 && blue(rgb) < 40;
}

const TextStyle WHITE_ON_BLACK  = { pixel_white,  pixel_black, 0, 7 };
const TextStyle YELLOW_ON_BLACK = { pixel_yellow, pixel_black, 0, 7 };
const TextStyle GREEN_ON_BLACK  = { pixel_green,  pixel_black, 0, 7 };
const TextStyle DARK_ON_LIGHT   = { pixel_dark,   pixel_light, 0, 7 };
// Rows 0 and 7 of the character cell are left out of the comparison for this style, so whatever is
// drawn there cannot spoil a match.
const TextStyle SELECTED_ROW    = { pixel_light,  pixel_dark,  1, 6 };

bool picture_load(const std::string &path, Picture *out)
{
   // load_bitmap converts to the current colour depth, and the getr32 family below only unpacks
   // 32-bit pixels. The setting is global to Allegro and stays in force afterwards.
   set_color_depth(32);
   BITMAP *bmp = load_bitmap(path.c_str(), nullptr);
   if (!bmp)
      return false;
   out->width = bmp->w;
   out->height = bmp->h;
   out->rgb.resize((size_t)bmp->w * bmp->h);
   for (int y = 0; y < bmp->h; y++)
      for (int x = 0; x < bmp->w; x++) {
         int c = getpixel(bmp, x, y);
         // Repacked because Allegro's own channel order can differ between systems. Rows follow
         // each other without padding: in a picture 640 wide, pixel (2, 1) lands at index 642.
         out->rgb[(size_t)y * bmp->w + x] =
            (uint32_t)(getr32(c) << 16 | getg32(c) << 8 | getb32(c));
      }
   destroy_bitmap(bmp);
   return true;
}

bool picture_save(const Picture &picture, const std::string &path)
{
   if (picture.empty())
      return false;
   BITMAP *bmp = create_bitmap_ex(32, picture.width, picture.height);
   if (!bmp)
      return false;
   for (int y = 0; y < picture.height; y++)
      for (int x = 0; x < picture.width; x++) {
         uint32_t c = picture.at(x, y);
         putpixel(bmp, x, y, makecol32(red(c), green(c), blue(c)));
      }
   bool ok = save_bitmap(path.c_str(), bmp, nullptr) == 0;
   destroy_bitmap(bmp);
   return ok;
}

int picture_count(const Picture &picture, int x0, int y0, int x1, int y1,
                  bool (*test)(uint32_t))
{
   int count = 0;
   // The right and bottom bounds are exclusive, and the rectangle is clipped to the picture, so
   // one lying wholly outside counts 0.
   for (int y = std::max(y0, 0); y < std::min(y1, picture.height); y++)
      for (int x = std::max(x0, 0); x < std::min(x1, picture.width); x++)
         count += test(picture.at(x, y)) ? 1 : 0;
   return count;
}

double picture_changed(const Picture &a, const Picture &b, int cx, int cy,
                       int radius, int slack)
{
   // Pictures of different sizes count as wholly changed, which also keeps the reads from b within
   // its bounds.
   if (a.width != b.width || a.height != b.height)
      return 1.0;
   int inside = 0, changed = 0;
   for (int y = cy - radius; y <= cy + radius; y++)
      for (int x = cx - radius; x <= cx + radius; x++) {
         // Only the disc around the centre counts, cut off at the picture's edges. Radius 1 covers
         // 5 pixels, so a single changed one gives 0.2.
         if (x < 0 || y < 0 || x >= a.width || y >= a.height ||
             (x - cx) * (x - cx) + (y - cy) * (y - cy) > radius * radius)
            continue;
         uint32_t p = a.at(x, y), q = b.at(x, y);
         inside++;
         // One channel is enough, and a difference of exactly `slack` still counts as unchanged.
         if (abs(red(p) - red(q)) > slack || abs(green(p) - green(q)) > slack ||
             abs(blue(p) - blue(q)) > slack)
            changed++;
      }
   return inside ? (double)changed / inside : 0.0;
}

int text_width(const std::string &text)
{
   // A character of UTF-8 is one cell, however many bytes it takes.
   int chars = 0;
   // Continuation bytes have the form 10xxxxxx and are skipped: the two bytes C3 A9 make one cell,
   // 8 pixels.
   for (unsigned char c : text)
      if ((c & 0xC0) != 0x80)
         chars++;
   return GLYPH_SIZE * chars;
}

// The font's pixels for one text, drawn by Allegro itself.
static BITMAP *text_mask(const std::string &text)
{
   // Ink is drawn as 1 on a ground of 0. The width is at least 1 so that an empty text still gets
   // a bitmap, and the caller destroys it.
   BITMAP *mask = create_bitmap_ex(8, std::max(text_width(text), 1), GLYPH_SIZE);
   clear_bitmap(mask);
   textout_ex(mask, font, text.c_str(), 0, 0, 1, 0);
   return mask;
}

static bool mask_at(const Picture &picture, BITMAP *mask, int x, int y,
                    const TextStyle &style)
{
   // A text that would be partly cut off by the picture's edge never matches.
   if (x < 0 || y < 0 || x + mask->w > picture.width || y + mask->h > picture.height)
      return false;
   for (int my = style.first_row; my <= style.last_row; my++)
      for (int mx = 0; mx < mask->w; mx++) {
         uint32_t rgb = picture.at(x + mx, y + my);
         // Paper is tested as strictly as ink; otherwise a solid block of the ink colour would
         // match every text.
         bool ok = getpixel(mask, mx, my) ? style.ink(rgb) : style.paper(rgb);
         if (!ok)
            return false;
      }
   return true;
}

bool text_at(const Picture &picture, const std::string &text, int x, int y,
             const TextStyle &style)
{
   BITMAP *mask = text_mask(text);
   bool found = mask_at(picture, mask, x, y, style);
   destroy_bitmap(mask);
   return found;
}

bool text_find(const Picture &picture, const std::string &text,
               int x0, int y0, int x1, int y1, const TextStyle &style,
               int *found_x, int *found_y)
{
   BITMAP *mask = text_mask(text);
   bool found = false;
   // The bounds limit the text's top left corner, not its extent, so y1 = y0 + 1 searches a single
   // row of positions. The topmost match wins, then the leftmost; without one, found_x and found_y
   // keep their values.
   for (int y = y0; y < y1 && !found; y++)
      for (int x = x0; x < x1 && !found; x++)
         if (mask_at(picture, mask, x, y, style)) {
            found = true;
            if (found_x)
               *found_x = x;
            if (found_y)
               *found_y = y;
         }
   destroy_bitmap(mask);
   return found;
}

std::string text_read(const Picture &picture, int x, int y, int max_chars,
                      const TextStyle &style)
{
   std::string text;
   for (int cell = 0; cell < max_chars; cell++) {
      char match = 0;
      // Codes are tried in ascending order, so space comes first and a cell of bare paper reads as
      // a space. A line may therefore come back padded with spaces up to max_chars.
      for (int c = FIRST_PRINTABLE; c <= LAST_PRINTABLE && !match; c++)
         if (text_at(picture, std::string(1, (char)c), x + GLYPH_SIZE * cell, y, style))
            match = (char)c;
      // The first cell that fits no character ends the line, as does one reaching past the
      // picture's edge.
      if (!match)
         break;
      text += match;
   }
   return text;
}
