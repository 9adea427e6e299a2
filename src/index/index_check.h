// The integrity checker of index files: reads a whole file on its own,
// without the node buffer pool, and lists every broken invariant it finds.
#pragma once

#include <string>
#include <vector>

// Walks the tree and the free list of the index file `file_name` through the
// file seam and returns one human-readable line per problem; an empty list
// means the file is a sound index. The file is only read.
// REQUIRES: no open index holds unwritten changes of this file (flush first).
std::vector<std::string> index_check(const char* file_name);
