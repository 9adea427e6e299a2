// Checks of what comes out of an index file. The file is outside input: a
// header or node that a crash, a short write or another program left broken
// must end the program with the read error report, never lead the tree code
// outside a node, around a cycle or below the deepest level.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "index/index_internal.h"
#include "platform/file_io.h"

bool node_position_valid(int64_t position, int64_t file_length) {
  return position >= HEADER_SIZE && (position - HEADER_SIZE) % NODE_SIZE == 0 &&
         position + NODE_SIZE <= file_length;
}

bool file_length_valid(int64_t file_length) {
  return file_length >= HEADER_SIZE && (file_length - HEADER_SIZE) % NODE_SIZE == 0 &&
         file_length <= INT32_MAX;
}

namespace {

uint64_t load_word(const uint8_t* at) {
  uint64_t word;
  memcpy(&word, at, sizeof word);
  return word;
}

// The length of the key at `key`, whose NUL must lie in its first `room`
// bytes, in the same pass comparing it as strcmp would with `previous` (the
// key before it, or nullptr) until the two differ; -1 when the NUL is not
// there or the key is smaller than the one before. Reads eight bytes at a
// time while they lie inside the node, which ends at `node_end`.
int ordered_key_length(const uint8_t* key, const uint8_t* previous, int room,
                       const uint8_t* node_end) {
  bool ordered = previous == nullptr;
  int i = 0;
  while (i < room && key + i + 8 <= node_end) {
    uint64_t word = load_word(key + i);
    int nul = first_nul(word);
    if (!ordered) {
      // The bytes up to and including the NUL; read as big-endian numbers,
      // their order is the order of the bytes.
      uint64_t mask = nul >= 7 ? ~uint64_t{0} : (uint64_t{1} << (8 * (nul + 1))) - 1;
      uint64_t mine = word & mask;
      uint64_t theirs = load_word(previous + i) & mask;
      if (mine != theirs) {
        if (__builtin_bswap64(mine) < __builtin_bswap64(theirs)) return -1;
        ordered = true;
      }
    }
    if (nul < 8) return i + nul < room ? i + nul : -1;
    i += 8;
  }
  for (; i < room; ++i) {
    uint8_t c = key[i];
    if (!ordered && c != previous[i]) {
      if (c < previous[i]) return -1;
      ordered = true;
    }
    if (c == 0) return i;
  }
  return -1;
}

}  // namespace

// One pass over the entries, and over each key once.
bool node_content_sound(const IndexNode& node, int64_t file_length, NodeLayout* layout) {
  int used = node.used;
  if (used < 0 || used > ENTRY_SPACE) return false;
  bool leaf = node.first_child == NO_NODE;
  if (!leaf && !node_position_valid(node.first_child, file_length)) return false;
  const uint8_t* node_end = reinterpret_cast<const uint8_t*>(&node) + NODE_SIZE;
  const uint8_t* previous = nullptr;
  int count = 0;
  int off = 0;
  while (off < used) {
    if (used - off < ENTRY_OVERHEAD) return false;
    int32_t child = entry_child_at(node, off);
    if (leaf ? child != NO_NODE : !node_position_valid(child, file_length)) return false;
    const uint8_t* key = node.entries + off + 8;
    // The NUL must lie in the bytes in use and end a key of at most
    // MAX_KEY_LENGTH characters.
    int length =
        ordered_key_length(key, previous, std::min(used - off - 8, MAX_KEY_LENGTH + 1), node_end);
    if (length < 0) return false;
    if (layout != nullptr) layout->offsets[count] = static_cast<int16_t>(off);
    ++count;
    previous = key;
    off += ENTRY_OVERHEAD + length;
  }
  if (layout != nullptr) layout->count = count;
  return true;
}

void header_check(const IndexHeader& header, int64_t file_length) {
  bool sound =
      file_length_valid(file_length) && header.height >= 1 && header.height <= MAX_LEVELS &&
      (header.free_head == NO_NODE || node_position_valid(header.free_head, file_length)) &&
      node_content_sound(header.root, file_length) &&
      (header.root.first_child == NO_NODE) == (header.height == 1);
  if (!sound) report_index_error(INDEX_ERROR_READ, 0);
}

int64_t current_file_length(int32_t position) {
  int64_t length = file_io().file_length(current_index().handle);
  if (length < 0) report_index_error(INDEX_ERROR_READ, position);
  return length;
}
