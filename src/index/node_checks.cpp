// Checks of what comes out of an index file. The file is outside input: a
// header or node that a crash, a short write or another program left broken
// must end the program with the read error report, never lead the tree code
// outside a node, around a cycle or below the deepest level.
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

bool node_content_sound(const IndexNode& node, int64_t file_length) {
  int used = node.used;
  if (used < 0 || used > ENTRY_SPACE) return false;
  bool leaf = node.first_child == NO_NODE;
  if (!leaf && !node_position_valid(node.first_child, file_length)) return false;
  const char* previous_key = nullptr;
  int off = 0;
  while (off < used) {
    if (used - off < ENTRY_OVERHEAD) return false;
    const char* key = entry_key_at(node, off);
    const void* nul = memchr(key, '\0', used - off - 8);
    if (nul == nullptr) return false;
    int length = static_cast<int>(static_cast<const char*>(nul) - key);
    if (length > MAX_KEY_LENGTH) return false;
    int32_t child = entry_child_at(node, off);
    if (leaf ? child != NO_NODE : !node_position_valid(child, file_length)) return false;
    if (previous_key != nullptr && strcmp(previous_key, key) > 0) return false;
    previous_key = key;
    off += ENTRY_OVERHEAD + length;
  }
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
