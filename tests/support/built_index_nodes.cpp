// Index files made node by node; see built_index_nodes.h.
#include "support/built_index_nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

// Lays out index nodes and whole index files as raw bytes, so that a test can choose each key,
// link and position itself. build_node packs entries in the order given and index_file_bytes
// copies header and nodes to their offsets; neither sorts nor checks links, so the caller must
// pass a layout that fits together.
std::string numbered_key(int number, int length, char fill) {
  char digits[16];
  snprintf(digits, sizeof digits, "%06d", number);
  std::string key(digits);
  // Below six characters the last digits go, so keys can coincide: 12 and 13 at length 4 are both
  // "0000".
  if (length < static_cast<int>(key.size())) return key.substr(0, length);
  key.resize(length, fill);
  return key;
}

IndexNode build_node(int32_t own_pos, int32_t first_child, const std::vector<BuiltEntry>& entries) {
  IndexNode node;
  memset(&node, 0, sizeof node);
  node.own_pos = own_pos;
  node.first_child = first_child;
  int used = 0;
  for (const BuiltEntry& e : entries) {
    // An entry is child, rec_pos, key and closing NUL: 4 + 4 + the key's length + 1 bytes, with no
    // padding.
    int size = ENTRY_OVERHEAD + static_cast<int>(e.key.size());
    EXPECT_LE(used + size, ENTRY_SPACE) << "node " << own_pos << " overfull";
    if (used + size > ENTRY_SPACE) break;
    memcpy(node.entries + used, &e.child, 4);
    memcpy(node.entries + used + 4, &e.rec_pos, 4);
    memcpy(node.entries + used + 8, e.key.c_str(), e.key.size() + 1);
    used += size;
  }
  node.used = static_cast<int16_t>(used);
  return node;
}

std::vector<uint8_t> index_file_bytes(const IndexNode& root, int16_t height, int32_t free_head,
                                      const std::vector<IndexNode>& nodes) {
  IndexHeader header;
  header.root = root;
  header.free_head = free_head;
  header.height = height;
  int64_t length = HEADER_SIZE;
  for (const IndexNode& node : nodes) length = std::max<int64_t>(length, node.own_pos + NODE_SIZE);
  std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
  memcpy(bytes.data(), &header, sizeof header);
  for (const IndexNode& node : nodes) memcpy(bytes.data() + node.own_pos, &node, sizeof node);
  return bytes;
}
