// Regular files only: the one way the game opens a file a player may have replaced by something else.
#ifndef DUNECOIL_REGULAR_FILE_H
#define DUNECOIL_REGULAR_FILE_H

#include <sys/types.h>

// Opens `name` for reading without ever waiting (a FIFO in its place would
// block the open for good) and keeps it only when it is a regular file.
// Returns the descriptor, with the file's length in *length, or -1 with
// errno the system's reason, or 0 when the name is there but is no
// regular file (a FIFO, a directory, a device).
int regular_file_open(const char *name, long long *length);

// What a failed regular_file_open means for a save over the name: 0 when
// nothing there holds data the game could lose (no such name, or no
// regular file), else `error`, the errno it failed with (no permission,
// a loop of links, an input error).
int regular_file_open_failure(int error);

// Reads up to `size` bytes from where the descriptor stands, as many
// calls as it takes. Returns the count read (short only at the end of the
// file), or -1 with errno on a read error.
ssize_t regular_file_read(int fd, unsigned char *bytes, size_t size);

#endif
