// The node buffer pool: eight slots shared by every open index, found by file
// handle and node position and replaced by a rotation led by use (the slot
// taken is always the one after the slot found or loaded last). Also the
// module-wide state, the step by which the cursor enters a node at a level,
// and the write-back of an index's changes.
#include "index/index_internal.h"

namespace {

// What a node must be to stand at `depth` of the current tree. A node found
// at the wrong depth would mean a cycle or a tree whose leaves lie at
// different depths.
void check_depth(const IndexNode& node, int32_t position, int depth) {
  int height = current_index().header.height;
  bool leaf = node.first_child == NO_NODE;
  if (depth >= height || leaf != (depth == height - 1))
    report_index_error(INDEX_ERROR_READ, position);
}

size_t node_number(int32_t position) {
  return static_cast<size_t>((position - HEADER_SIZE) / NODE_SIZE);
}

std::vector<CheckedNode>* checked_nodes_of(int16_t handle) {
  std::vector<std::vector<CheckedNode>>& all = index_state().checked_nodes;
  return handle > 0 && static_cast<size_t>(handle) < all.size() ? &all[static_cast<size_t>(handle)]
                                                                : nullptr;
}

// Notes that the node at `position` of the current index passed its checks
// with the entries `layout` lists.
void note_checked(int32_t position, const NodeLayout& layout) {
  IndexModuleState& s = index_state();
  size_t handle = static_cast<size_t>(current_index().handle);
  if (handle >= s.checked_nodes.size()) s.checked_nodes.resize(handle + 1);
  std::vector<CheckedNode>& nodes = s.checked_nodes[handle];
  size_t number = node_number(position);
  if (number >= nodes.size()) nodes.resize(number + 1);
  CheckedNode& node = nodes[number];
  node.checked = true;
  for (int q = 0; q < NODE_SAMPLES; ++q)
    node.samples[q] = layout.count == 0
                          ? int16_t{-1}
                          : layout.offsets[layout.count * (q + 1) / (NODE_SAMPLES + 1)];
}

// Reads the node and checks it, keeping its layout for a search to come,
// unless the same bytes passed the checks before: a search then halves the
// samples noted at that check and scans on from there.
void read_checked(int32_t position, IndexNode& node, int depth) {
  IndexModuleState& s = index_state();
  s.laid_out = nullptr;
  node_read(position, &node, NODE_SIZE);
  KeyIndex& index = current_index();
  size_t number = node_number(position);
  std::vector<CheckedNode>* checked = checked_nodes_of(index.handle);
  if (checked != nullptr && number < checked->size() && (*checked)[number].checked) {
    check_depth(node, position, depth);
    const CheckedNode& known = (*checked)[number];
    s.layout.count = known.samples[0] < 0 ? 0 : NODE_SAMPLES;
    for (int q = 0; q < NODE_SAMPLES; ++q) s.layout.offsets[q] = known.samples[q];
    s.laid_out = &node;
    s.laid_out_whole = false;
    return;
  }
  if (node.own_pos != position || !node_content_sound(node, index.file_length, &s.layout)) {
    node.own_pos = NO_NODE;
    report_index_error(INDEX_ERROR_READ, position);
  }
  check_depth(node, position, depth);
  s.laid_out = &node;
  s.laid_out_whole = true;
  note_checked(position, s.layout);
}

}  // namespace

IndexModuleState index_module_state;

void index_reset_module() { index_state() = IndexModuleState{}; }

// The node's position counts as unchecked in every open index, not only in
// the one written: two handles may stand on one file, and a write through
// either changes the bytes both read.
void node_note_written(int32_t position) {
  if (position < HEADER_SIZE) return;
  size_t number = node_number(position);
  for (std::vector<CheckedNode>& checked : index_state().checked_nodes)
    if (number < checked.size()) checked[number].checked = false;
}

void nodes_forget_checked(int16_t handle) {
  std::vector<CheckedNode>* checked = checked_nodes_of(handle);
  if (checked != nullptr) checked->clear();
}

void buffers_set_up_once() {
  IndexModuleState& s = index_state();
  if (s.pool_set_up) return;
  for (NodeBuffer& slot : s.pool) {
    slot.dirty = 0;
    slot.handle = 0;
    slot.node.own_pos = NO_NODE;
  }
  s.current_slot = 0;
  s.pool_set_up = true;
}

int16_t buffer_slot_holding(int32_t position) {
  const IndexModuleState& s = index_state();
  for (int16_t i = 0; i < BUFFER_COUNT; ++i)
    if (s.pool[i].node.own_pos == position && s.pool[i].handle == s.current_index->handle) return i;
  return -1;
}

int16_t buffer_take_next() {
  IndexModuleState& s = index_state();
  int16_t taken = static_cast<int16_t>((s.current_slot + 1) % BUFFER_COUNT);
  NodeBuffer& slot = s.pool[taken];
  // The slot may hold a changed node of another open index.
  if (slot.dirty) node_write(slot.handle, slot.node.own_pos, &slot.node, NODE_SIZE);
  slot.handle = s.current_index->handle;
  slot.dirty = 0;
  return taken;
}

void node_fetch(int32_t position, int depth) {
  IndexModuleState& s = index_state();
  int16_t held = buffer_slot_holding(position);
  if (held >= 0) {
    s.current_slot = held;
    s.current_node = &s.pool[held].node;
    check_depth(*s.current_node, position, depth);
    return;
  }
  s.current_slot = buffer_take_next();
  NodeBuffer& slot = s.pool[s.current_slot];
  s.current_node = &slot.node;
  read_checked(position, slot.node, depth);
}

void path_enter(int level, int32_t position) {
  IndexModuleState& s = index_state();
  KeyIndex& index = *s.current_index;
  if (level == 0) {
    s.current_node = &index.header.root;
  } else {
    if (level >= MAX_LEVELS) report_index_error(INDEX_ERROR_READ, position);
    node_fetch(position, level);
  }
  index.path[level].node_pos = s.current_node->own_pos;
}

void mark_current_dirty() {
  IndexModuleState& s = index_state();
  if (current_node_is_root())
    s.current_index->header_dirty = 1;
  else
    s.pool[s.current_slot].dirty = 1;
}

void buffers_forget(const KeyIndex& index) {
  for (NodeBuffer& slot : index_state().pool)
    if (slot.handle == index.handle) slot.node.own_pos = NO_NODE;
}

void buffer_release(int16_t slot) {
  NodeBuffer& buffer = index_state().pool[slot];
  buffer.dirty = 0;
  buffer.handle = 0;
}

const IndexNode& node_peek(int32_t position, int depth, IndexNode& scratch) {
  int16_t held = buffer_slot_holding(position);
  if (held >= 0) return index_state().pool[held].node;
  read_checked(position, scratch, depth);
  return scratch;
}
