// Key deletion: an entry of an internal node gives its place to its
// successor, whose copy in a leaf is removed instead; a node other than the
// root that falls below HALF_SPACE bytes merges with a sibling or takes one
// entry from it through the parent, and a root left empty above a single
// child takes over that child's content.
//
// A replacement entry may be longer than the one it replaces and so split
// nodes upward. Because the cursor path holds MAX_LEVELS levels, a deletion
// that could make the tree deeper than that is refused before anything
// changes (see deletion_fits); one that cannot goes ahead.
#include <cstring>

#include "index/index_internal.h"

namespace {

IndexNode& current_node() { return *index_state().current_node; }

int step_forward_in(const IndexNode& node, int off) {
  if (off < 0) return 0;
  if (off < node.used) return off + entry_size_at(node, off);
  return node.used;
}

int step_back_in(const IndexNode& node, int off) {
  return off > 0 ? node_prev_offset_in(node, off) : -1;
}

// Replaces the entry at the cursor by `x`, which takes over its child.
void replace_at_cursor(KeyIndex& index, IndexEntry replacement, InsertTrace* trace) {
  path_enter(index.level, index.path[index.level].node_pos);
  IndexNode& node = current_node();
  int16_t off = index.path[index.level].offset;
  replacement.child = entry_child_at(node, off);
  node_delete_entry(node, off);
  node_step_back(off);
  insert_at_cursor(index, replacement, trace);
  mark_current_dirty();
}

// The root has lost its last entry and has one child: the child's content
// becomes the root and the child's node goes on the free list.
void shrink_root(KeyIndex& index) {
  IndexModuleState& s = index_state();
  int32_t child = index.header.root.first_child;
  node_fetch(child, 1);
  int16_t slot = s.current_slot;
  index.header.root = s.pool[slot].node;
  --index.header.height;
  node_free(child, s.pool[slot].node);
  buffer_release(slot);
  s.current_node = &index.header.root;
}

// Repairs the underfull node at the cursor's level (position node_pos,
// node_used bytes) with a sibling. 1: the two were merged and the cursor
// stands one level up on their separator, which the caller removes; 0: one
// entry rotated through the parent, or nothing could be done.
int16_t rebalance_after_delete(KeyIndex& index, int32_t node_pos, int node_used) {
  IndexModuleState& s = index_state();
  int level = index.level;
  index.level = static_cast<int16_t>(level - 1);
  int16_t sep_off = index.path[level - 1].offset;
  path_enter(level - 1, index.path[level - 1].node_pos);
  int16_t right_off = node_step_forward(sep_off);
  if (right_off < current_node().used) {
    IndexEntry sep;
    entry_load(sep, current_node(), right_off);
    int sep_size = entry_size(sep);
    if (node_used + sep_size >= ENTRY_SPACE) return 0;
    int32_t right_pos = sep.child;
    index.level = static_cast<int16_t>(level);
    path_enter(level, right_pos);
    int16_t right_slot = s.current_slot;
    s.second_slot = right_slot;
    IndexNode& right = s.pool[right_slot].node;
    path_enter(level, node_pos);
    IndexNode& node = current_node();
    if (!(node.used + right.used + sep_size < ENTRY_SPACE || right.used > node.used + sep_size))
      return 0;
    sep.child = right.first_child;
    node_insert_entry(node, sep, node.used);
    mark_current_dirty();
    if (node.used + right.used < ENTRY_SPACE) {
      memcpy(node.entries + node.used, right.entries, right.used);
      node.used = static_cast<int16_t>(node.used + right.used);
      node_free(right_pos, right);
      buffer_release(right_slot);
      index.level = static_cast<int16_t>(level - 1);
      return 1;
    }
    IndexEntry first;
    entry_load(first, right, 0);
    node_delete_entry(right, 0);
    right.first_child = first.child;
    s.pool[right_slot].dirty = 1;
    index.level = static_cast<int16_t>(level - 1);
    replace_at_cursor(index, first, nullptr);
    return 0;
  }
  // The node is the parent's last child; a parent without entries has no other.
  if (sep_off < 0) return 0;
  IndexEntry sep;
  entry_load(sep, current_node(), sep_off);
  int sep_size = entry_size(sep);
  if (node_used + sep_size >= ENTRY_SPACE) return 0;
  int16_t left_sep = node_step_back(sep_off);
  int32_t left_pos =
      left_sep < 0 ? current_node().first_child : entry_child_at(current_node(), left_sep);
  index.level = static_cast<int16_t>(level);
  path_enter(level, left_pos);
  int16_t left_slot = s.current_slot;
  s.second_slot = left_slot;
  IndexNode& left = s.pool[left_slot].node;
  int16_t last = node_last_offset();
  path_enter(level, node_pos);
  IndexNode& node = current_node();
  if (!(node.used + left.used + sep_size < ENTRY_SPACE || left.used > node.used + sep_size))
    return 0;
  s.pool[left_slot].dirty = 1;
  index.path[level].offset = 0;
  sep.child = node.first_child;
  node_insert_entry(node, sep, 0);
  if (node.used + left.used < ENTRY_SPACE) {
    memcpy(left.entries + left.used, node.entries, node.used);
    left.used = static_cast<int16_t>(left.used + node.used);
    node_free(node_pos, node);
    buffer_release(s.current_slot);
    index.level = static_cast<int16_t>(level - 1);
    index.path[level - 1].offset = sep_off;
    return 1;
  }
  node.first_child = entry_child_at(left, last);
  IndexEntry last_entry;
  entry_load(last_entry, left, last);
  left.used = last;
  mark_current_dirty();
  index.level = static_cast<int16_t>(level - 1);
  index.path[level - 1].offset = sep_off;
  replace_at_cursor(index, last_entry, nullptr);
  return 0;
}

// For a tree of MAX_LEVELS levels: whether this deletion can run without a
// split reaching the root. It plays the deletion through on copies of the
// nodes of the cursor path (0 to leaf_level) and the siblings as they stand,
// changing nothing. A successor replacement that splits is let through only
// when its splits stop below the root and no rebalancing follows, since the
// path below it would change; otherwise it is refused, perhaps needlessly.
bool deletion_fits(KeyIndex& index, int entry_level, int entry_off, const IndexEntry* successor,
                   int leaf_level) {
  IndexNode images[MAX_LEVELS];
  IndexNode scratch;
  images[0] = index.header.root;
  for (int depth = 1; depth <= leaf_level; ++depth)
    images[depth] = node_peek(index.path[depth].node_pos, depth, scratch);
  if (successor != nullptr) {
    IndexNode& node = images[entry_level];
    IndexEntry replacement = *successor;
    replacement.child = entry_child_at(node, entry_off);
    if (node.used - entry_size_at(node, entry_off) + entry_size(replacement) > ENTRY_SPACE) {
      // The replacement splits and moves the path above the leaf, which this
      // play-through does not follow. It is safe when its splits stop below
      // the root and the leaf keeps half its space, so that nothing
      // rebalances after it.
      const IndexNode& leaf = images[leaf_level];
      return leaf.used - entry_size_at(leaf, 0) >= HALF_SPACE &&
             !replace_reaches_root(entry_level, entry_off, entry_size(replacement), index, images);
    }
    node_delete_entry(node, entry_off);
    node_insert_entry(node, replacement, entry_off);
  }
  int level = leaf_level;
  int off = index.path[leaf_level].offset;
  for (;;) {
    IndexNode& node = images[level];
    node_delete_entry(node, off);
    if (level == 0 || node.used >= HALF_SPACE) return true;
    const IndexNode& parent = images[level - 1];
    int sep_off = index.path[level - 1].offset;
    int right_off = step_forward_in(parent, sep_off);
    bool right = right_off < parent.used;
    if (!right && sep_off < 0) return true;
    int sep = right ? right_off : sep_off;
    int sep_size = entry_size_at(parent, sep);
    if (node.used + sep_size >= ENTRY_SPACE) return true;
    int left_sep = right ? 0 : step_back_in(parent, sep_off);
    int32_t sibling_pos = right          ? entry_child_at(parent, right_off)
                          : left_sep < 0 ? parent.first_child
                                         : entry_child_at(parent, left_sep);
    const IndexNode& sibling = node_peek(sibling_pos, level, scratch);
    if (!(node.used + sibling.used + sep_size < ENTRY_SPACE || sibling.used > node.used + sep_size))
      return true;
    if (node.used + sep_size + sibling.used < ENTRY_SPACE) {
      // A merge: the separator leaves the parent, which may then be underfull.
      off = sep;
      --level;
      continue;
    }
    int moving = right ? 0 : node_prev_offset_in(sibling, sibling.used);
    return !replace_reaches_root(level - 1, sep, entry_size_at(sibling, moving), index, images);
  }
}

}  // namespace

int16_t index_delete(IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  if (!key_terminated(entry)) return 0;
  if (index_find_entry(entry, index) != 1) return 0;
  int entry_level = index.level;
  int16_t entry_off = index.path[entry_level].offset;
  int32_t child = entry_child_at(current_node(), entry_off);
  int leaf_level = entry_level;
  bool internal = child != NO_NODE;
  IndexEntry successor;
  if (internal) {
    while (child != NO_NODE) {
      ++leaf_level;
      path_enter(leaf_level, child);
      index.path[leaf_level].offset = -1;
      child = current_node().first_child;
    }
    // A leaf below the root is never left empty; one that is comes from a
    // broken file and has no successor to give.
    if (current_node().used == 0)
      report_index_error(INDEX_ERROR_READ, index.path[leaf_level].node_pos);
    index.path[leaf_level].offset = 0;
    entry_load(successor, current_node(), 0);
  }
  // A successor replacement may add a level and a rotation after it another;
  // only a leaf that falls below half space can lead to a rotation.
  int height = index.header.height;
  if (internal && height == MAX_LEVELS - 1 &&
      current_node().used - entry_size(successor) < HALF_SPACE &&
      replace_reaches_root(entry_level, entry_off, entry_size(successor), index))
    return 0;
  if (height >= MAX_LEVELS &&
      !deletion_fits(index, entry_level, entry_off, internal ? &successor : nullptr, leaf_level))
    return 0;
  if (internal) {
    index.level = static_cast<int16_t>(entry_level);
    InsertTrace trace;
    replace_at_cursor(index, successor, &trace);
    // The replacement's splits moved the nodes above the leaf; the trace is
    // the path down to the same leaf as it stands now.
    if (trace.split) {
      memcpy(index.path, trace.path, sizeof index.path);
      if (trace.root_grew) ++leaf_level;
    }
    index.level = static_cast<int16_t>(leaf_level);
  }
  for (;;) {
    int level = index.level;
    path_enter(level, index.path[level].node_pos);
    IndexNode& node = current_node();
    node_delete_entry(node, index.path[level].offset);
    mark_current_dirty();
    if (level == 0) {
      if (node.used == 0 && node.first_child != NO_NODE) shrink_root(index);
      break;
    }
    if (node.used < HALF_SPACE &&
        rebalance_after_delete(index, index.path[level].node_pos, node.used) == 1)
      continue;
    break;
  }
  tree_locate(entry, index, LocateMode::INSERT);
  return 1;
}
