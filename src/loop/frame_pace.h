// Frames only when the picture changes: when such a frame is due, and how long the loop rests between looks.
#ifndef DUNECOIL_FRAME_PACE_H
#define DUNECOIL_FRAME_PACE_H

#include <stdint.h>

// The two kinds of frames the options offer.
enum FrameKind {
   FRAMES_AS_FAST_AS_POSSIBLE = 0,   // a frame every pass, no rest: the default
   FRAMES_ON_CHANGE           = 1    // a frame only after something changed the picture
};

// The kind in force, for the whole process. Read from dunecoil.cfg by
// main at start, changed only by the options menu, written back by main
// at a normal end. The game loop reads it at every pass.
extern int frames_kind;

// Takes frames_kind from dunecoil.cfg (after config_load): anything but
// FRAMES_ON_CHANGE there is the default. frames_kind_store hands it back
// for the next config_save.
void frames_kind_load(void);
void frames_kind_store(void);

// Bounds of the second kind, in microseconds.
enum {
   FRAME_PACE_POINTER_US = 10000,    // a frame for the pointer alone at most 100 times a second
   FRAME_PACE_REFRESH_US = 100000    // and a frame at least this often, for a window uncovered
};

// What the loop keeps of the last frame it drew.
struct FramePace {
   int64_t drawn_us;      // when, on frame_pace_now's clock
   int pointer_x;         // where the pointer was drawn
   int pointer_y;
};

// What one pass of the loop saw, in the order it sees it.
struct FramePass {
   bool pause_ended;      // the pause was lifted in this pass
   bool stepped;          // at least one logic step ran
   bool picked;           // a press of the button became a pick
   int64_t now_us;        // on frame_pace_now's clock
   int pointer_x;
   int pointer_y;
};

// Microseconds of a clock that never goes back.
int64_t frame_pace_now(void);

// Makes the next pass draw a frame, whatever happened.
void frame_pace_reset(FramePace *pace);

// Whether the pass should draw and show a frame: after a logic step, a
// pick or the end of the pause at once; for a moved pointer once
// FRAME_PACE_POINTER_US have passed since the last frame; and whatever
// happened once FRAME_PACE_REFRESH_US have.
bool frame_pace_due(const FramePace *pace, const FramePass *pass);

// Notes the frame the pass has just drawn.
void frame_pace_drawn(FramePace *pace, const FramePass *pass);

// Whether the pointer is elsewhere than the last frame drew it.
bool frame_pace_pointer_moved(const FramePace *pace, const FramePass *pass);

// How long until a frame falls due of itself, by the pointer's bound (once
// it moved) or the refresh bound; 0 when one is due already. A loop that
// can be woken by steps and input rests this long.
int frame_pace_wait_us(const FramePace *pace, const FramePass *pass);

#endif
