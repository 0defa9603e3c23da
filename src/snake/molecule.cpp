// Molecules: the table of gases, the drawing of their formula labels and their random placement on the shell.
#include "snake/molecule.h"

#include <math.h>

#include <allegro.h>

#include "files/fatal.h"
#include "math/random.h"
#include "snake/snake.h"

// Ordered by worth: a molecule of kind k grows the snake by k segments.
const char *const GAS_NAMES[GAS_KINDS] = {
   // kinds 0 to 7
   "N2",  "O2",  "Ar",  "CO2", "Ne",  "He",  "CH4", "Kr",
   // kinds 8 to 15
   "NO",  "H2",  "Xe",  "H2O", "O3",  "O",   "N",   "H",
};

enum {
   KIND_MASK = GAS_KINDS - 1,   // the kind is the low four bits of one rand()
   LABEL_HEIGHT = 12,           // an 8-pixel glyph plus the 4-pixel subscript drop
   GLYPH_WIDTH = 8,             // the library's built-in font
   SUBSCRIPT_DROP = 4           // digits sit this much lower than letters
};

// The label's background is the mask colour of memory sprites, so only
// the glyphs show when the label is drawn.
static int label_background(void)
{
   return makecol(255, 0, 255);
}

static int label_ink(void)
{
   return makecol(255, 255, 255);
}

// Writes the formula one character at a time so that each digit can be
// dropped to read as a subscript; only glyph pixels are written.
static void label_write(BITMAP *label, const char *formula)
{
   const int ink = label_ink();
   for (int j = 0; formula[j] != '\0'; j++) {
      const char glyph[2] = { formula[j], '\0' };
      const int y = uisdigit((unsigned char)formula[j]) ? SUBSCRIPT_DROP : 0;
      textout_ex(label, font, glyph, GLYPH_WIDTH * j, y, ink, -1);
   }
}

// The label of the molecule's kind, in place of the one it held.
static void molecule_label(Molecule *molecule)
{
   const char *formula = GAS_NAMES[molecule->kind];
   const int width = text_length(font, formula);
   destroy_bitmap(molecule->label);
   molecule->label = create_bitmap(width, LABEL_HEIGHT);
   if (!molecule->label)
      fatal_error("not enough memory");
   clear_to_color(molecule->label, label_background());
   label_write(molecule->label, formula);
   // Callers that still print through the older text calls expect the
   // transparent background that the label drawing has always left behind.
   _textmode = -1;
}

void vec3_from_spherical(Vec3 *out, float longitude, float latitude, float radius)
{
   const double across = cos((double)latitude);
   out->x = (float)(radius * across * cos((double)longitude));
   out->y = (float)(radius * across * sin((double)longitude));
   out->z = (float)(radius * sin((double)latitude));
}

void molecule_spawn(Molecule *molecule)
{
   molecule->kind = rand() & KIND_MASK;
   // Each fraction is a single-precision product; pi enters in double.
   // Latitude is drawn before longitude.
   const float latitude = (float)(rand() * RANDOM_SCALE * M_PI - M_PI / 2);
   const float longitude = (float)(rand() * RANDOM_SCALE * 2 * M_PI);
   vec3_from_spherical(&molecule->pos, longitude, latitude, PLANET_RADIUS_SURFACE);
   // The label draws nothing from rand(), so making it after the
   // position keeps the draws of a labelled and an unlabelled spawn alike.
   if (!molecule->unlabelled)
      molecule_label(molecule);
}
