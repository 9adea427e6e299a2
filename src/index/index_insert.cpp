// Key insertion: the entry goes into the leaf where the search from the root
// ends; a node that would pass ENTRY_SPACE splits around its middle entry,
// which moves up one level, and a split root makes the tree one level deeper
// while the root itself stays in the KeyIndex. Deletion reuses the insertion
// at the cursor to put a replacement entry in place.
//
// The cursor path has room for MAX_LEVELS levels, so an insertion whose
// splits would reach the root of a tree of that height is refused before
// anything changes.
#include <cstring>

#include "index/index_internal.h"

SplitOutcome node_split_images(IndexNode& node, IndexNode& right, int32_t right_pos, int insert_off,
                               const IndexEntry& incoming, IndexEntry& promoted) {
  int middle = split_point(node);
  if (middle == insert_off) {
    promoted = incoming;
  } else {
    entry_load(promoted, node, middle);
    node_delete_entry(node, middle);
  }
  memset(right.entries, 0, ENTRY_SPACE);
  int moved = node.used - middle;
  memcpy(right.entries, node.entries + middle, moved);
  right.used = static_cast<int16_t>(moved);
  node.used = static_cast<int16_t>(middle);
  right.own_pos = right_pos;
  right.first_child = promoted.child;
  promoted.child = right_pos;
  int promoted_size = entry_size(promoted);
  if (insert_off < middle)
    node_insert_entry(node, incoming, insert_off);
  else if (insert_off > middle)
    node_insert_entry(right, incoming, insert_off - promoted_size - middle);
  return SplitOutcome{middle, right_pos, promoted_size};
}

SplitRoute route_after_split(const SplitOutcome& split, int insert_off, int cursor_off,
                             bool through_incoming) {
  int middle = split.middle;
  // The entry going in is itself the one that moves up: a path through it
  // runs on in the right half by its first child, any other in the left.
  if (middle == insert_off)
    return SplitRoute{through_incoming, static_cast<int16_t>(through_incoming ? -1 : cursor_off)};
  if (through_incoming) {
    bool in_right = insert_off > middle;
    return SplitRoute{
        in_right,
        static_cast<int16_t>(in_right ? insert_off - split.promoted_size - middle : insert_off)};
  }
  bool in_right = cursor_off >= middle;
  int offset = cursor_off < middle    ? cursor_off
               : cursor_off == middle ? -1
                                      : cursor_off - split.promoted_size - middle;
  return SplitRoute{in_right, static_cast<int16_t>(offset)};
}

namespace {

// Splits the current node while inserting `incoming` at `insert_off`;
// `promoted` receives the entry for the parent. The new right node is
// written at once, since node_alloc hands out positions by the file's length.
SplitOutcome node_split(int insert_off, const IndexEntry& incoming, IndexEntry& promoted) {
  IndexModuleState& s = index_state();
  KeyIndex& index = *s.current_index;
  int16_t right_slot = buffer_take_next();
  s.second_slot = right_slot;
  IndexNode& right = s.pool[right_slot].node;
  int32_t right_pos = node_alloc();
  SplitOutcome split =
      node_split_images(*s.current_node, right, right_pos, insert_off, incoming, promoted);
  node_write(index.handle, right_pos, &right, NODE_SIZE);
  return split;
}

// After the root split: its left half moves out into a new node, held in
// the slot of the right half (already on disk), and the root keeps only
// `promoted`. Returns the new left node's position.
int32_t grow_root(const IndexEntry& promoted) {
  IndexModuleState& s = index_state();
  KeyIndex& index = *s.current_index;
  for (int depth = MAX_LEVELS - 1; depth > 0; --depth) index.path[depth] = index.path[depth - 1];
  NodeBuffer& slot = s.pool[s.second_slot];
  slot.node = index.header.root;
  slot.node.own_pos = node_alloc();
  slot.handle = index.handle;
  slot.dirty = 0;
  node_write(index.handle, slot.node.own_pos, &slot.node, NODE_SIZE);
  IndexNode& root = index.header.root;
  root.first_child = slot.node.own_pos;
  memset(root.entries, 0, ENTRY_SPACE);
  root.used = 0;
  node_insert_entry(root, promoted, 0);
  index.path[0].offset = 0;
  index.level = 0;
  ++index.header.height;
  index.header_dirty = 1;
  return slot.node.own_pos;
}

}  // namespace

int16_t insert_at_cursor(KeyIndex& index, const IndexEntry& entry, InsertTrace* trace) {
  IndexModuleState& s = index_state();
  InsertTrace local;
  InsertTrace& route = trace ? *trace : local;
  memcpy(route.path, index.path, sizeof route.path);
  route.split = false;
  route.root_grew = false;
  // The route from the root to the given entry and below it, kept while
  // nodes split. At each level it passes either through the entry going
  // into that level's node (the given entry, or the one promoted above the
  // half that now holds the route): through_incoming; or through the entry
  // the cursor came down by.
  bool through_incoming = true;
  IndexEntry incoming = entry;
  for (;;) {
    int level = index.level;
    IndexNode& node = *s.current_node;
    int16_t cursor_off = index.path[level].offset;
    int insert_off = insertion_offset(node, cursor_off);
    index.path[level].offset = static_cast<int16_t>(insert_off);
    mark_current_dirty();
    if (node.used + entry_size(incoming) <= ENTRY_SPACE) {
      node_insert_entry(node, incoming, insert_off);
      route.path[level].offset = static_cast<int16_t>(through_incoming ? insert_off : cursor_off);
      break;
    }
    int32_t left_pos = index.path[level].node_pos;
    IndexEntry promoted;
    SplitOutcome split = node_split(insert_off, incoming, promoted);
    route.split = true;
    SplitRoute kept = route_after_split(split, insert_off, cursor_off, through_incoming);
    through_incoming = kept.in_right;
    route.path[level] = PathStep{kept.in_right ? split.right_pos : left_pos, kept.offset};
    incoming = promoted;
    --index.level;
    if (index.level < 0) {
      int32_t new_left = grow_root(incoming);
      for (int depth = MAX_LEVELS - 1; depth > 0; --depth)
        route.path[depth] = route.path[depth - 1];
      if (!kept.in_right) route.path[1].node_pos = new_left;
      route.path[0] =
          PathStep{index.header.root.own_pos, static_cast<int16_t>(through_incoming ? 0 : -1)};
      route.root_grew = true;
      break;
    }
    path_enter(index.level, index.path[index.level].node_pos);
  }
  if (route.split) tree_locate(entry, index, LocateMode::PLACE_IN_LEAF);
  return 1;
}

bool split_reaches_root(const IndexNode& bottom, int level, int insert_off, int entry_bytes,
                        KeyIndex& index, const IndexNode* images) {
  IndexNode scratch;
  const IndexNode* node = &bottom;
  for (;;) {
    if (node->used + entry_bytes <= ENTRY_SPACE) return false;
    if (level == 0) return true;
    int middle = split_point(*node);
    if (middle != insert_off) entry_bytes = entry_size_at(*node, middle);
    --level;
    if (images != nullptr)
      node = &images[level];
    else if (level == 0)
      node = &index.header.root;
    else
      node = &node_peek(index.path[level].node_pos, level, scratch);
    insert_off = insertion_offset(*node, index.path[level].offset);
  }
}

bool replace_reaches_root(int level, int off, int entry_bytes, KeyIndex& index,
                          const IndexNode* images) {
  IndexNode image;
  IndexNode scratch;
  if (images != nullptr)
    image = images[level];
  else if (level == 0)
    image = index.header.root;
  else
    image = node_peek(index.path[level].node_pos, level, scratch);
  node_delete_entry(image, off);
  return split_reaches_root(image, level, off, entry_bytes, index, images);
}

int16_t index_insert(IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  if (!key_terminated(entry)) return 0;
  int16_t met_equal = tree_locate(entry, index, LocateMode::PLACE_IN_LEAF);
  if (met_equal == 1 && index.duplicates == 0) return 0;
  entry.child = NO_NODE;
  if (index.header.height >= MAX_LEVELS) {
    const IndexNode& leaf = *index_state().current_node;
    int insert_off = insertion_offset(leaf, index.path[index.level].offset);
    if (split_reaches_root(leaf, index.level, insert_off, entry_size(entry), index, nullptr))
      return 0;
  }
  insert_at_cursor(index, entry);
  return 1;
}
