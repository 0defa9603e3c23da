// The library's background thread: it rests between its rounds instead of looking every millisecond.
#ifndef DUNECOIL_LIBRARY_THREAD_H
#define DUNECOIL_LIBRARY_THREAD_H

// The library's background thread (on Unix with threads) runs its rounds
// (X input, the sound mixer, the game's stream feed) every 10 ms, but
// wakes every millisecond to see whether a round is due: a thousand
// wake-ups a second, a few points of a core even in a paused game. Once
// this is called, that thread's looks rest until a millisecond before its
// next round falls due and look as before from there, so the rounds come
// when they did (the thread keeps its own count of the time; the sound
// card's feed needs that) with a fraction of the wake-ups.
// Call once, after allegro_init; the main thread calls it, and nothing of
// the game's other threads changes.
void library_thread_calm(void);

// Whether a call of select(nfds, sets, timeout) is that thread's look:
// on that thread, with no descriptors and a 1 ms timeout. Pure but for the
// thread asked about; exposed for the tests.
struct timeval;
bool library_thread_is_look(int nfds, const void *readfds, const void *writefds,
                            const void *exceptfds, const struct timeval *timeout);

// What the library's thread runs at each of its rounds, once
// library_thread_calm has registered it: the first thread to run it is
// taken for the library's from then on, and the time of each round is
// noted. Exposed for the tests, which run it on a thread of their own.
void library_thread_round(int threaded);

// The name under which the C library exports the select this build's
// calls reach: "select", or "__select64" where the headers give 64-bit
// time on a system whose own time is 32 bits (_TIME_BITS=64), and rename
// every call of select to it. The stand-in is defined under that name
// and finds the C library's own by it. Exposed for the tests.
const char *library_thread_select_name(void);

#endif
