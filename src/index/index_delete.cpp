// Key deletion: an entry of an internal node gives its place to its
// successor, whose copy in a leaf is removed instead; a node other than the
// root that falls below HALF_SPACE bytes merges with a sibling or takes one
// entry from it through the parent, and a root left empty above a single
// child takes over that child's content.
//
// A replacement entry may be longer than the one it replaces and so split
// nodes upward. Because the cursor path holds MAX_LEVELS levels, a deletion
// that would make the tree deeper than that is refused before anything
// changes (see DeletionPlay); every other one goes ahead.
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

// A deletion played through on copies of the nodes it touches, changing
// nothing, to learn whether some split in it would reach the root of a tree
// of MAX_LEVELS levels and so need a level more than the cursor path holds.
// It follows the steps of the deletion itself: the successor's insertion in
// place of the entry, with its splits and the path to the leaf they leave;
// the removal from the leaf; then merges level by level and at most one
// rotation, whose new separator may split nodes up the path in turn. The
// tree may grow one level on the way (from MAX_LEVELS - 1), which the play
// follows too. Nodes a split makes get positions of their own below any in a
// file, so that a later step that takes one as a sibling finds the copy.
class DeletionPlay {
 public:
  DeletionPlay(KeyIndex& index, int leaf_level) : index_(index), leaf_level_(leaf_level) {
    IndexNode scratch;
    height_ = index.header.height;
    path_[0] = index.header.root;
    for (int depth = 0; depth <= leaf_level; ++depth) {
      if (depth > 0) path_[depth] = node_peek(index.path[depth].node_pos, depth, scratch);
      pos_[depth] = index.path[depth].node_pos;
      off_[depth] = index.path[depth].offset;
    }
  }

  // Puts `replacement` in place of the entry at `off` of the node at `level`.
  bool replace(int level, int off, IndexEntry replacement) {
    IndexNode& node = path_[level];
    replacement.child = entry_child_at(node, off);
    node_delete_entry(node, off);
    off_[level] = static_cast<int16_t>(step_back_in(node, off));
    return insert(level, replacement);
  }

  // Removes the entry the path ends on in the leaf and rebalances upward.
  bool remove_from_leaf() {
    int level = leaf_level_;
    int off = off_[level];
    for (;;) {
      IndexNode& node = path_[level];
      node_delete_entry(node, off);
      if (level == 0 || node.used >= HALF_SPACE) return true;
      const IndexNode& parent = path_[level - 1];
      int sep_off = off_[level - 1];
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
      IndexNode scratch;
      const IndexNode& sibling = node_at(sibling_pos, level, scratch);
      if (!(node.used + sibling.used + sep_size < ENTRY_SPACE ||
            sibling.used > node.used + sep_size))
        return true;
      if (node.used + sep_size + sibling.used < ENTRY_SPACE) {
        // A merge: the separator leaves the parent, which may then be underfull.
        off = sep;
        --level;
        continue;
      }
      // A rotation: an entry of the sibling takes the separator's place.
      IndexEntry moving;
      entry_load(moving, sibling, right ? 0 : node_prev_offset_in(sibling, sibling.used));
      return replace(level - 1, sep, moving);
    }
  }

  int leaf_level() const { return leaf_level_; }

 private:
  struct MadeNode {
    int32_t pos;
    IndexNode node;
  };

  // The node at `pos` at `level` of the tree as played; a node from the file
  // lies one level higher there if the play has grown the tree.
  const IndexNode& node_at(int32_t pos, int level, IndexNode& scratch) {
    for (int i = made_count_; i-- > 0;)
      if (made_[i].pos == pos) return made_[i].node;
    return node_peek(pos, level - (height_ - index_.header.height), scratch);
  }

  void keep_made(int32_t pos, const IndexNode& node) {
    made_[made_count_].pos = pos;
    made_[made_count_].node = node;
    ++made_count_;
  }

  // Plays insert_at_cursor from `level`: the entry goes in after the entry
  // the path passes through there, and the path keeps passing through the
  // given entry's child at that level (through_incoming), or through the
  // entry it passed through before, in whichever half holds it after a split.
  bool insert(int level, IndexEntry incoming) {
    bool through_incoming = true;
    for (;;) {
      IndexNode& node = path_[level];
      int cursor_off = off_[level];
      int insert_off = cursor_off < 0 ? 0 : cursor_off + entry_size_at(node, cursor_off);
      if (node.used + entry_size(incoming) <= ENTRY_SPACE) {
        node_insert_entry(node, incoming, insert_off);
        off_[level] = static_cast<int16_t>(through_incoming ? insert_off : cursor_off);
        return true;
      }
      if (level == 0 && height_ >= MAX_LEVELS) return false;
      // The split of node_split.
      int middle = node_prev_offset_in(node, node.used / 2 + 4);
      IndexEntry promoted;
      if (middle == insert_off) {
        promoted = incoming;
      } else {
        entry_load(promoted, node, middle);
        node_delete_entry(node, middle);
      }
      IndexNode right;
      memset(&right, 0, sizeof right);
      int moved = node.used - middle;
      memcpy(right.entries, node.entries + middle, moved);
      right.used = static_cast<int16_t>(moved);
      node.used = static_cast<int16_t>(middle);
      int32_t right_pos = next_made_pos_--;
      right.own_pos = right_pos;
      right.first_child = promoted.child;
      promoted.child = right_pos;
      int promoted_size = entry_size(promoted);
      if (insert_off < middle)
        node_insert_entry(node, incoming, insert_off);
      else if (insert_off > middle)
        node_insert_entry(right, incoming, insert_off - promoted_size - middle);
      // Where the path runs on, as insert_at_cursor traces it.
      bool in_right;
      int route_off;
      if (middle == insert_off) {
        in_right = through_incoming;
        route_off = through_incoming ? -1 : cursor_off;
      } else if (through_incoming) {
        in_right = insert_off > middle;
        route_off = in_right ? insert_off - promoted_size - middle : insert_off;
      } else {
        in_right = cursor_off >= middle;
        route_off = cursor_off < middle    ? cursor_off
                    : cursor_off == middle ? -1
                                           : cursor_off - promoted_size - middle;
      }
      through_incoming = in_right;
      int32_t left_pos = level == 0 ? next_made_pos_-- : pos_[level];
      if (in_right) {
        keep_made(left_pos, node);
        path_[level] = right;
        pos_[level] = right_pos;
      } else {
        keep_made(right_pos, right);
        pos_[level] = left_pos;
      }
      off_[level] = static_cast<int16_t>(route_off);
      incoming = promoted;
      if (level == 0) {
        // The root grows: its halves move a level down, and it keeps only
        // the entry that moved up.
        for (int depth = leaf_level_ + 1; depth > 0; --depth) {
          path_[depth] = path_[depth - 1];
          pos_[depth] = pos_[depth - 1];
          off_[depth] = off_[depth - 1];
        }
        IndexNode& root = path_[0];
        root.first_child = left_pos;
        root.used = 0;
        node_insert_entry(root, incoming, 0);
        pos_[0] = index_.header.root.own_pos;
        off_[0] = static_cast<int16_t>(through_incoming ? 0 : -1);
        ++height_;
        ++leaf_level_;
        return true;
      }
      --level;
    }
  }

  KeyIndex& index_;
  int leaf_level_;
  int height_ = 0;
  // The path as the play has it, by level; one more than the limit, since
  // the tree may grow to it.
  IndexNode path_[MAX_LEVELS + 1];
  int32_t pos_[MAX_LEVELS + 1] = {};
  int16_t off_[MAX_LEVELS + 1] = {};
  // Halves off the path made by splits: at most one per level for the
  // replacement and one per level for the rotation after it.
  MadeNode made_[2 * (MAX_LEVELS + 1)];
  int made_count_ = 0;
  int32_t next_made_pos_ = -16;
};

// Whether the deletion of the entry at `entry_off` of the node at
// `entry_level` (by `successor`, from the leaf at `leaf_level`, when the
// entry is internal) can run without a ninth level.
bool deletion_fits(KeyIndex& index, int entry_level, int entry_off, const IndexEntry* successor,
                   int leaf_level) {
  DeletionPlay play(index, leaf_level);
  if (successor != nullptr && !play.replace(entry_level, entry_off, *successor)) return false;
  return play.remove_from_leaf();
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
  // A successor replacement may add a level and a rotation after it another,
  // so a tree within two levels of the limit is played through first.
  if (index.header.height >= MAX_LEVELS - 1 &&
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
