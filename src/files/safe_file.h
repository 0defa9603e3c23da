// Safe saves: a file of the working directory replaced in one step, never written through what is planted there.
#ifndef DUNECOIL_SAFE_FILE_H
#define DUNECOIL_SAFE_FILE_H

#include <signal.h>
#include <stddef.h>

// The longest bare name a safe save takes, without its terminator.
enum { SAFE_FILE_MAX_NAME = 64 };

// A save in progress: the temporary copy, made fresh under a name of its
// own beside the real file, and held locked until it replaces the file or
// is dropped, so that another copy of the game never takes it for stale.
struct SafeFile {
   int fd;                                  // the temporary copy; -1 when none
   char name[SAFE_FILE_MAX_NAME + 1];       // the file it will replace
   char temp[SAFE_FILE_MAX_NAME + 24];     // the temporary copy's name
};

// Makes the temporary copy of `name` (a bare name in the working
// directory), after removing the temporary copies that earlier games left
// behind when they died in a save. Nothing planted under any name is ever
// opened for writing or followed. Returns 0, or the errno of the failure.
int safe_file_begin(SafeFile *file, const char *name);

// Puts the temporary copy in place of the real file: the copy takes the
// old file's permission bits (set-id bits dropped), goes to disk when
// `durable` (then the directory too, after the rename), and replaces the
// old file in a single rename. A name that holds a link, a FIFO or
// another file's hard link is replaced, never written through. Returns 0,
// or the errno of the failure: the old file then stays as it was and the
// copy is removed. A regular file there that this process cannot read is
// never replaced (EACCES): what it holds would be lost unseen.
int safe_file_commit(SafeFile *file, bool durable);

// Puts the temporary copy, on disk, under `name` (a bare name) only if
// no file has that name: the final step itself refuses a name taken by
// anything, even one made after every earlier check, so nothing is ever
// replaced. Returns 0 with the save done, EEXIST with the copy kept for
// a try under another name, or the errno of another failure (the copy is
// then removed).
int safe_file_commit_new(SafeFile *file, const char *name);

// Drops a save that will not be finished: the copy is removed.
void safe_file_abort(SafeFile *file);

// The whole save of `size` bytes, durable: begin, write, commit. Returns
// 0, or the errno of the failure, with the old file left as it was.
int safe_file_write(const char *name, const void *bytes, size_t size);

// Writes every byte, as many calls as it takes. Returns 0, or the errno.
int safe_file_write_all(int fd, const void *bytes, size_t size);

// The most names a damaged file may be set aside under: NAME.bad, then
// NAME.bad.1 up to NAME.bad.(SAFE_FILE_ASIDE_MAX - 1).
enum { SAFE_FILE_ASIDE_MAX = 1000, SAFE_FILE_ASIDE_BYTES = SAFE_FILE_MAX_NAME + 16 };

// Gives the file `name` (a bare name in the working directory) a second
// name, the first free one of NAME.bad, NAME.bad.1, NAME.bad.2, ...,
// written to `aside` (SAFE_FILE_ASIDE_BYTES): a file set aside earlier is
// never replaced. When `move`, the file then loses its own name, as a
// rename would. Returns 0, or the errno of the failure (EEXIST when every
// name is taken), with nothing changed.
int safe_file_set_aside(const char *name, bool move, char *aside);

// How long a save waits for the directory's lock before it gives up (the
// shorter wait once the process is asked to quit), and what it returns
// then (no errno has this value).
enum {
   SAFE_FILE_LOCK_WAIT_MS = 2000,
   SAFE_FILE_HURRY_WAIT_MS = 500,
   SAFE_FILE_LOCK_TIMEOUT = -1
};

// Set (by a quit signal's handler, say) when the process must end soon:
// from then on a save waits for a lock SAFE_FILE_HURRY_WAIT_MS at most,
// but never goes on without it.
extern volatile sig_atomic_t safe_file_hurry;

// Takes the exclusive flock on `dir` (an open directory), trying again
// every few milliseconds, through interrupting signals, for at most
// SAFE_FILE_LOCK_WAIT_MS (SAFE_FILE_HURRY_WAIT_MS once safe_file_hurry is
// set): a holder that never lets go (a stopped copy, another program)
// must not freeze the game. Returns 0 once held, the errno of a failure,
// or SAFE_FILE_LOCK_TIMEOUT.
int safe_file_lock_directory(int dir);

#endif
