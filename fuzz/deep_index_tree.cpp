// The generator of deep index files: nodes are laid out in the file in the
// order they are made, children before the entries that follow them, so that
// keys can be numbered in walk order as they are drawn.
#include "deep_index_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "index/index.h"

namespace {

enum class Shape { SPINE, RICH, SMALLEST };

class TreeBuilder {
 public:
  TreeBuilder(int height, uint64_t seed, DeepIndexTree& out)
      : height_(height), rng_(seed), out_(out) {}

  void build() {
    IndexHeader header;
    memset(&header, 0, sizeof header);
    header.root = make_node(0, Shape::SPINE);
    header.root.own_pos = 0;
    header.free_head = NO_NODE;
    header.height = static_cast<int16_t>(height_);
    out_.file.assign(HEADER_SIZE + nodes_.size() * NODE_SIZE, 0);
    memcpy(out_.file.data(), &header, sizeof header);
    for (size_t i = 0; i < nodes_.size(); ++i)
      memcpy(out_.file.data() + HEADER_SIZE + i * NODE_SIZE, &nodes_[i], NODE_SIZE);
  }

 private:
  uint32_t draw(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

  // Mostly the longest keys, which keep nodes to ten children; some short
  // ones, whose places a long successor cannot take without a split.
  int key_length() {
    switch (draw(8)) {
      case 0:
        return 6 + static_cast<int>(draw(8));
      case 1:
        return 6 + static_cast<int>(draw(94));
      case 2:
        return 90 + static_cast<int>(draw(10));
      default:
        return MAX_KEY_LENGTH;
    }
  }

  // How full a node of a rich path is to be: near full, near half, or
  // anywhere from half to full.
  int target_fill(Shape shape) {
    uint32_t pick = draw(shape == Shape::SPINE ? 4 : 3);
    if (pick == 0) return HALF_SPACE - 40 + static_cast<int>(draw(90));
    if (pick == 1) return HALF_SPACE + static_cast<int>(draw(ENTRY_SPACE - HALF_SPACE + 1));
    return ENTRY_SPACE - static_cast<int>(draw(60));
  }

  std::vector<int> key_lengths(Shape shape) {
    if (shape == Shape::SMALLEST) return {key_length()};
    int target = target_fill(shape);
    std::vector<int> lengths;
    int used = 0;
    for (int tries = 0; tries < 40; ++tries) {
      int length = key_length();
      if (used + ENTRY_OVERHEAD + length > target) continue;
      lengths.push_back(length);
      used += ENTRY_OVERHEAD + length;
    }
    if (lengths.empty()) lengths.push_back(6);
    return lengths;
  }

  std::string next_key(int length) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", number_);
    std::string key(digits);
    key.resize(static_cast<size_t>(length), static_cast<char>('a' + number_ % 26));
    return key;
  }

  int32_t make_child(int depth, Shape shape) {
    int32_t pos = HEADER_SIZE + NODE_SIZE * static_cast<int32_t>(nodes_.size());
    nodes_.emplace_back();
    IndexNode node = make_node(depth, shape);
    node.own_pos = pos;
    nodes_[static_cast<size_t>((pos - HEADER_SIZE) / NODE_SIZE)] = node;
    return pos;
  }

  IndexNode make_node(int depth, Shape shape) {
    bool leaf = depth == height_ - 1;
    std::vector<int> lengths = key_lengths(shape);
    int children = static_cast<int>(lengths.size()) + 1;
    int spine_child =
        shape == Shape::SPINE ? static_cast<int>(draw(static_cast<uint32_t>(children))) : -1;
    auto child_shape = [&](int c) {
      if (c == spine_child) return Shape::SPINE;
      // Rich neighbours only in the lower levels, where their subtrees are small.
      if (spine_child >= 0 && depth + 3 >= height_ && std::abs(c - spine_child) == 1 &&
          draw(2) == 0)
        return Shape::RICH;
      return Shape::SMALLEST;
    };
    IndexNode node;
    memset(&node, 0, sizeof node);
    node.first_child = leaf ? NO_NODE : make_child(depth + 1, child_shape(0));
    int off = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
      std::string key = next_key(lengths[i]);
      int32_t rec_pos = number_++;
      out_.entries.emplace_back(key, rec_pos);
      if (shape != Shape::SMALLEST) out_.path_entries.emplace_back(key, rec_pos);
      int32_t child = leaf ? NO_NODE : make_child(depth + 1, child_shape(static_cast<int>(i) + 1));
      memcpy(node.entries + off, &child, 4);
      memcpy(node.entries + off + 4, &rec_pos, 4);
      memcpy(node.entries + off + 8, key.c_str(), key.size() + 1);
      off += ENTRY_OVERHEAD + static_cast<int>(key.size());
    }
    node.used = static_cast<int16_t>(off);
    return node;
  }

  int height_;
  std::mt19937_64 rng_;
  DeepIndexTree& out_;
  std::vector<IndexNode> nodes_;
  int number_ = 0;
};

}  // namespace

DeepIndexTree make_deep_index_tree(int height, uint64_t seed) {
  DeepIndexTree tree;
  TreeBuilder(height, seed, tree).build();
  return tree;
}
