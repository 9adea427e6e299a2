// Index files of the greatest height the cursor path can follow (or a
// chosen lower one), built by hand around a spine, for tests of changes
// that a tree at its deepest refuses.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"
#include "support/built_index_nodes.h"

// An eight-level tree built by hand around a spine: the leftmost path from
// the root to a leaf, whose nodes hold the entries given per depth. Every
// other child is a smallest subtree (one entry per node, a 99-character key
// in each leaf) or, where asked, a leaf of nine 99-character keys. Keys are
// numbered in key order; a key's record position is its number times
// `position_step`.
class DeepTreeFile {
 public:
  DeepTreeFile();

  std::vector<int> spine[MAX_LEVELS];         // key lengths of the spine node at each depth
  std::set<std::pair<int, int>> full_leaves;  // (depth of the spine node, child number)
  int levels = MAX_LEVELS;
  char fill = 'x';            // the characters after a key's number
  int32_t position_step = 1;  // record positions apart between one key and the next

  // The whole file, built afresh from the fields above.
  std::vector<uint8_t> bytes();
  // Every key in walk order, with its record position, as the last build
  // made them.
  const std::vector<WalkedEntry>& keys() const { return keys_; }
  std::string spine_key(int depth, int entry) const { return spine_keys_[depth][entry]; }

 private:
  BuiltEntry next_entry(int length, int32_t child);
  int32_t allocate();
  void store(int32_t pos, const IndexNode& node);
  IndexNode build_spine(int depth);
  int32_t build_child(int parent_depth, int child);
  IndexNode build_smallest(int depth);

  std::vector<IndexNode> nodes_;
  std::vector<WalkedEntry> keys_;
  std::vector<std::string> spine_keys_[MAX_LEVELS];
  int next_number_ = 0;
};
