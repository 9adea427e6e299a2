// Key search and the ordered walk: the cursor moves inside the current node,
// the scan of one node, the descent from the root that finding, insertion
// and deletion all begin with, and the cursor moves of a walk.
//
// Keys compare as unsigned bytes up to the first difference or NUL, which is
// what strcmp does.
#include <algorithm>
#include <cstring>

#include "index/index_internal.h"

namespace {

IndexNode& current_node() { return *index_state().current_node; }

// A walk (from index_go_first, or from where a search stopped) enters each
// node from above at most once in a sound tree. Links that meet, which the
// checks of one node cannot see, would make it give the entries below the
// meeting point again and again, so a node entered from above a second time
// in one walk ends the program with the read report at that node.
void walk_begin(KeyIndex& index) {
  if (++index.walk_number == 0) {
    std::fill(index.node_walks.begin(), index.node_walks.end(), 0);
    index.walk_number = 1;
  }
}

// path_enter of a node below the current one, met from its parent's link.
void walk_down(KeyIndex& index, int level, int32_t position) {
  path_enter(level, position);
  // path_enter has read and checked the node, so its position is one of the
  // file's node positions.
  size_t slot = static_cast<size_t>((position - HEADER_SIZE) / NODE_SIZE);
  if (slot >= index.node_walks.size()) index.node_walks.resize(slot + 1, 0);
  if (index.node_walks[slot] == index.walk_number) report_index_error(INDEX_ERROR_READ, position);
  index.node_walks[slot] = index.walk_number;
}

int16_t store_offset(int off) {
  KeyIndex& index = current_index();
  index.path[index.level].offset = static_cast<int16_t>(off);
  return static_cast<int16_t>(off);
}

struct NodeSearch {
  int comparison;  // of the search key with the entry the scan stopped at; 1 for an empty node
  int16_t prev;    // last entry smaller than the search key, -1 if none
  int16_t match;   // the equal entry, or prev
};

uint64_t load_word(const char* at) {
  uint64_t word;
  memcpy(&word, at, sizeof word);
  return word;
}

// strcmp's order of `key`, whose bytes after its NUL are zeros to a whole
// word past it, and the key at `entry`, which ends before `node_end`; in the
// same pass the entry key's length. Reads the entry eight bytes at a time
// while they lie inside the node: a scan goes through entries one after
// another and must take each in few steps.
struct InOrder {
  int comparison;
  int length;
};
// With WHOLE false the pass ends where the order is decided, and the length
// is not learnt.
template <bool WHOLE = true>
InOrder compare_in_order(const char* key, const uint8_t* entry, const uint8_t* node_end) {
  int comparison = 0;
  bool decided = false;
  int i = 0;
  for (; entry + i + 8 <= node_end; i += 8) {
    uint64_t theirs = load_word(reinterpret_cast<const char*>(entry + i));
    int nul = first_nul(theirs);
    if (!decided) {
      // Their bytes up to and including the NUL against as many of ours.
      uint64_t mask = nul >= 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * (nul + 1))) - 1;
      uint64_t mine = load_word(key + i) & mask;
      theirs &= mask;
      if (mine != theirs) {
        comparison = __builtin_bswap64(mine) < __builtin_bswap64(theirs) ? -1 : 1;
        if (!WHOLE) return InOrder{comparison, 0};
        decided = true;
      }
    }
    if (nul < 8) return InOrder{comparison, i + nul};
  }
  for (; entry + i < node_end; ++i) {
    unsigned char theirs = entry[i];
    unsigned char mine = static_cast<unsigned char>(key[i]);
    if (!decided && mine != theirs) {
      comparison = mine < theirs ? -1 : 1;
      decided = true;
    }
    if (theirs == 0) break;
  }
  return InOrder{comparison, i};
}

// Finds the first entry of the current node not smaller than `key` (zeros
// after its NUL to a whole word past it) and stores `match` as the offset of
// the cursor's level. With the node's whole layout the entries are halved until one is
// left; with a layout of a few of its entries, those are halved and the
// entries after the last one found smaller are scanned in order; without
// one, all are scanned in order. Each stops at the same entry, the first of
// equal ones.
NodeSearch node_search(const char* key, const NodeLayout* layout, bool whole) {
  const IndexNode& node = current_node();
  NodeSearch result{1, -1, -1};
  int off = 0;
  const uint8_t* node_end = reinterpret_cast<const uint8_t*>(&node) + NODE_SIZE;
  bool scan = true;
  if (layout != nullptr) {
    int low = 0;
    int high = layout->count;
    while (low < high) {
      int middle = (low + high) / 2;
      int at = layout->offsets[middle];
      if (compare_in_order<false>(key, node.entries + at + 8, node_end).comparison > 0)
        low = middle + 1;
      else
        high = middle;
    }
    if (low > 0) result.prev = layout->offsets[low - 1];
    if (whole) {
      scan = false;
      if (low < layout->count) {
        off = layout->offsets[low];
        result.comparison =
            compare_in_order<false>(key, node.entries + off + 8, node_end).comparison;
      }
    } else if (low > 0) {
      // Of a few entries only: on in order after the last one found smaller.
      off = result.prev + entry_size_at(node, result.prev);
    }
  }
  if (scan) {
    const int used = node.used;
    while (off < used) {
      InOrder met = compare_in_order(key, node.entries + off + 8, node_end);
      result.comparison = met.comparison;
      if (met.comparison <= 0) break;
      result.prev = static_cast<int16_t>(off);
      off += ENTRY_OVERHEAD + met.length;
    }
  }
  result.match = result.comparison == 0 ? static_cast<int16_t>(off) : result.prev;
  store_offset(result.match);
  return result;
}

}  // namespace

int node_prev_offset_in(const IndexNode& node, int x) {
  int prev = -1;
  for (int off = 0; off < node.used && off < x; off += entry_size_at(node, off)) prev = off;
  return prev;
}

int16_t cursor_move_forward(int16_t offset) {
  return store_offset(node_next_offset_in(current_node(), offset));
}

int16_t cursor_move_back(int16_t offset) {
  return store_offset(node_prev_offset_in(current_node(), offset));
}

int16_t cursor_move_to_last() {
  return store_offset(node_prev_offset_in(current_node(), current_node().used));
}

int16_t tree_locate(const IndexEntry& entry, KeyIndex& index, LocateMode mode) {
  bool met_equal = false;
  bool remembered = false;
  int remembered_level = 0;
  int32_t remembered_pos = 0;
  int16_t remembered_match = -1;
  int32_t child = 0;
  int key_length = static_cast<int>(strlen(entry.key));
  // The key with zeros after it, for the scans that read it by words.
  char key[KEY_CAPACITY + 8] = {};
  memcpy(key, entry.key, static_cast<size_t>(key_length));
  IndexModuleState& s = index_state();
  walk_begin(index);
  for (int depth = 0;; ++depth) {
    index.level = static_cast<int16_t>(depth);
    // A layout is used only when it is of the node read in just now.
    s.laid_out = nullptr;
    if (depth == 0)
      path_enter(0, 0);
    else
      walk_down(index, depth, child);
    NodeSearch scan =
        node_search(key, s.laid_out == s.current_node ? &s.layout : nullptr, s.laid_out_whole);
    bool found = scan.comparison == 0;
    met_equal = met_equal || found;
    if (found && mode == LocateMode::FIND && index.duplicates == 0) return 1;
    int16_t match = scan.match;
    // With duplicates the descent passes to the left of the first equal key,
    // so that the first of the equal entries in key order is the one found.
    if (found && (index.duplicates != 0 || mode == LocateMode::BEFORE_KEY)) {
      remembered = true;
      remembered_level = depth;
      remembered_pos = index.path[depth].node_pos;
      remembered_match = match;
      match = scan.prev;
    }
    const IndexNode& node = current_node();
    int32_t next = match < 0 ? node.first_child : entry_child_at(node, match);
    index.path[depth].offset = match;
    if (next == NO_NODE) break;
    child = next;
  }
  if (mode != LocateMode::FIND) return met_equal ? 1 : 0;
  if (!remembered) return 0;
  index.level = static_cast<int16_t>(remembered_level);
  path_enter(remembered_level, remembered_pos);
  index.path[remembered_level].offset = remembered_match;
  return 1;
}

int16_t index_find(IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  if (!key_terminated(entry)) return 0;
  if (tree_locate(entry, index, LocateMode::FIND) != 1) return 0;
  entry_load(entry, current_node(), index.path[index.level].offset);
  return 1;
}

int16_t index_go_first(KeyIndex& index) {
  select_index(index);
  IndexModuleState& s = index_state();
  s.current_node = &index.header.root;
  index.path[0] = PathStep{0, -1};
  index.level = 0;
  walk_begin(index);
  while (current_node().first_child != NO_NODE) {
    ++index.level;
    walk_down(index, index.level, current_node().first_child);
    index.path[index.level].offset = -1;
  }
  return 1;
}

int16_t index_go_last(KeyIndex& index) {
  select_index(index);
  index.path[0].node_pos = 0;
  index.level = 0;
  for (;;) {
    int16_t last = cursor_move_to_last();
    // A node without entries (only the root can be one in a sound tree)
    // still leads down through its first child.
    int32_t child = last < 0 ? current_node().first_child : entry_child_at(current_node(), last);
    if (child == NO_NODE) break;
    ++index.level;
    path_enter(index.level, child);
  }
  store_offset(current_node().used);
  return 1;
}

int16_t index_next(IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  path_enter(index.level, index.path[index.level].node_pos);
  int16_t off = index.path[index.level].offset;
  const IndexNode* node = &current_node();
  int32_t child = off < 0             ? node->first_child
                  : off >= node->used ? NO_NODE
                                      : entry_child_at(*node, off);
  while (child != NO_NODE) {
    ++index.level;
    walk_down(index, index.level, child);
    index.path[index.level].offset = -1;
    child = current_node().first_child;
  }
  off = cursor_move_forward(index.path[index.level].offset);
  while (off == current_node().used) {
    if (index.level == 0) {
      index_go_last(index);
      return END_OF_INDEX;
    }
    --index.level;
    path_enter(index.level, index.path[index.level].node_pos);
    off = cursor_move_forward(index.path[index.level].offset);
  }
  entry_load(entry, current_node(), off);
  return 1;
}

// The mirror of index_next. Each call begins a walk of its own: a walk that
// turns back enters again, from above, nodes it has just left, which the
// check of links that meet would take for a loop. One call goes down at
// most the tree's height, and the walk forward from where it stops never
// enters a node it entered, since those lie behind it.
int16_t index_prev(IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  walk_begin(index);
  path_enter(index.level, index.path[index.level].node_pos);
  int16_t off = index.path[index.level].offset;
  if (current_node().first_child != NO_NODE && off >= 0) {
    // On an entry of an internal node: the one before it is the last of the
    // subtree to its left, the child of the entry before it.
    int16_t before = cursor_move_back(off);
    int32_t child =
        before < 0 ? current_node().first_child : entry_child_at(current_node(), before);
    while (child != NO_NODE) {
      ++index.level;
      walk_down(index, index.level, child);
      int16_t last = cursor_move_to_last();
      child = current_node().first_child == NO_NODE ? NO_NODE
              : last < 0                            ? current_node().first_child
                                                    : entry_child_at(current_node(), last);
    }
    off = index.path[index.level].offset;
  } else {
    off = current_node().first_child == NO_NODE ? cursor_move_back(off) : -1;
  }
  // Before the first entry of a node: the entry before is the one whose
  // subtree this was, at the first level up that passed through an entry.
  while (off < 0) {
    if (index.level == 0) {
      index_go_first(index);
      return END_OF_INDEX;
    }
    --index.level;
    path_enter(index.level, index.path[index.level].node_pos);
    off = index.path[index.level].offset;
    if (off >= current_node().used) off = cursor_move_to_last();
  }
  entry_load(entry, current_node(), off);
  return 1;
}

int16_t index_seek(const IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  if (!key_terminated(entry)) return 0;
  tree_locate(entry, index, LocateMode::BEFORE_KEY);
  return 1;
}

int16_t index_find_exact(IndexEntry& entry, KeyIndex& index) {
  select_index(index);
  if (!key_terminated(entry)) return 0;
  return index_find_entry(entry, index);
}

int16_t index_find_entry(IndexEntry& entry, KeyIndex& index) {
  IndexEntry stored = entry;
  if (tree_locate(stored, index, LocateMode::FIND) != 1) return 0;
  entry_load(stored, current_node(), index.path[index.level].offset);
  if (index.duplicates != 0) {
    while (stored.rec_pos != entry.rec_pos) {
      if (index_next(stored, index) != 1 || strcmp(stored.key, entry.key) != 0) return 0;
    }
  }
  entry_load(entry, current_node(), index.path[index.level].offset);
  return 1;
}
