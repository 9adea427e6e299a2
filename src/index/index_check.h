// The integrity checker of index files: reads a whole file on its own,
// without the node buffer pool, and lists every broken invariant it finds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Walks the tree and the free list of the index file `file_name` through the
// file seam and returns one human-readable line per problem; an empty list
// means the file is a sound index. The file is only read.
// REQUIRES: no open index holds unwritten changes of this file (flush first).
std::vector<std::string> index_check(const char* file_name);

// An entry as the checker met it: its key and record position.
struct CheckedEntry {
  std::string key;
  int32_t rec_pos;
};
// As above, and also hands back in `entries` every entry the walk reached,
// in walk order (ascending keys in a sound file). In a broken file these are
// the entries of the nodes that could be followed.
std::vector<std::string> index_check(const char* file_name, std::vector<CheckedEntry>& entries);
