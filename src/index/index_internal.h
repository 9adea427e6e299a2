// Declarations shared by the files of the keyed index and by its tests: the
// module-wide state (node buffer pool, current index, current node), node
// I/O and the fatal report, the checks applied to everything read from an
// index file, entry edits and offsets inside one node, the searches and
// moves of the cursor, and the insertion step that deletion reuses. Nothing
// outside src/index and the tests includes this header.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "index/index.h"

// Nodes are used in memory in their file layout; integers in the file are
// little-endian, so the host must be too.
static_assert(std::endian::native == std::endian::little);

// ---- Module-wide state -------------------------------------------------

// Where each entry of a node starts, as the check of the node found them;
// entries in key order. Kept only for a node just read, so that its search
// can halve the entries instead of reading them one after another.
constexpr int MAX_NODE_ENTRIES = ENTRY_SPACE / ENTRY_OVERHEAD;
struct NodeLayout {
  int count;
  int16_t offsets[MAX_NODE_ENTRIES];
};

// What the checks of a read found of a node whose bytes have not changed
// since: where the entries a quarter, a half and three quarters of the way
// through it start (-1 where it has no entries), so that a search of it can
// halve those and scan only a quarter of the node.
constexpr int NODE_SAMPLES = 3;
struct CheckedNode {
  bool checked = false;
  int16_t samples[NODE_SAMPLES] = {};
};

// One slot of the node buffer pool. A slot is found by (handle, node.own_pos);
// handle 0 belongs to no file, and own_pos NO_NODE marks an empty slot.
struct NodeBuffer {
  int16_t dirty;
  int16_t handle;
  IndexNode node;
};

struct IndexModuleState {
  NodeBuffer pool[BUFFER_COUNT] = {};
  int16_t current_slot = 0;
  KeyIndex* current_index = nullptr;
  // The node of the level entered last: the root inside current_index or the
  // node of a pool slot.
  IndexNode* current_node = nullptr;
  // The slot of the second node an operation holds: a split's new node or
  // the sibling used in rebalancing; -1 when there is none.
  int16_t second_slot = -1;
  bool pool_set_up = false;
  // The layout of the node read last and that node, or nullptr. A search
  // that clears `laid_out` before it enters a node may use the layout
  // when the node it then stands on is the one laid out: nothing changes a
  // node between its read and that search. The layout lists every entry
  // when `laid_out_whole`, else the samples of a node checked before.
  NodeLayout layout = {};
  const IndexNode* laid_out = nullptr;
  bool laid_out_whole = true;
  // The file name of each open index by its handle, for the fatal report of
  // a node written back for an index other than the current one.
  std::map<int16_t, std::string> file_names;
  // By handle, then by node number: the nodes of each open index whose
  // bytes passed the checks of a read and have not been written since. Only
  // the index writes its file while it is open, so bytes it checked stay
  // as they were until it writes that node itself; reading them again
  // needs no second check.
  std::vector<std::vector<CheckedNode>> checked_nodes;
};

// One for the program; reached inline, since every step of a search asks.
extern IndexModuleState index_module_state;
inline IndexModuleState& index_state() { return index_module_state; }

inline KeyIndex& current_index() { return *index_state().current_index; }
// Makes `index` the one every step works on, its root the current node; each
// public operation begins here.
inline void select_index(KeyIndex& index) {
  IndexModuleState& s = index_state();
  s.current_index = &index;
  s.current_node = &index.header.root;
}
inline bool current_node_is_root() {
  IndexModuleState& s = index_state();
  return s.current_node == &s.current_index->header.root;
}

// ---- Node buffers --------------------------------------------------------

void buffers_set_up_once();
// The pool slot that holds the current index's node at `position`, -1 when
// none does; changes nothing in the pool.
int16_t buffer_slot_holding(int32_t position);
int16_t buffer_take_next();
// Makes the node at `position` of the current index's file the current node;
// `depth` is the level at which the tree reaches it, checked against the
// tree's height so that a broken file cannot lead a descent astray.
void node_fetch(int32_t position, int depth);
void path_enter(int level, int32_t position);
void mark_current_dirty();
void buffers_forget(const KeyIndex& index);
void buffer_release(int16_t slot);
// The node at `position` as it stands now, from the pool when it is there,
// else read from the file into `scratch`; changes nothing in the pool.
const IndexNode& node_peek(int32_t position, int depth, IndexNode& scratch);
// What is known of the nodes that passed a read's checks: a node written
// since counts as never checked, and so does every node of the file of a
// handle opened, created or closed.
void node_note_written(int32_t position);
void nodes_forget_checked(int16_t handle);

// ---- Node I/O, the fatal report and the free list -------------------------

enum IndexErrorCode : int16_t {
  INDEX_ERROR_OPEN_CLOSE = 0,
  INDEX_ERROR_READ = 1,
  INDEX_ERROR_WRITE = 2,
};

[[noreturn]] void report_index_error(int16_t code, int32_t position);
// The same report for a call on the file seam that failed on the file of
// `handle` (or, for a create or an open, the file `name`): it names the
// file and says whether the disk was full.
[[noreturn]] void report_failed_file_call(int16_t code, int32_t position, int16_t handle,
                                          const char* name = nullptr);
void node_read(int32_t position, void* buffer, size_t n);
void node_write(int16_t handle, int32_t position, const void* buffer, size_t n);
int32_t node_alloc();
void node_free(int32_t position, IndexNode& node);

// ---- Checks of what is read from a file -------------------------------------

// A position where a node of a file `file_length` bytes long can lie.
bool node_position_valid(int64_t position, int64_t file_length);
// A length that a header followed by whole nodes gives.
bool file_length_valid(int64_t file_length);
// Everything about one node that can be judged without the rest of the tree:
// `used`, the packing and order of its entries, its links, and that it is
// wholly a leaf or wholly internal. `own_pos` is not looked at. A sound
// node's entries are described in `layout` when one is given.
bool node_content_sound(const IndexNode& node, int64_t file_length, NodeLayout* layout = nullptr);
// Header checks at open; reports a read error at position 0 on failure.
void header_check(const IndexHeader& header, int64_t file_length);
// The current index file's length as the seam reports it, asked once at
// open; a failure is a read error at `position`.
int64_t current_file_length(int32_t position);

// The index of the first NUL byte of a little-endian word, 8 when it has
// none: keys are read eight bytes at a time by the checks and the searches.
// The bit trick can mark bytes above the first NUL wrongly, never below it,
// so the lowest mark is exact.
inline int first_nul(uint64_t word) {
  uint64_t marks = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
  return marks == 0 ? 8 : std::countr_zero(marks) / 8;
}

// ---- Entries inside one node -------------------------------------------------
//
// A packed entry at offset `off` of `entries`: child (4), rec_pos (4), key, NUL.

inline int entry_size(const IndexEntry& entry) {
  return ENTRY_OVERHEAD + static_cast<int>(strlen(entry.key));
}
inline const char* entry_key_at(const IndexNode& node, int off) {
  return reinterpret_cast<const char*>(node.entries + off + 8);
}
inline int entry_size_at(const IndexNode& node, int off) {
  return ENTRY_OVERHEAD + static_cast<int>(strlen(entry_key_at(node, off)));
}
inline int32_t entry_child_at(const IndexNode& node, int off) {
  int32_t child;
  memcpy(&child, node.entries + off, sizeof child);
  return child;
}
inline int32_t entry_rec_pos_at(const IndexNode& node, int off) {
  int32_t rec_pos;
  memcpy(&rec_pos, node.entries + off + 4, sizeof rec_pos);
  return rec_pos;
}
inline void entry_set_child_at(IndexNode& node, int off, int32_t child) {
  memcpy(node.entries + off, &child, sizeof child);
}
// Copies exactly entry_size bytes of `source`.
void entry_copy(void* destination, const void* source);
// The entry at `off` of `node` as an IndexEntry.
void entry_load(IndexEntry& entry, const IndexNode& node, int off);
// REQUIRES: the entry fits, node.used + entry_size(entry) <= ENTRY_SPACE.
void node_insert_entry(IndexNode& node, const IndexEntry& entry, int off);
void node_delete_entry(IndexNode& node, int off);
// A key whose NUL lies inside its KEY_CAPACITY bytes.
inline bool key_terminated(const IndexEntry& entry) {
  return memchr(entry.key, '\0', KEY_CAPACITY) != nullptr;
}

// ---- Offsets inside one node ------------------------------------------------
//
// Offsets name entries by where they start; -1 stands before the first entry
// and `used` after the last. These only read the node.

// The last entry starting before offset `x`, -1 when there is none.
int node_prev_offset_in(const IndexNode& node, int x);
// The entry after the one at `off`: 0 after -1, `used` after the last.
inline int node_next_offset_in(const IndexNode& node, int off) {
  if (off < 0) return 0;
  if (off < node.used) return off + entry_size_at(node, off);
  return node.used;
}
// Where an entry goes that is to follow the one at `cursor_off`.
inline int insertion_offset(const IndexNode& node, int cursor_off) {
  return cursor_off < 0 ? 0 : cursor_off + entry_size_at(node, cursor_off);
}
// The entry a full node splits around, the one that moves up a level: the
// last entry starting before byte used / 2 + 4. A split and every play of
// one ahead of time take it from here, so that the play foresees the split.
inline int split_point(const IndexNode& node) {
  return node_prev_offset_in(node, node.used / 2 + 4);
}

// ---- Search and cursor moves (current node, cursor's level) -----------------
//
// Each move stores the offset it reaches as the cursor's offset at its level
// and returns it.

// FIND stops on the entry equal to the key (with duplicates, the first of
// them); PLACE_IN_LEAF goes on down to the leaf and stands where the key goes
// in key order, as an insertion needs and as a walk goes on from after a
// deletion; BEFORE_KEY does the same but always passes to the left of an
// equal key, duplicates or not, so that the walk goes on with the first
// entry not less than the key. All return 1 when an equal key was met.
enum class LocateMode { FIND, PLACE_IN_LEAF, BEFORE_KEY };

int16_t cursor_move_forward(int16_t offset);
int16_t cursor_move_back(int16_t offset);
int16_t cursor_move_to_last();
int16_t tree_locate(const IndexEntry& entry, KeyIndex& index, LocateMode mode);
int16_t index_find_entry(IndexEntry& entry, KeyIndex& index);

// ---- Insertion at the cursor ------------------------------------------------

// Where insert_at_cursor left the entry it was given, for a caller that goes
// on working below it: the cursor path from the root to that entry and on
// down the path that lay below it before the splits; whether anything split,
// and whether the root did, which makes every depth below one greater.
struct InsertTrace {
  PathStep path[MAX_LEVELS];
  bool split = false;
  bool root_grew = false;
};

// The split of a node that cannot take `incoming` at `insert_off`, done on
// node images so that the insertion and a play of it share it: `node` keeps
// the entries before the split point, `right` (to stand at `right_pos`) gets
// those after it, and `promoted`, the entry that moves up, gets `right_pos`
// as its child. `incoming` goes into its half, or is itself the one to move
// up.
struct SplitOutcome {
  int middle;         // offset in the split node of the entry that moved up
  int32_t right_pos;  // the new right node
  int promoted_size;  // entry_size of the entry that moved up
};
SplitOutcome node_split_images(IndexNode& node, IndexNode& right, int32_t right_pos, int insert_off,
                               const IndexEntry& incoming, IndexEntry& promoted);

// Where the cursor path runs on at a level whose node split: the half it
// passes through and its offset there. Before the split it passed through
// the entry going in at `insert_off` (`through_incoming`) or through the
// entry at `cursor_off`.
struct SplitRoute {
  bool in_right;
  int16_t offset;
};
SplitRoute route_after_split(const SplitOutcome& split, int insert_off, int cursor_off,
                             bool through_incoming);

int16_t insert_at_cursor(KeyIndex& index, const IndexEntry& entry, InsertTrace* trace = nullptr);
// True when putting an entry of `entry_bytes` bytes at insertion offset
// `insert_off` of `bottom`, the image of the node at `level` on the cursor
// path, would split every node up to and including the root. The nodes above
// are taken from `images` (one per level) when given, else as they stand.
bool split_reaches_root(const IndexNode& bottom, int level, int insert_off, int entry_bytes,
                        KeyIndex& index, const IndexNode* images);
// As above for replacing the entry at offset `off` of the node on the cursor
// path at `level` by one of `entry_bytes` bytes.
bool replace_reaches_root(int level, int off, int entry_bytes, KeyIndex& index,
                          const IndexNode* images = nullptr);
