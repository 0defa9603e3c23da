// The shared picture the library hands to the X server: gone with the game, however the game ends.
#ifndef DUNECOIL_SHARED_IMAGE_H
#define DUNECOIL_SHARED_IMAGE_H

// On X the library copies each frame to the server through a segment of
// shared memory, which it removes only when it shuts down in order: a game
// that is killed or dies leaves the segment in the system for good, and
// once the system's table of segments is full every later game sends its
// frames through the socket, at several times the processor cost. This
// marks the segment of the mode just set for removal as soon as neither
// the game nor the server holds it; both keep using it until then.
// Follows every successful set_gfx_mode; without X or a shared segment it
// does nothing.
void shared_image_release_at_end(void);

#endif
