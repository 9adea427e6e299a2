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

// Replaces the entry at the cursor by `replacement`, which takes over the
// replaced entry's child.
void replace_at_cursor(KeyIndex& index, IndexEntry replacement, InsertTrace* trace) {
  path_enter(index.level, index.path[index.level].node_pos);
  IndexNode& node = current_node();
  int16_t off = index.path[index.level].offset;
  replacement.child = entry_child_at(node, off);
  node_delete_entry(node, off);
  cursor_move_back(off);
  insert_at_cursor(index, replacement, trace);
  mark_current_dirty();
}

// Whether an underfull node of `node_used` bytes can take its separator of
// `sep_size` bytes at all; when it cannot, no sibling is looked at.
bool separator_fits(int node_used, int sep_size) { return node_used + sep_size < ENTRY_SPACE; }

// How an underfull node of `node_used` bytes is repaired with a sibling of
// `sibling_used` bytes and the separator of `sep_size` bytes between them:
// the two merge when all of it fits in one node; else one entry rotates
// through the parent when the sibling has more to give than the node and
// separator hold; else the node stays as it is.
enum class Repair { NONE, MERGE, ROTATE };
Repair repair_for(int node_used, int sibling_used, int sep_size) {
  if (node_used + sep_size + sibling_used < ENTRY_SPACE) return Repair::MERGE;
  if (sibling_used > node_used + sep_size) return Repair::ROTATE;
  return Repair::NONE;
}

// The sibling that an underfull node below `parent`, reached by the entry at
// `down_off`, is repaired with: the parent's next child when there is one
// (`after`), else the child before it; `sep_off` is the separator between
// the two. None (`found` false) for an only child.
struct SiblingChoice {
  bool found;
  bool after;
  int16_t sep_off;
  int32_t pos;
};
SiblingChoice choose_sibling(const IndexNode& parent, int down_off) {
  int next = node_next_offset_in(parent, down_off);
  if (next < parent.used)
    return SiblingChoice{true, true, static_cast<int16_t>(next), entry_child_at(parent, next)};
  // The node is the parent's last child; a parent without entries has no other.
  if (down_off < 0) return SiblingChoice{false, false, -1, NO_NODE};
  int before = node_prev_offset_in(parent, down_off);
  int32_t pos = before < 0 ? parent.first_child : entry_child_at(parent, before);
  return SiblingChoice{true, false, static_cast<int16_t>(down_off), pos};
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
// node_used bytes) with a sibling: the one after it under the same parent
// when there is one, else the one before it. The separator between the two
// comes down into the node (at its end when the sibling follows it, at its
// start when the sibling comes before); then the right one of the pair
// merges into the left, or the sibling's entry nearest the node moves up in
// the separator's place. 1: the two merged and the cursor stands one level
// up on their separator, which the caller removes; 0: one entry rotated
// through the parent, or nothing could be done.
int16_t rebalance_after_delete(KeyIndex& index, int32_t node_pos, int node_used) {
  IndexModuleState& s = index_state();
  int level = index.level;
  index.level = static_cast<int16_t>(level - 1);
  path_enter(level - 1, index.path[level - 1].node_pos);
  const IndexNode& parent = current_node();
  SiblingChoice choice = choose_sibling(parent, index.path[level - 1].offset);
  if (!choice.found) return 0;
  bool sibling_after = choice.after;
  int16_t sep_off = choice.sep_off;
  int32_t sibling_pos = choice.pos;
  index.path[level - 1].offset = sep_off;
  IndexEntry sep;
  entry_load(sep, parent, sep_off);
  int sep_size = entry_size(sep);
  if (!separator_fits(node_used, sep_size)) return 0;
  index.level = static_cast<int16_t>(level);
  path_enter(level, sibling_pos);
  int16_t sibling_slot = s.current_slot;
  s.second_slot = sibling_slot;
  IndexNode& sibling = s.pool[sibling_slot].node;
  path_enter(level, node_pos);
  int16_t node_slot = s.current_slot;
  IndexNode& node = current_node();
  Repair repair = repair_for(node.used, sibling.used, sep_size);
  if (repair == Repair::NONE) return 0;
  IndexNode& left = sibling_after ? node : sibling;
  IndexNode& right = sibling_after ? sibling : node;
  sep.child = right.first_child;
  node_insert_entry(node, sep, sibling_after ? node.used : 0);
  mark_current_dirty();
  s.pool[sibling_slot].dirty = 1;
  index.level = static_cast<int16_t>(level - 1);
  if (repair == Repair::MERGE) {
    memcpy(left.entries + left.used, right.entries, right.used);
    left.used = static_cast<int16_t>(left.used + right.used);
    node_free(sibling_after ? sibling_pos : node_pos, right);
    buffer_release(sibling_after ? sibling_slot : node_slot);
    return 1;
  }
  int moving_off = sibling_after ? 0 : node_prev_offset_in(sibling, sibling.used);
  IndexEntry moving;
  entry_load(moving, sibling, moving_off);
  node_delete_entry(sibling, moving_off);
  right.first_child = moving.child;
  replace_at_cursor(index, moving, nullptr);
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
    off_[level] = static_cast<int16_t>(node_prev_offset_in(node, off));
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
      SiblingChoice choice = choose_sibling(parent, off_[level - 1]);
      if (!choice.found) return true;
      int sep_size = entry_size_at(parent, choice.sep_off);
      if (!separator_fits(node.used, sep_size)) return true;
      IndexNode scratch;
      const IndexNode& sibling = node_at(choice.pos, level, scratch);
      Repair repair = repair_for(node.used, sibling.used, sep_size);
      if (repair == Repair::NONE) return true;
      if (repair == Repair::MERGE) {
        // The separator leaves the parent, which may then be underfull.
        off = choice.sep_off;
        --level;
        continue;
      }
      // A rotation: an entry of the sibling takes the separator's place.
      IndexEntry moving;
      entry_load(moving, sibling, choice.after ? 0 : node_prev_offset_in(sibling, sibling.used));
      return replace(level - 1, choice.sep_off, moving);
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
      int insert_off = insertion_offset(node, cursor_off);
      if (node.used + entry_size(incoming) <= ENTRY_SPACE) {
        node_insert_entry(node, incoming, insert_off);
        off_[level] = static_cast<int16_t>(through_incoming ? insert_off : cursor_off);
        return true;
      }
      if (level == 0 && height_ >= MAX_LEVELS) return false;
      IndexNode right;
      IndexEntry promoted;
      SplitOutcome split =
          node_split_images(node, right, next_made_pos_--, insert_off, incoming, promoted);
      SplitRoute kept = route_after_split(split, insert_off, cursor_off, through_incoming);
      through_incoming = kept.in_right;
      int32_t left_pos = level == 0 ? next_made_pos_-- : pos_[level];
      if (kept.in_right) {
        keep_made(left_pos, node);
        path_[level] = right;
        pos_[level] = split.right_pos;
      } else {
        keep_made(split.right_pos, right);
        pos_[level] = left_pos;
      }
      off_[level] = kept.offset;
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
  tree_locate(entry, index, LocateMode::PLACE_IN_LEAF);
  return 1;
}
