// Pending saves: what a copy of the game could not put in a shared file yet, kept in a file of its own beside it until a save of any copy takes it in.
#ifndef DUNECOIL_PENDING_FILE_H
#define DUNECOIL_PENDING_FILE_H

#include <stddef.h>

#include <string>
#include <vector>

// The longest bare name of a shared file that may have pending saves.
enum { PENDING_FILE_MAX_BASE = 24 };

// Writes `bytes` as this copy's pending file for the shared file `base`
// (BASE.pending.ID, ID this process's own), through a durable safe save:
// no directory lock is needed, no other copy writes that name. A later
// call replaces it. Returns 0, or the errno of the failure.
int pending_file_write(const char *base, const void *bytes, size_t size);

// Removes this copy's pending file for `base`, once what it held has been
// saved in the shared file itself.
void pending_file_drop(const char *base);

// The pending files of every copy for `base`, taken over under the
// directory's lock: each is first renamed to a claim of this copy's (so
// that a copy writing its pending file anew meanwhile makes a new one,
// which nothing removes), and its bytes (at most `most`) read. A file
// that cannot be read stays as it is. What the caller merged goes with
// pending_file_release once the shared file holds it.
struct PendingClaim {
   std::vector<std::string> names;                 // the claimed files
   std::vector<std::vector<unsigned char>> bytes;  // what each held
};
void pending_file_claim(const char *base, size_t most, PendingClaim *claim);

// Removes the claimed files, once their contents are on disk in the
// shared file. A claim not released (a failed save) stays a pending file
// that the next save takes over.
void pending_file_release(PendingClaim *claim);

// The bytes of every pending file for `base` as they are now, without
// taking them over (for showing what will be kept).
void pending_file_peek(const char *base, size_t most, std::vector<std::vector<unsigned char>> *all);

#endif
