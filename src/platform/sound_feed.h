// The feed of the game's sound stream from the library's background thread.
#ifndef DUNECOIL_SOUND_FEED_H
#define DUNECOIL_SOUND_FEED_H

// The library mixes its voices on its background thread (on Unix with
// threads), in rounds about every 10 ms; the game's stream must be fed on
// the same thread, between those rounds, so that a half is written before
// the library takes it. These calls hand sound/ that thread without sound/
// naming the library's internals.

// From the next round on, the background thread calls `feed` once a round,
// beside its own mixing, until sound_feed_detach. One feed at a time; the
// main thread calls it, inside sound_feed_hold / sound_feed_release.
void sound_feed_attach(void (*feed)(void));

// No more calls of the feed once this returns.
void sound_feed_detach(void);

// Holds the background thread's rounds off (the feed and the library's
// own mixing) until the matching sound_feed_release, while the main thread
// changes what the feed reads. Pairs do not nest.
void sound_feed_hold(void);
void sound_feed_release(void);

#endif
