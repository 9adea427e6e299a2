// The level limit against an oracle: the same index built with room for
// more levels (index_depth_oracle) runs a sequence of deletions on generated
// trees of seven and eight levels, and this build must refuse exactly those
// that took the oracle's tree past eight levels at some moment, carry out
// every other one alike, and end with the same file byte for byte.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "deep_index_tree.h"
#include "index/index_check.h"
#include "index/index_internal.h"
#include "index_test_support.h"
#include "support/file_io_twins.h"

namespace {

struct OracleStep {
  int32_t rec_pos;
  int result;
  int deepest;
};

// Runs the oracle; its steps, and its final file in `final_file`.
std::vector<OracleStep> run_oracle(int height, uint64_t seed, int steps,
                                   const std::string& final_file) {
  std::string command = std::string(DEPTH_ORACLE_PATH) + " " + std::to_string(height) + " " +
                        std::to_string(seed) + " " + std::to_string(steps) + " " + final_file;
  std::vector<OracleStep> taken;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return taken;
  OracleStep step;
  while (std::fscanf(pipe, "%d %d %d", &step.rec_pos, &step.result, &step.deepest) == 3)
    taken.push_back(step);
  int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return taken;
}

// Whether the rule this one replaced refused the deletion: at seven levels
// an internal entry whose successor's insertion would split up to the root
// while the successor's leaf fell below half; at eight, one whose successor
// does not fit in its place unless the splits stopped below the root and the
// leaf kept half its space.
bool earlier_rule_refuses(KeyIndex& index, const std::string& key, int32_t rec_pos) {
  IndexEntry entry = make_entry(key, rec_pos);
  select_index(index);
  if (index_find_entry(entry, index) != 1) return false;
  int level = index.level;
  int off = index.path[level].offset;
  const IndexNode node = *index_state().current_node;
  int32_t child = entry_child_at(node, off);
  if (child == NO_NODE) return false;
  IndexNode leaf;
  for (int depth = level + 1;; ++depth) {
    IndexNode scratch;
    leaf = node_peek(child, depth, scratch);
    if (leaf.first_child == NO_NODE) break;
    child = leaf.first_child;
  }
  int successor = entry_size_at(leaf, 0);
  bool leaf_underfull = leaf.used - successor < HALF_SPACE;
  if (index.header.height == MAX_LEVELS - 1)
    return leaf_underfull && replace_reaches_root(level, off, successor, index);
  if (index.header.height != MAX_LEVELS) return false;
  if (node.used - entry_size_at(node, off) + successor <= ENTRY_SPACE) return false;
  return leaf_underfull || replace_reaches_root(level, off, successor, index);
}

class IndexDepthOracleTest : public IndexFileTest {};

TEST_F(IndexDepthOracleTest, RefusesExactlyTheDeletionsThatNeedANinthLevel) {
  struct Tree {
    int height;
    uint64_t seed;
    int steps;
  };
  // Many trees and few deletions each: deletions of entries on the full
  // paths soon merge the smallest subtrees and lower the tree.
  std::vector<Tree> trees;
  for (int height : {7, 8})
    for (uint64_t seed = 1; seed <= 24; ++seed) trees.push_back({height, seed, 120});
  int refused = 0;
  int refused_before = 0;  // let through now, refused by the earlier rule
  std::map<int, int> deletions_at_height;
  for (const Tree& t : trees) {
    SCOPED_TRACE("height " + std::to_string(t.height) + " seed " + std::to_string(t.seed));
    std::string oracle_file = path("oracle_final.idx");
    std::vector<OracleStep> steps = run_oracle(t.height, t.seed, t.steps, oracle_file);
    ASSERT_FALSE(steps.empty());

    DeepIndexTree tree = make_deep_index_tree(t.height, t.seed);
    std::map<int32_t, std::string> keys;
    for (const auto& [key, rec_pos] : tree.entries) keys[rec_pos] = key;
    MemoryFileIo memory;
    ScopedFileIo use(memory);
    memory.put_file("deep.idx", tree.file);
    for (size_t i = 0; i < steps.size(); ++i) {
      const OracleStep& step = steps[i];
      ASSERT_EQ(1, step.result) << "the oracle failed a deletion, step " << i;
      const std::string& key = keys.at(step.rec_pos);
      KeyIndex index;
      index_open("deep.idx", index, 1);
      ++deletions_at_height[index.header.height];
      bool earlier_refused = earlier_rule_refuses(index, key, step.rec_pos);
      int16_t result = delete_key(index, key, step.rec_pos);
      index_close(index);
      bool needs_ninth = step.deepest > 8;
      ASSERT_EQ(needs_ninth ? 0 : 1, result)
          << "step " << i << ", key " << key << ", oracle's deepest " << step.deepest;
      refused += needs_ninth;
      refused_before += !needs_ninth && earlier_refused;
    }
    std::ifstream in(oracle_file, std::ios::binary);
    std::vector<uint8_t> oracle_bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(oracle_bytes == memory.file_bytes("deep.idx")) << "the files differ at the end";
    EXPECT_EQ(std::vector<std::string>{}, index_check("deep.idx"));
  }
  // The trees must have met both kinds of deletion at both heights for the
  // agreement to mean anything.
  std::printf(
      "deletions at 7 levels %d, at 8 levels %d; refused %d; let through that the "
      "earlier rule refused %d\n",
      deletions_at_height[7], deletions_at_height[8], refused, refused_before);
  EXPECT_GT(deletions_at_height[7], 1000);
  EXPECT_GT(deletions_at_height[8], 1000);
  EXPECT_GT(refused, 0);
  EXPECT_GT(refused_before, 0);
}

}  // namespace
