// Index files made node by node, for tests that need an exact layout: a
// node from its entries, the keys numbered so that they sort by number, and
// the whole file's bytes from its header and nodes.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"

using WalkedEntry = std::pair<std::string, int32_t>;

// A key of `length` characters that sorts by `number` first.
std::string numbered_key(int number, int length, char fill = 'x');

struct BuiltEntry {
  std::string key;
  int32_t rec_pos = 0;
  int32_t child = NO_NODE;
};
IndexNode build_node(int32_t own_pos, int32_t first_child, const std::vector<BuiltEntry>& entries);

// A whole file: the header, then `nodes` each at its own_pos.
std::vector<uint8_t> index_file_bytes(const IndexNode& root, int16_t height, int32_t free_head,
                                      const std::vector<IndexNode>& nodes);
