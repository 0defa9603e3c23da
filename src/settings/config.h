// The second settings file, dunecoil.cfg: the game's extra choices in the library's config format.
#ifndef DUNECOIL_CONFIG_H
#define DUNECOIL_CONFIG_H

#define CONFIG_FILE     "dunecoil.cfg"
// The game's own section of the file; every key below lives in it.
#define CONFIG_SECTION  "dunecoil"

// The keys the game keeps there.
#define CONFIG_FRAMES   "frames"   // the kind of frames, a FrameKind (frame_pace.h)
#define CONFIG_MUTE     "mute"     // 1 muted, 0 sounding
#define CONFIG_MUSIC    "music"    // 1 the music plays, 0 it does not
#define CONFIG_VOLUME   "volume"   // of everything, 0 (silent) to 10 (full)
#define CONFIG_PACE     "pace"     // the pace of the games, PACE_* (history/pace.h)
#define CONFIG_VIEW     "view"     // how the view moves, RECORDING_VIEW_* (history/recording.h)
#define CONFIG_NAME     "name"     // the last name typed for a best game, a text key

// A larger file is no file of the game's: it counts as damaged.
enum { CONFIG_MAX_BYTES = 64 * 1024 };

// Where a file with lines the game refused is kept before a save
// replaces it, and the start of the line on stderr after a failed save.
#define CONFIG_BAD_FILE     CONFIG_FILE ".bad"
#define CONFIG_SAVE_FAILED  "Couldn't save the extra settings to " CONFIG_FILE ": "

// Reads the file of the working directory into memory, replacing what
// was read before, line by line the way the library's config parser
// reads it (the library's own config is never touched), in time linear
// in the file's size. A missing file, one that is no regular file (a
// FIFO, a directory, a link to either: opened without blocking) or one
// over CONFIG_MAX_BYTES leaves no keys, so every lookup gives its
// fallback. A line that is not plain text (a NUL or another control
// byte, broken UTF-8) is left out alone; the other lines count. A file
// that is there but cannot be opened or read leaves no keys either, and
// is never replaced.
void config_load(void);

// Writes the file back: every line it held as it was (blank lines and
// comments too), the keys set since rewritten in place with the player's
// spelling, new keys after the last line of their section, new sections
// at the end. A file the load refused in whole or in part is first kept
// as CONFIG_BAD_FILE (or CONFIG_BAD_FILE.N, the first free one: a file
// kept aside earlier is never replaced), with one line on stderr. Never writes a file over
// CONFIG_MAX_BYTES, nor over a file it could not read. Goes through
// safe_file_write (a fresh copy, fsync, rename, never through a planted
// link). Returns 0, or the error of the failure, told in one line on
// stderr (CONFIG_SAVE_FAILED and the reason), with the old file left as
// it was.
int config_save(void);

// The key of the game's section as a decimal integer; `fallback` when it
// is missing or holds anything else (hex, trailing text, out of range).
// Keys and sections match without regard to case, as the library's own
// lookups do.
int config_get_int(const char *key, int fallback);

// Sets the key of the game's section, added at its end when new. Only
// the next config_save reaches the file.
void config_set_int(const char *key, int value);

// Any key of any section, by the section's bare name ("dunecoil", or a
// section of its own for a larger group of choices), as the file held it;
// `fallback` when it is missing. The text lives until the next load or
// set of that key. Callers check what they read: the file may be crafted.
const char *config_get_string(const char *section, const char *key, const char *fallback);

// Sets a key of any section, adding the section and the key at the end
// when new. `value` must be one line of printable text, which the caller
// makes sure of: the next read takes the line back as it stands. A key or
// value that would not read back the same (a blank at either end of the
// value, a control byte, a name with a blank or '=') is ignored.
void config_set_string(const char *section, const char *key, const char *value);

#endif
