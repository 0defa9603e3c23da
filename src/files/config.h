// The second settings file, dunecoil.cfg: the game's extra choices in the library's config format.
#ifndef DUNECOIL_CONFIG_H
#define DUNECOIL_CONFIG_H

#define CONFIG_FILE     "dunecoil.cfg"
// The game's own section of the file; every key below lives in it.
#define CONFIG_SECTION  "dunecoil"

// The keys the game keeps there.
#define CONFIG_FRAMES   "frames"   // the kind of frames, a FrameKind (frame_pace.h)
#define CONFIG_MUTE     "mute"     // 1 muted, 0 sounding
#define CONFIG_PACE     "pace"     // the pace of the games, PACE_* (history/pace.h)
#define CONFIG_VIEW     "view"     // how the view moves, RECORDING_VIEW_* (history/recording.h)
#define CONFIG_NAME     "name"     // the last name typed for a best game, a text key

// A larger file is no file of the game's: it counts as damaged.
enum { CONFIG_MAX_BYTES = 64 * 1024 };

// Reads the file of the working directory into memory, replacing what
// was read before, through the library's config parser (its own config
// state is pushed around the parse and left as it was). A missing file,
// one that is no regular file (a FIFO, a directory, a link to either:
// opened without blocking), a read error, one over CONFIG_MAX_BYTES, or
// one that is not plain text (a NUL or another control byte, broken
// UTF-8) leaves no keys at all, so every lookup gives its fallback. Call
// it after allegro_init and before anything sets the library's override
// config, whose entries would read as the file's own.
void config_load(void);

// Writes every key back: those of other sections and unknown keys of the
// game's section as they were read, the game's keys with the values set
// since. Goes through safe_file_write (a fresh copy, fsync, rename, never
// through a planted link). Returns 0, or the errno of the failure, with
// the old file left as it was. Comments of the old file are not kept.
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
// makes sure of: the next read takes the line back as it stands.
void config_set_string(const char *section, const char *key, const char *value);

#endif
