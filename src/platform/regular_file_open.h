// The one way this folder opens a file by name: never waiting at the open,
// and only ever onto a regular file. An open for reading of a fifo waits for
// a writer (and one for writing for a reader) for ever; a directory, a
// fifo or a device is no file of the program's in any case.
#pragma once

// Opens `name` with the open(2) `flags` (O_CLOEXEC added; 0644 for a file
// it creates) and returns a blocking descriptor on a regular file; with
// `sole_name` only on one that has no other name. -1 on failure, with errno
// saying why: ELOOP for a symbolic link met under O_NOFOLLOW, EMLINK for a
// file with other names, EISDIR or EINVAL for a directory or another kind.
int open_regular_file(const char* name, int flags, bool sole_name = false);
