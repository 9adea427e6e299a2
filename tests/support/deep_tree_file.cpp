// Deep index trees built by hand; see deep_tree_file.h.
#include "support/deep_tree_file.h"

// Lays out a tree depth first while numbering keys from one running counter, so numbers rise in
// walk order. `bytes` resets the build state, has `build_spine` make the root, and passes it with
// `nodes_` to the file builder. `build_spine` and `build_child` call each other down the leftmost
// path, and `build_smallest` fills the remaining subtrees. A file position is reserved before the
// subtree under it is built and filled in afterwards, so a node's position is known before its
// contents.
DeepTreeFile::DeepTreeFile() {
  for (auto& lengths : spine) lengths.assign(9, 99);
}

std::vector<uint8_t> DeepTreeFile::bytes() {
  nodes_.clear();
  keys_.clear();
  next_number_ = 0;
  IndexNode root = build_spine(0);
  return index_file_bytes(root, static_cast<int16_t>(levels), NO_NODE, nodes_);
}

// Takes the next number, so calls must come in key order. Number 3 with a `position_step` of 10
// gets record position 30.
BuiltEntry DeepTreeFile::next_entry(int length, int32_t child) {
  int number = next_number_++;
  BuiltEntry e{numbered_key(number, length, fill), number * position_step, child};
  keys_.emplace_back(e.key, e.rec_pos);
  return e;
}

// The position follows from the count alone: the third node lies at `HEADER_SIZE` + 2 *
// `NODE_SIZE`. `store` reverses this to find the slot.
int32_t DeepTreeFile::allocate() {
  nodes_.emplace_back();
  return HEADER_SIZE + NODE_SIZE * static_cast<int32_t>(nodes_.size() - 1);
}

void DeepTreeFile::store(int32_t pos, const IndexNode& node) {
  nodes_[(pos - HEADER_SIZE) / NODE_SIZE] = node;
}

// Children are built in key order, each before the entry that follows it.
IndexNode DeepTreeFile::build_spine(int depth) {
  bool leaf = depth == levels - 1;
  std::vector<BuiltEntry> entries;
  int32_t first_child = leaf ? NO_NODE : build_child(depth, 0);
  spine_keys_[depth].clear();
  for (size_t j = 0; j < spine[depth].size(); ++j) {
    BuiltEntry e = next_entry(spine[depth][j], NO_NODE);
    spine_keys_[depth].push_back(e.key);
    size_t slot = entries.size();
    entries.push_back(e);
    // The child is set only now because its keys sort after this entry and must draw later
    // numbers.
    if (!leaf) entries[slot].child = build_child(depth, static_cast<int>(j) + 1);
  }
  return build_node(0, first_child, entries);
}

// Child 0 continues the spine, even if `full_leaves` names it. A full leaf has no children, so its
// parent must be at depth `levels` - 2 for all leaves to stay level.
int32_t DeepTreeFile::build_child(int parent_depth, int child) {
  int depth = parent_depth + 1;
  int32_t pos = allocate();
  IndexNode node;
  if (child == 0) {
    node = build_spine(depth);
  } else if (full_leaves.count({parent_depth, child})) {
    std::vector<BuiltEntry> entries;
    for (int j = 0; j < 9; ++j) entries.push_back(next_entry(99, NO_NODE));
    node = build_node(0, NO_NODE, entries);
  } else {
    node = build_smallest(depth);
  }
  node.own_pos = pos;
  store(pos, node);
  return pos;
}

IndexNode DeepTreeFile::build_smallest(int depth) {
  if (depth == levels - 1) return build_node(0, NO_NODE, {next_entry(99, NO_NODE)});
  int32_t left = allocate();
  IndexNode left_node = build_smallest(depth + 1);
  left_node.own_pos = left;
  store(left, left_node);
  BuiltEntry e = next_entry(6, NO_NODE);
  int32_t right = allocate();
  IndexNode right_node = build_smallest(depth + 1);
  right_node.own_pos = right;
  store(right, right_node);
  e.child = right;
  return build_node(0, left, {e});
}
