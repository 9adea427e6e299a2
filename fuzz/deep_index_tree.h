// Sound index files of a chosen height, drawn from a seed: small enough to
// build in a moment even at eight levels, shaped so that deletions and
// insertions near the level limit meet full paths, long successors, short
// separators and siblings on the edge of a merge. Used by the fuzz target's
// deep-tree mode and by the tests of the level limit.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct DeepIndexTree {
  std::vector<uint8_t> file;                             // the whole index file
  std::vector<std::pair<std::string, int32_t>> entries;  // in walk order
  // Keys of the nodes on the tree's rich paths, where changes near the
  // limit are most likely; each is one of `entries`.
  std::vector<std::pair<std::string, int32_t>> path_entries;
};

// A tree of `height` levels (1 to MAX_LEVELS). Keys are distinct, 6 to 99
// characters, numbered in walk order; the record position is the number.
//
// One path from the root to a leaf (the spine) has nodes filled near full,
// near half or anywhere between, and so do some of the spine's neighbours in
// the three lowest levels;
// every other child is a smallest subtree of one entry per node, which keeps
// the file to a few thousand nodes at eight levels.
DeepIndexTree make_deep_index_tree(int height, uint64_t seed);
