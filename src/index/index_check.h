// The integrity checker of index files: reads a whole file on its own,
// without the node buffer pool, and lists every broken invariant it finds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "index/index.h"

// How the checker reads a file. IN_PLACE sees the whole file at once where
// the seam can show it (else reads a file of ordinary size in one go): the
// fastest, for a program about to work on the file anyway, but every page of
// the file then counts in the process's memory. NODE_BY_NODE reads the
// header and each node into a buffer of its own as the walk reaches it, so
// that the checker holds little more than one node whatever the file's
// size: for a program that only reports on the file.
enum class CheckReading { IN_PLACE, NODE_BY_NODE };

// Walks the tree and the free list of the index file `file_name` through the
// file seam and returns one human-readable line per problem; an empty list
// means the file is a sound index. The file is only read.
// REQUIRES: no open index holds unwritten changes of this file (flush first).
std::vector<std::string> index_check(const char* file_name,
                                     CheckReading reading = CheckReading::IN_PLACE);

// An entry as the checker met it: its key and record position.
struct CheckedEntry {
  std::string key;
  int32_t rec_pos;
};
// As above, and also hands back in `entries` every entry the walk reached,
// in walk order (ascending keys in a sound file). In a broken file these are
// the entries of the nodes that could be followed.
std::vector<std::string> index_check(const char* file_name, std::vector<CheckedEntry>& entries,
                                     CheckReading reading = CheckReading::IN_PLACE);

// Each entry a walk of the checker reaches, in walk order: its key and its
// record position.
using CheckedEntrySink = std::function<void(const char* key, int32_t rec_pos)>;
// As above, handing each entry to `each_entry` as the walk reaches it
// instead of gathering them.
std::vector<std::string> index_check(const char* file_name, const CheckedEntrySink& each_entry,
                                     CheckReading reading);

// The checks of index_check on the file of the open `index`, for a program
// about to work on it: the nodes are then known to make one tree, each
// reached once, with a sound free list, which no check of one node as it is
// read can tell. Ends the program with the read error report, at the node
// where the first problem was found (0 for the header or the root), when
// the file fails any of them. `each_entry`, when given, sees every entry.
// REQUIRES: the index holds no unwritten changes (just opened, or flushed).
void index_check_whole(KeyIndex& index, const CheckedEntrySink& each_entry = {});
