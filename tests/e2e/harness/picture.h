// Pictures read back from the game, pixel classes, and finding the 8x8 font's text in them.
#ifndef DUNECOIL_E2E_PICTURE_H
#define DUNECOIL_E2E_PICTURE_H

#include <stdint.h>

#include <string>
#include <vector>

// Pixels as 0xRRGGBB, row by row from the top.
struct Picture {
   int width = 0;
   int height = 0;
   std::vector<uint32_t> rgb;

   bool empty() const { return rgb.empty(); }
   uint32_t at(int x, int y) const { return rgb[(size_t)y * width + x]; }
};

// Loads a BMP file (any depth Allegro reads). False if it cannot.
bool picture_load(const std::string &path, Picture *out);

// Saves as a 24-bit BMP, to look at after a failure.
bool picture_save(const Picture &picture, const std::string &path);

// Pixel classes. The game runs at 16 bits per pixel, so channels are
// compared with some slack.
bool pixel_black(uint32_t rgb);
bool pixel_white(uint32_t rgb);
bool pixel_grey(uint32_t rgb);           // lit planet faces: r = g = b, not black
bool pixel_snake_green(uint32_t rgb);    // the radioactive glow: green only
bool pixel_marker_red(uint32_t rgb);     // the pick marker: red only
bool pixel_yellow(uint32_t rgb);
bool pixel_green(uint32_t rgb);          // full green of a new top score
bool pixel_dark(uint32_t rgb);           // dialog text
bool pixel_light(uint32_t rgb);          // dialog faces

// Pixels of the rectangle [x0, x1) x [y0, y1) that `test` accepts.
int picture_count(const Picture &picture, int x0, int y0, int x1, int y1,
                  bool (*test)(uint32_t));

// Pixels inside the circle that differ between two same-sized pictures by
// more than `slack` in some channel, as a fraction of the circle's pixels.
double picture_changed(const Picture &a, const Picture &b, int cx, int cy,
                       int radius, int slack);

// How text looks: which pixels are ink and which the paper around it, and
// which rows of the 8-pixel cell are compared.
struct TextStyle {
   bool (*ink)(uint32_t);
   bool (*paper)(uint32_t);
   int first_row;
   int last_row;
};
extern const TextStyle WHITE_ON_BLACK;   // the game's status lines
extern const TextStyle YELLOW_ON_BLACK;  // a failed game's result line
extern const TextStyle GREEN_ON_BLACK;   // a new top score's result line
extern const TextStyle DARK_ON_LIGHT;    // dialog buttons and texts
extern const TextStyle SELECTED_ROW;     // a list's selected row: light on dark,
                                         // its dotted frame over the top row

// Width in pixels of text (UTF-8) in the 8x8 font.
int text_width(const std::string &text);

// True when every pixel of the text's box, top-left at x, y, is ink where
// the font sets a pixel and paper elsewhere.
bool text_at(const Picture &picture, const std::string &text, int x, int y,
             const TextStyle &style);

// Looks for the text with its top-left corner in [x0, x1) x [y0, y1).
bool text_find(const Picture &picture, const std::string &text,
               int x0, int y0, int x1, int y1, const TextStyle &style,
               int *found_x = nullptr, int *found_y = nullptr);

// Reads up to max_chars cells of printable text from x, y; stops at the
// first cell that is no character of the font.
std::string text_read(const Picture &picture, int x, int y, int max_chars,
                      const TextStyle &style);

#endif
