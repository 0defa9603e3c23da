// Headroom: the mixer's pan law, and the volume left for one more voice.
#include "sound/headroom.h"

#include <math.h>

void headroom_pan_gains(int pan, float *left, float *right)
{
   pan = pan < 0 ? 0 : pan > HEADROOM_PAN_RIGHT ? HEADROOM_PAN_RIGHT : pan;
   // A quarter turn from left to right, each half of the range an eighth,
   // so that 128 is the exact middle and 0 and 255 the exact edges.
   double eighth = M_PI / 4.0;
   double angle = pan <= HEADROOM_PAN_CENTRE
                     ? eighth * pan / HEADROOM_PAN_CENTRE
                     : eighth + eighth * (pan - HEADROOM_PAN_CENTRE) /
                                   (HEADROOM_PAN_RIGHT - HEADROOM_PAN_CENTRE);
   *left = pan == HEADROOM_PAN_RIGHT ? 0.0f : (float)cos(angle);
   *right = pan == 0 ? 0.0f : (float)sin(angle);
}

ChannelLoad headroom_load(float peak, int volume, int pan)
{
   float level = peak * volume / (float)HEADROOM_VOLUME_FULL;
   float left, right;
   headroom_pan_gains(pan, &left, &right);
   ChannelLoad load;
   load.left = level * left;
   load.right = level * right;
   return load;
}

// The fraction of its full level a load may keep within what is free on
// one side.
static float side_fit(float wanted, float used)
{
   float room = 1.0f - used;
   if (wanted <= room)
      return 1.0f;
   return room > 0.0f ? room / wanted : 0.0f;
}

int headroom_volume(float peak, int pan, int wanted, ChannelLoad used)
{
   ChannelLoad load = headroom_load(peak, wanted, pan);
   float fit = side_fit(load.left, used.left);
   float right = side_fit(load.right, used.right);
   fit = right < fit ? right : fit;
   // Rounded down: the sum must stay within full scale.
   return (int)(wanted * fit);
}
