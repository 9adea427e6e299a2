// Trees of the greatest height the cursor path can follow, eight levels: an
// insertion or deletion whose splits would reach the root, and so need a
// ninth level, is refused and changes nothing; one whose splits stop below
// the root goes ahead.
#include <functional>
#include <string>
#include <vector>

#include "index_test_support.h"
#include "support/deep_tree_file.h"

namespace {

class IndexDepthLimitTest : public IndexFileTest {
 protected:
  void write(DeepTreeFile& tree) {
    write_bytes("deep.idx", tree.bytes());
    ASSERT_EQ("", check_problems("deep.idx"));
    bytes_ = file_bytes("deep.idx");
  }
  void open(KeyIndex& index) { index_open(path("deep.idx").c_str(), index, 1); }
  void expect_unchanged() { EXPECT_TRUE(bytes_ == file_bytes("deep.idx")) << "the file changed"; }

  std::vector<uint8_t> bytes_;
};

// Keys before every other go into the spine's leaf; this one takes 108
// bytes, more than the 42 left in a leaf of nine 99-character keys.
const std::string FIRST_KEY(99, '!');

TEST_F(IndexDepthLimitTest, AnInsertionThatWouldNeedANinthLevelIsRefused) {
  DeepTreeFile tree;
  ASSERT_NO_FATAL_FAILURE(write(tree));
  KeyIndex index;
  open(index);
  EXPECT_EQ(0, insert_key(index, FIRST_KEY, 1));
  IndexEntry entry = make_entry(FIRST_KEY);
  EXPECT_EQ(0, index_find(entry, index));
  // 972 bytes in the leaf: an entry of 42 bytes still fits, then not one
  // of 10.
  const std::string fits(33, '#');
  EXPECT_EQ(1, insert_key(index, fits, 2));
  EXPECT_EQ(0, insert_key(index, "!", 3));
  EXPECT_EQ(MAX_LEVELS, +index.header.height);
  std::vector<WalkedEntry> expected = tree.keys();
  expected.insert(expected.begin(), WalkedEntry{fits, 2});
  EXPECT_EQ(expected, walk_all(index));
  index_close(index);
  EXPECT_EQ("", check_problems("deep.idx"));
}

// One insertion or deletion on a tree of the greatest height: refused and
// changing nothing, or let through to a sound tree of the same height.
struct DepthLimitCase {
  const char* name;
  std::function<void(DeepTreeFile&)> shape;
  // Inserts FIRST_KEY when depth < 0; else deletes entry `entry` of the
  // spine node at `depth`.
  int depth;
  int entry;
  int16_t result;
};

void PrintTo(const DepthLimitCase& c, std::ostream* out) { *out << c.name; }

class DepthLimitChangeTest : public IndexDepthLimitTest,
                             public testing::WithParamInterface<DepthLimitCase> {};

constexpr int INSERT_FIRST_KEY = -1;

const DepthLimitCase DEPTH_LIMIT_CASES[] = {
    {"InsertionNeedingANinthLevel", [](DeepTreeFile&) {}, INSERT_FIRST_KEY, 0, 0},
    // 864 bytes at depth 3: room for one more entry, so the splits stop there.
    {"InsertionWhoseSplitsStopBelowTheRoot",
     [](DeepTreeFile& tree) { tree.spine[3].assign(8, 99); }, INSERT_FIRST_KEY, 0, 1},
    // The last entry of the spine node at depth 6 has a 6-character key; its
    // successor, in a leaf below, has 99 characters and does not fit in its
    // place, and every node above is full.
    {"DeletionWhoseSuccessorWouldSplitUpToTheRoot",
     [](DeepTreeFile& tree) { tree.spine[6].push_back(6); }, 6, 9, 0},
    // One level less: the successor replacement gives the tree its eighth
    // level, and the merges after it, up from the smallest subtree, take it
    // back to seven. No ninth level is needed, so it goes ahead.
    {"AtSevenLevelsDeletionWhoseSuccessorSplitsTheRoot",
     [](DeepTreeFile& tree) {
       tree.levels = MAX_LEVELS - 1;
       tree.spine[5].push_back(6);
     },
     5, 9, 1},
    // An entry of the root: its successor is as long as it is, and the
    // smallest subtree below merges level by level up to the root.
    {"DeletionThatOnlyMerges", [](DeepTreeFile&) {}, 0, 0, 1},
    // The spine's leaf (five entries) loses one and would take an entry from
    // the full leaf beside it; that entry is longer than the 6-character
    // separator it replaces in the full parent, and every node above is full.
    {"DeletionWhoseRotationWouldSplitUpToTheRoot",
     [](DeepTreeFile& tree) {
       tree.spine[7].assign(5, 99);
       tree.spine[6].insert(tree.spine[6].begin(), 6);
       tree.full_leaves.insert({6, 1});
     },
     7, 0, 0},
    {"DeletionWhoseRotationStopsAtDepth5",
     [](DeepTreeFile& tree) {
       tree.spine[7].assign(5, 99);
       tree.spine[6].insert(tree.spine[6].begin(), 6);
       tree.full_leaves.insert({6, 1});
       tree.spine[5].assign(8, 99);
     },
     7, 0, 1},
};

TEST_P(DepthLimitChangeTest, IsRefusedUnchangedOrGoesAheadSoundly) {
  const DepthLimitCase& c = GetParam();
  DeepTreeFile tree;
  c.shape(tree);
  ASSERT_NO_FATAL_FAILURE(write(tree));
  bool inserting = c.depth == INSERT_FIRST_KEY;
  WalkedEntry changed{FIRST_KEY, 1};
  if (!inserting) {
    changed.first = tree.spine_key(c.depth, c.entry);
    for (const WalkedEntry& e : tree.keys())
      if (e.first == changed.first) changed.second = e.second;
  }
  std::vector<WalkedEntry> expected = tree.keys();
  if (c.result == 1 && inserting) expected.insert(expected.begin(), changed);
  if (c.result == 1 && !inserting) std::erase(expected, changed);

  KeyIndex index;
  open(index);
  int16_t result = inserting ? insert_key(index, changed.first, changed.second)
                             : delete_key(index, changed.first, changed.second);
  EXPECT_EQ(c.result, result);
  IndexEntry entry = make_entry(changed.first);
  EXPECT_EQ(inserting == (c.result == 1), index_find(entry, index) == 1);
  EXPECT_EQ(tree.levels, +index.header.height);
  EXPECT_EQ(expected, walk_all(index));
  index_close(index);
  if (c.result == 0) expect_unchanged();
  EXPECT_EQ("", check_problems("deep.idx"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DepthLimitChangeTest, testing::ValuesIn(DEPTH_LIMIT_CASES),
                         [](const testing::TestParamInfo<DepthLimitCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
