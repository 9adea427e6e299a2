// A file mapped into memory faults when a page past its end is touched, and
// its end can move under the program: another program may cut the file
// short while it is mapped. The guard keeps the ranges of the live maps. A
// bus error inside one of them puts a page of zeros where the file's page
// was and marks the map spoiled, so the read that touched it goes on, sees
// zeros, and the reader's own checks report a damaged file the usual way
// instead of the program dying. A fault anywhere else goes to whatever
// handled it before.
#pragma once

#include <cstddef>

void file_map_guard_add(const void* base, size_t size);
void file_map_guard_remove(const void* base);
// Whether a bus error has been met inside the map since it was added.
bool file_map_guard_spoiled(const void* base);
