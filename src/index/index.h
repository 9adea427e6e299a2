// The keyed index: a disk-resident B-tree of variable-length string keys,
// each carrying one 32-bit record position that belongs to the caller.
// This header is the public face: the on-disk types, the open-index handle
// and the operations callers use. Node buffers, search, insertion, deletion
// and the checker live in their own files under this folder.
//
// File format (all integers little-endian two's complement):
//
//   offset  size  field
//   0       1030  IndexHeader: root node (1024), free_head (4), height (2)
//   1030    1024  node at position 1030
//   2054    1024  node at position 2054 ...
//
// IndexNode, 1024 bytes:
//   0   4     own_pos      the node's own position; the root's is not consulted;
//                          in a free node, the next free position
//   4   2     used         bytes of `entries` in use, 0 to 1014
//   6   4     first_child  child before the first entry; NO_NODE in a leaf;
//                          FREE_MARK in a freed node
//   10  1014  entries      packed entries in ascending key order
//
// A packed entry: child (4), rec_pos (4), key characters, NUL; 9 + length bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int32_t NO_NODE = -1;
constexpr int32_t FREE_MARK = -2;
constexpr int16_t END_OF_INDEX = -2;
constexpr int KEY_CAPACITY = 100;
constexpr int MAX_KEY_LENGTH = KEY_CAPACITY - 1;
constexpr int ENTRY_OVERHEAD = 9;
constexpr int NODE_SIZE = 1024;
constexpr int ENTRY_SPACE = 1014;
constexpr int HALF_SPACE = ENTRY_SPACE / 2;
constexpr int HEADER_SIZE = 1030;
// The deepest tree the cursor path can follow. A build may raise it (tests
// build the index a second time with a larger limit, to compare against);
// files of up to eight levels mean the same in every build.
#ifndef SAVNOTES_INDEX_MAX_LEVELS
#define SAVNOTES_INDEX_MAX_LEVELS 8
#endif
constexpr int MAX_LEVELS = SAVNOTES_INDEX_MAX_LEVELS;
constexpr int BUFFER_COUNT = 8;

// An entry as callers and the index pass it in memory.
struct IndexEntry {
  int32_t child = NO_NODE;
  int32_t rec_pos = 0;
  char key[KEY_CAPACITY] = {};
};

#pragma pack(push, 1)
struct IndexNode {
  int32_t own_pos;
  int16_t used;
  int32_t first_child;
  uint8_t entries[ENTRY_SPACE];
};
static_assert(sizeof(IndexNode) == NODE_SIZE);

struct IndexHeader {
  IndexNode root;
  int32_t free_head;
  int16_t height;
};
static_assert(sizeof(IndexHeader) == HEADER_SIZE);
#pragma pack(pop)

// One level of the cursor path: the node entered at that depth and the byte
// offset in its entries of the entry the cursor stands on or passed through
// (-1 before the first entry, `used` after the last).
struct PathStep {
  int32_t node_pos;
  int16_t offset;
};

// The handle of one open index file, owned by the caller. The index module
// keeps a pointer to the handle it works on, so a handle stays where it was
// opened: it can be neither copied nor moved.
struct KeyIndex {
  KeyIndex() = default;
  KeyIndex(const KeyIndex&) = delete;
  KeyIndex& operator=(const KeyIndex&) = delete;

  int16_t handle = 0;
  int16_t header_dirty = 0;
  int16_t level = 0;
  int16_t duplicates = 0;
  PathStep path[MAX_LEVELS] = {};
  IndexHeader header = {};
  // The file's length, measured once at open and then kept: the index alone
  // writes its file, and the file grows only by the nodes it adds.
  int64_t file_length = 0;
  // The walk in progress (begun by index_go_first or a search) and, for each
  // node position, the last walk that entered that node from above; a node
  // entered twice in one walk means links that meet, whatever the file says.
  uint32_t walk_number = 0;
  std::vector<uint32_t> node_walks;
};

// A file error the index cannot go on from: a file that cannot be opened,
// read or written, or one whose contents break the format. The index is then
// in the middle of a change and ends the program through its fatal handler.
struct IndexFailure {
  const char* message;  // "ERROR WHILE READING FILE" and the like
  int32_t position;     // the node's position in the file; 0 for the header or the file
  // The whole report as the program prints it:
  // "\n  <message> - Record Number <position>\n".
  const char* report;
  // The index's file as it was named at its create or open; nullptr when
  // not known.
  const char* file_name = nullptr;
  // A call on the file seam that wrote, created, synced or closed the file
  // failed because the disk was full (FileFailure::DISK_FULL).
  bool disk_full = false;
};
// The handler must not return: it ends the process or, in a test, throws.
using IndexFatalHandler = void (*)(const IndexFailure& failure);
// Gives the index the handler that ends the program on a file error and
// returns the one it replaces. Until one is given, and after nullptr, the
// report goes to standard error without its leading line feed and the
// process ends with status 1 at once, the clean-up of a normal end skipped
// so that nothing half done is committed; that needs no screen. The handler
// is the program's and outlives index_reset_module.
IndexFatalHandler index_set_fatal_handler(IndexFatalHandler handler);

// Public operations. All results: 1 success, 0 not found or refused,
// END_OF_INDEX at the end of a walk. File errors end the program through
// the fatal handler.
int16_t index_create(const char* file_name, KeyIndex& index, int16_t duplicates);
// As index_create, for an index that is one of the program's own work
// files: its file is made by FileIo::create_own_file, never through a link.
int16_t index_create_work_file(const char* file_name, KeyIndex& index, int16_t duplicates);
int16_t index_open(const char* file_name, KeyIndex& index, int16_t duplicates);
int16_t index_close(KeyIndex& index);
int16_t index_find(IndexEntry& entry, KeyIndex& index);
int16_t index_go_first(KeyIndex& index);
int16_t index_next(IndexEntry& entry, KeyIndex& index);
// The walk in both directions and from anywhere, for a reader that pages
// through an index. The walk "stands on" the entry it gave last: index_next
// gives the entry after it, index_prev the entry before it.
//
// The entry before the one the walk stands on; END_OF_INDEX when there is
// none, the walk then standing before the first entry, as after
// index_go_first.
int16_t index_prev(IndexEntry& entry, KeyIndex& index);
// The walk stands after the last entry: index_prev gives the last one and
// index_next END_OF_INDEX.
int16_t index_go_last(KeyIndex& index);
// The walk stands just before the first entry whose key is not less than
// `entry.key` (the first of equal ones): index_next gives it, or
// END_OF_INDEX when every key is less. 0 for a key without its NUL.
int16_t index_seek(const IndexEntry& entry, KeyIndex& index);
// Finds the entry with `entry.key` and, in an index with duplicates, also
// `entry.rec_pos`, and the walk stands on it; 0 when there is none.
int16_t index_find_exact(IndexEntry& entry, KeyIndex& index);
int16_t index_insert(IndexEntry& entry, KeyIndex& index);
int16_t index_delete(IndexEntry& entry, KeyIndex& index);
// Writes back the header and every changed node of the index and syncs the
// file, so that every change made so far is on disk.
void index_flush(KeyIndex& index);
// Forgets the pool, the current index and the current node, as at program
// start. Tests and the fuzzer call it after a fatal report.
void index_reset_module();
