// Additive blenders: the radioactive snake adds its light to whatever lies behind it.
#include "render/blend.h"

// Channel masks by field width, and the shifts that bring an 8-bit sum
// back to the field.
static const unsigned long MASK_5    = 31;
static const unsigned long MASK_6    = 63;
static const unsigned long MASK_8    = 255;
static const int           DOWN_TO_5 = 3;
static const int           DOWN_TO_6 = 2;
static const unsigned long FULL      = 255;

static unsigned long saturate(unsigned long sum)
{
   return sum > FULL ? FULL : sum;
}

// A 5-bit field at bit position p, summed in 8 bits through the scale table.
static unsigned long add_field5(unsigned long x, unsigned long y, int p)
{
   unsigned long s = (unsigned long)_rgb_scale_5[(x >> p) & MASK_5]
                   + (unsigned long)_rgb_scale_5[(y >> p) & MASK_5];
   return (saturate(s) >> DOWN_TO_5) << p;
}

// The 6-bit green field of the 16-bit format.
static unsigned long add_field6(unsigned long x, unsigned long y, int p)
{
   unsigned long s = (unsigned long)_rgb_scale_6[(x >> p) & MASK_6]
                   + (unsigned long)_rgb_scale_6[(y >> p) & MASK_6];
   return (saturate(s) >> DOWN_TO_6) << p;
}

static unsigned long add_field8(unsigned long x, unsigned long y, int p)
{
   return saturate(((x >> p) & MASK_8) + ((y >> p) & MASK_8)) << p;
}

// The shifts are read on every call: the graphics driver may move the
// channels when it sets a mode.
unsigned long additive_blender15(unsigned long x, unsigned long y, unsigned long n)
{
   (void)n;
   return add_field5(x, y, _rgb_r_shift_15)
        | add_field5(x, y, _rgb_g_shift_15)
        | add_field5(x, y, _rgb_b_shift_15);
}

unsigned long additive_blender16(unsigned long x, unsigned long y, unsigned long n)
{
   (void)n;
   return add_field5(x, y, _rgb_r_shift_16)
        | add_field6(x, y, _rgb_g_shift_16)
        | add_field5(x, y, _rgb_b_shift_16);
}

// Serves 32 bits too, through the 24-bit positions: the alpha byte is
// never copied, so it comes out 0.
unsigned long additive_blender24(unsigned long x, unsigned long y, unsigned long n)
{
   (void)n;
   return add_field8(x, y, _rgb_r_shift_24)
        | add_field8(x, y, _rgb_g_shift_24)
        | add_field8(x, y, _rgb_b_shift_24);
}

void set_additive_blender(int r, int g, int b, int a)
{
   set_blender_mode(additive_blender15, additive_blender16, additive_blender24,
                    r, g, b, a);
}
