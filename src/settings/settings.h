// The seven values the game keeps between runs, and the 28-byte file that holds them.
#ifndef DUNECOIL_SETTINGS_H
#define DUNECOIL_SETTINGS_H

#include <stdint.h>

// Field order is the order of the file; every field is one big-endian
// 32-bit word there.
struct Settings {
   int32_t lod;          // planet subdivisions: 2 low, 3 normal, 4 high
   int32_t snake_style;  // 0 radioactive waste, 1 jelly-like substance
   int32_t top_score;
   int32_t gfx_card;     // driver id for set_gfx_mode
   int32_t gfx_width;    // 0 until a mode has been chosen
   int32_t gfx_height;   // 0 until a mode has been chosen
   int32_t gfx_depth;    // 15, 16, 24 or 32 once chosen
};

#define SETTINGS_FILE       "dunecoil.opt"
enum { SETTINGS_FILE_SIZE = 28 };

#define SETTINGS_SAVE_FAILED "Couldn't save the settings to " SETTINGS_FILE ": "

// The widest or tallest mode a saved file may name: beyond it sizes
// inside the library overflow.
enum { SETTINGS_MAX_SIDE = 16384 };

// The process-wide settings. Read once at start by settings_load, changed
// only by the mode dialogs, the options menu, the game-over sequence and
// settings_save (which may raise the top score to the one on disk);
// written by settings_save when a game ends with a new top score and at a
// normal end.
extern Settings settings;

// The values a first run starts from.
extern const Settings SETTINGS_DEFAULTS;

// Fills `settings` from the file in the working directory. A missing file,
// or one that is not a regular file (a FIFO, a device, a directory: opened
// without blocking), leaves the defaults; a short one gives -1 for every
// value it lacks. Afterwards settings_sanitize has been applied, and a
// higher top score waiting in a pending file of any copy taken.
void settings_load(void);

// The reason told when the directory's lock could not be had in time.
#define SETTINGS_LOCK_HELD "another program holds the directory's lock"

// Writes `settings` to the file through safe_file_write: a fresh copy
// under a name of its own replaces the old file in one rename, so a crash
// or a full disk never loses it. First the file on disk is read again and
// its top score, and that of every copy's pending file, when higher,
// becomes settings.top_score, so that two copies of the game keep the
// better of their scores whichever ends last; the read and the write are
// held under one lock on the directory, so that copies ending at once do
// not undo each other, and the pending files taken in are removed after
// the write. No save is made without the lock: when it cannot be had in
// time (a quit signal shortens the wait), the top score is kept in this
// copy's pending file beside the settings (the file itself stays 28
// bytes), which the next save of any copy and the next start take in.
// Returns 0, or the error of the failure (an errno, or
// SAFE_FILE_LOCK_TIMEOUT), which has then been told in one line on stderr
// (SETTINGS_SAVE_FAILED and the reason; a second line when the top score
// waits); the old file then stays as it was. A file that is there but
// cannot be opened or read is never replaced: its top score would be lost.
int settings_save(void);

// Brings values no menu could have stored back into range: lod outside
// 2..4 becomes 3, snake_style outside 0..1 becomes 0, a negative top score
// 0, and a graphics mode that cannot be set (width or height 0 or less or
// over SETTINGS_MAX_SIDE, a depth other than 15, 16, 24, 32, or the
// text-mode driver -1) becomes
// "not chosen": width, height and depth 0, and a text-mode driver turned
// back into GFX_AUTODETECT, so that the first-run mode dialog is shown.
void settings_sanitize(Settings *s);

#endif
