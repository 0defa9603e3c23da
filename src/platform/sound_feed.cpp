// The feed of the game's sound stream, registered with the library's background thread.
#include "platform/sound_feed.h"

#include <allegro.h>
#include <allegro/platform/aintunix.h>

// The feed sound/ attached; written by the main thread while the rounds
// are held off or before the round function is registered.
static void (*stream_feed)(void);

// The library calls its round functions with whether it runs threaded.
static void feed_round(int threaded)
{
   (void)threaded;
   stream_feed();
}

void sound_feed_attach(void (*feed)(void))
{
   stream_feed = feed;
   _unix_bg_man->register_func(feed_round);
}

void sound_feed_detach(void)
{
   _unix_bg_man->unregister_func(feed_round);
}

void sound_feed_hold(void)
{
   _unix_bg_man->disable_interrupts();
}

void sound_feed_release(void)
{
   _unix_bg_man->enable_interrupts();
}
