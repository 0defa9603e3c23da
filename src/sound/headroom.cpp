// Headroom: the mixer's pan law, and the volume left for one more voice.
#include "sound/headroom.h"

ChannelLoad headroom_load(float peak, int volume, int pan)
{
   float level = peak * volume / (float)HEADROOM_VOLUME_FULL;
   ChannelLoad load;
   load.left = level * (HEADROOM_PAN_RIGHT - pan) / (float)HEADROOM_PAN_RIGHT;
   load.right = level * pan / (float)HEADROOM_PAN_RIGHT;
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
