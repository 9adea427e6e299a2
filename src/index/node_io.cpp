// The index file itself: creating, opening, flushing and closing an index,
// positioned node reads and writes with the fatal report through the
// program's handler, the free list of node positions, and the edits of
// entries inside one node. The buffer pool, the checks of what is read and
// the tree algorithms live in their own files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "index/index_internal.h"
#include "platform/file_io.h"

namespace {

const char* const ERROR_MESSAGES[] = {
    "ERROR - CANNOT OPEN/CLOSE FILE",
    "ERROR WHILE READING FILE",
    "ERROR WHILE WRITING FILE",
};

// The head of a free node: its link to the next free position, then the
// fields that show it is free.
#pragma pack(push, 1)
struct FreeNodeHead {
  int32_t next_free;
  int16_t used;
  int32_t first_child;
};
#pragma pack(pop)
static_assert(sizeof(FreeNodeHead) == 10);

// The handler of a program that gave none; it needs nothing but the
// standard streams. What standard output holds so far goes out first.
void report_to_standard_error(const IndexFailure& failure) {
  std::fflush(stdout);
  std::fputs(failure.report + 1, stderr);
  std::_Exit(1);
}

IndexFatalHandler fatal_handler = report_to_standard_error;

}  // namespace

IndexFatalHandler index_set_fatal_handler(IndexFatalHandler handler) {
  IndexFatalHandler previous = fatal_handler;
  fatal_handler = handler != nullptr ? handler : report_to_standard_error;
  return previous;
}

namespace {

[[noreturn]] void report(int16_t code, int32_t position, const char* name, bool disk_full) {
  char line[128];
  std::snprintf(line, sizeof line, "\n  %s - Record Number %ld\n", ERROR_MESSAGES[code],
                static_cast<long>(position));
  fatal_handler(IndexFailure{ERROR_MESSAGES[code], position, line, name, disk_full});
  // A handler that returned would let the index go on from a failed step.
  std::abort();
}

const char* file_name_of(int16_t handle) {
  const std::map<int16_t, std::string>& names = index_state().file_names;
  auto named = names.find(handle);
  return named != names.end() ? named->second.c_str() : nullptr;
}

}  // namespace

void report_index_error(int16_t code, int32_t position) {
  KeyIndex* index = index_state().current_index;
  report(code, position, index != nullptr ? file_name_of(index->handle) : nullptr, false);
}

void report_failed_file_call(int16_t code, int32_t position, int16_t handle, const char* name) {
  report(code, position, name != nullptr ? name : file_name_of(handle),
         file_io().last_failure() == FileFailure::DISK_FULL);
}

void node_read(int32_t position, void* buffer, size_t n) {
  FileIo& io = file_io();
  int handle = current_index().handle;
  // A view of the file's bytes costs no system call; a layer that cannot
  // give one is read the ordinary way.
  if (const void* view = io.view_at(handle, position, n)) {
    memcpy(buffer, view, n);
    return;
  }
  long got = io.read_at(handle, position, buffer, n);
  if (got != static_cast<long>(n)) report_index_error(INDEX_ERROR_READ, position);
}

void node_write(int16_t handle, int32_t position, const void* buffer, size_t n) {
  node_note_written(position);
  long put = file_io().write_at(handle, position, buffer, n);
  if (put != static_cast<long>(n)) report_failed_file_call(INDEX_ERROR_WRITE, position, handle);
}

namespace {

// A new, empty index on the file `file_name` just created as `handle`.
int16_t index_set_up_new(const char* file_name, int handle, KeyIndex& index, int16_t duplicates) {
  if (handle <= 0 || handle > INT16_MAX)
    report_failed_file_call(INDEX_ERROR_OPEN_CLOSE, 0, 0, file_name);
  // Every field afresh, so that the root's entry area is written as zeros
  // rather than whatever the caller's object held.
  std::destroy_at(&index);
  std::construct_at(&index);
  index.handle = static_cast<int16_t>(handle);
  index_state().file_names[index.handle] = file_name;
  nodes_forget_checked(index.handle);
  index.duplicates = duplicates;
  index.header.height = 1;
  index.header.free_head = NO_NODE;
  index.path[0] = PathStep{0, -1};
  index.header.root.own_pos = 0;
  index.header.root.used = 0;
  index.header.root.first_child = NO_NODE;
  node_write(index.handle, 0, &index.header, HEADER_SIZE);
  index.file_length = HEADER_SIZE;
  buffers_set_up_once();
  index_go_first(index);
  return 1;
}

}  // namespace

int16_t index_create(const char* file_name, KeyIndex& index, int16_t duplicates) {
  select_index(index);
  return index_set_up_new(file_name, file_io().create_file(file_name), index, duplicates);
}

int16_t index_create_work_file(const char* file_name, KeyIndex& index, int16_t duplicates) {
  select_index(index);
  return index_set_up_new(file_name, file_io().create_own_file(file_name), index, duplicates);
}

int16_t index_open(const char* file_name, KeyIndex& index, int16_t duplicates) {
  select_index(index);
  int handle = file_io().open_file(file_name);
  if (handle <= 0 || handle > INT16_MAX)
    report_failed_file_call(INDEX_ERROR_OPEN_CLOSE, 0, 0, file_name);
  index.handle = static_cast<int16_t>(handle);
  index_state().file_names[index.handle] = file_name;
  nodes_forget_checked(index.handle);
  index.header_dirty = 0;
  index.duplicates = duplicates;
  index.level = 0;
  index.walk_number = 0;
  index.node_walks.clear();
  node_read(0, &index.header, HEADER_SIZE);
  index.file_length = current_file_length(0);
  header_check(index.header, index.file_length);
  buffers_set_up_once();
  index_go_first(index);
  return 1;
}

void index_flush(KeyIndex& index) {
  if (index.header_dirty) {
    node_write(index.handle, 0, &index.header, HEADER_SIZE);
    index.header_dirty = 0;
  }
  IndexModuleState& s = index_state();
  for (NodeBuffer& slot : s.pool) {
    if (slot.handle == index.handle && slot.dirty) {
      node_write(slot.handle, slot.node.own_pos, &slot.node, NODE_SIZE);
      slot.dirty = 0;
    }
  }
  if (!file_io().sync_file(index.handle))
    report_failed_file_call(INDEX_ERROR_WRITE, 0, index.handle);
}

int16_t index_close(KeyIndex& index) {
  select_index(index);
  index_flush(index);
  buffers_forget(index);
  if (!file_io().close_file(index.handle))
    report_failed_file_call(INDEX_ERROR_WRITE, 0, index.handle);
  index_state().file_names.erase(index.handle);
  nodes_forget_checked(index.handle);
  // The caller's object may go away now; nothing may point into it.
  IndexModuleState& s = index_state();
  s.current_index = nullptr;
  s.current_node = nullptr;
  return 1;
}

int32_t node_alloc() {
  KeyIndex& index = current_index();
  int32_t head = index.header.free_head;
  if (head != NO_NODE) {
    FreeNodeHead free_node;
    node_read(head, &free_node, sizeof free_node);
    // Handing out a node that is not really free, or following a link out
    // of the file, would put two nodes at one position.
    if (free_node.first_child != FREE_MARK ||
        (free_node.next_free != NO_NODE &&
         !node_position_valid(free_node.next_free, index.file_length)))
      report_index_error(INDEX_ERROR_READ, head);
    index.header.free_head = free_node.next_free;
    index.header_dirty = 1;
    return head;
  }
  int64_t length = index.file_length;
  // Node positions are signed 32-bit offsets; a file that cannot take one
  // more node at such an offset cannot grow.
  if (!file_length_valid(length) || length > INT32_MAX - NODE_SIZE)
    report_index_error(INDEX_ERROR_WRITE, 0);
  // Every caller writes the new node at once, so the file is this long from
  // here on.
  index.file_length = length + NODE_SIZE;
  return static_cast<int32_t>(length);
}

void node_free(int32_t position, IndexNode& node) {
  KeyIndex& index = current_index();
  node.first_child = FREE_MARK;
  node.own_pos = index.header.free_head;
  node_write(index.handle, position, &node, NODE_SIZE);
  index.header.free_head = position;
  index.header_dirty = 1;
}

void entry_copy(void* destination, const void* source) {
  const char* key = static_cast<const char*>(source) + 8;
  memmove(destination, source, ENTRY_OVERHEAD + strlen(key));
}

void entry_load(IndexEntry& entry, const IndexNode& node, int off) {
  entry_copy(&entry, node.entries + off);
}

void node_insert_entry(IndexNode& node, const IndexEntry& entry, int off) {
  int size = entry_size(entry);
  memmove(node.entries + off + size, node.entries + off, node.used - off);
  entry_copy(node.entries + off, &entry);
  node.used = static_cast<int16_t>(node.used + size);
}

void node_delete_entry(IndexNode& node, int off) {
  int size = entry_size_at(node, off);
  memmove(node.entries + off, node.entries + off + size, node.used - off - size);
  node.used = static_cast<int16_t>(node.used - size);
}
