// The node buffer pool shared by every open index: nodes of two files at the
// same positions stay apart, a closed index leaves nothing behind for a file
// that receives its handle, a changed node goes back to its own file when its
// slot is taken, and slots are taken in turn after the one used last.
#include "index/index_internal.h"
#include "index_test_support.h"
#include "platform/file_io.h"

namespace {

class IndexPoolTest : public IndexFileTest {
 protected:
  // Key `number` of an index whose keys share `prefix`, long enough for
  // several levels. Built by appending: GCC 12 at -O2 and above sees a false
  // overlap (-Wrestrict) in "literal" + std::string.
  static std::string key_of(const std::string& prefix, int number) {
    std::string key = prefix;
    key += numbered_key(number, 60);
    return key;
  }
  void fill(KeyIndex& index, const std::string& prefix, int count) {
    for (int i = 0; i < count; ++i) insert_key(index, key_of(prefix, i), i);
  }
  static std::vector<WalkedEntry> expected(const std::string& prefix, int count) {
    std::vector<WalkedEntry> entries;
    for (int i = 0; i < count; ++i) entries.emplace_back(key_of(prefix, i), i);
    return entries;
  }
};

TEST_F(IndexPoolTest, TwoIndexesWithNodesAtTheSamePositionsStayApart) {
  KeyIndex a, b;
  index_create(path("a.idx").c_str(), a, 1);
  index_create(path("b.idx").c_str(), b, 1);
  // Interleaved insertions give both files nodes at 1030, 2054, ...
  for (int i = 0; i < 200; ++i) {
    insert_key(a, key_of("A", i), i);
    insert_key(b, key_of("B", i), i);
  }
  ASSERT_GE(a.header.height, 3);
  for (int i = 0; i < 200; i += 7) {
    IndexEntry in_a = make_entry(key_of("A", i));
    IndexEntry in_b = make_entry(key_of("B", i));
    EXPECT_EQ(1, index_find(in_a, a));
    EXPECT_EQ(0, index_find(in_b, a));
    EXPECT_EQ(1, index_find(in_b, b));
    EXPECT_EQ(0, index_find(in_a, b));
  }
  EXPECT_EQ(expected("A", 200), walk_all(a));
  EXPECT_EQ(expected("B", 200), walk_all(b));
  index_close(a);
  index_close(b);
  EXPECT_EQ("", check_problems("a.idx"));
  EXPECT_EQ("", check_problems("b.idx"));
}

// Two walks advanced in turn, with deletions in the other index in between.
TEST_F(IndexPoolTest, InterleavedWalksKeepTheirOwnCursors) {
  KeyIndex a, b;
  index_create(path("a.idx").c_str(), a, 1);
  index_create(path("b.idx").c_str(), b, 1);
  fill(a, "A", 150);
  fill(b, "B", 300);
  index_go_first(a);
  std::vector<WalkedEntry> walked;
  IndexEntry entry;
  for (int i = 0; index_next(entry, a) == 1; ++i) {
    walked.emplace_back(entry.key, entry.rec_pos);
    delete_key(b, key_of("B", 2 * i), 2 * i);
  }
  EXPECT_EQ(expected("A", 150), walked);
  std::vector<WalkedEntry> rest;
  for (int i = 0; i < 300; ++i)
    if (i % 2 == 1) rest.emplace_back(key_of("B", i), i);
  EXPECT_EQ(rest, walk_all(b));
  index_close(a);
  index_close(b);
  EXPECT_EQ("", check_problems("b.idx"));
}

// The operating system gives the next file the handle the closed one had;
// none of the closed file's nodes may be found for it.
TEST_F(IndexPoolTest, AClosedIndexLeavesNothingForTheNextFileWithItsHandle) {
  KeyIndex first;
  index_create(path("first.idx").c_str(), first, 1);
  fill(first, "F", 120);
  walk_all(first);
  int16_t handle = first.handle;
  index_close(first);
  for (const NodeBuffer& slot : index_state().pool) {
    if (slot.handle == handle) {
      EXPECT_EQ(NO_NODE, +slot.node.own_pos);
    }
  }

  KeyIndex second;
  index_create(path("second.idx").c_str(), second, 1);
  ASSERT_EQ(handle, second.handle) << "the test needs the handle to be given again";
  fill(second, "S", 120);
  EXPECT_EQ(expected("S", 120), walk_all(second));
  index_close(second);
  EXPECT_EQ("", check_problems("second.idx"));
}

// A changed node of one index whose slot another index takes is written to
// the first index's file, at once and not to the other file.
TEST_F(IndexPoolTest, AChangedNodeGoesBackToItsOwnFileWhenAnotherIndexTakesItsSlot) {
  KeyIndex a, b;
  index_create(path("a.idx").c_str(), a, 1);
  fill(a, "A", 40);
  index_create(path("b.idx").c_str(), b, 1);
  fill(b, "B", 90);
  // Root and leaves only: each find in B loads at most one leaf.
  ASSERT_EQ(2, +b.header.height);
  index_flush(a);
  index_flush(b);
  std::vector<uint8_t> b_before = file_bytes("b.idx");

  // Change one leaf of A in memory only.
  ASSERT_EQ(1, insert_key(a, key_of("A", 20) + "!", 1000));
  ASSERT_EQ(1, a.level);
  int32_t leaf_pos = a.path[1].node_pos;
  int16_t leaf_slot = index_state().current_slot;
  ASSERT_EQ(1, index_state().pool[leaf_slot].dirty);
  IndexNode in_memory = index_state().pool[leaf_slot].node;
  ASSERT_NE(+read_node("a.idx", leaf_pos).used, +in_memory.used);

  // Finds in B load its leaves one after another into the slots in turn,
  // round the whole pool.
  for (int i = 0; i < 90; i += 3) {
    IndexEntry entry = make_entry(key_of("B", i));
    ASSERT_EQ(1, index_find(entry, b));
  }
  EXPECT_NE(a.handle, index_state().pool[leaf_slot].handle);
  EXPECT_EQ(+in_memory.used, +read_node("a.idx", leaf_pos).used);
  EXPECT_EQ(b_before, file_bytes("b.idx"));
  index_close(a);
  index_close(b);
  EXPECT_EQ("", check_problems("a.idx"));
  EXPECT_EQ("", check_problems("b.idx"));
}

// The slot taken for a node not in the pool is always the one after the slot
// found or loaded last, whatever it holds; a changed node therefore reaches
// the file exactly when the rotation comes round to its slot.
TEST_F(IndexPoolTest, SlotsAreTakenInTurnAfterTheOneUsedLast) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  fill(index, "K", 90);
  index_close(index);
  index_reset_module();
  index_open(path("a.idx").c_str(), index, 1);
  // Root and leaves only, so that each find loads at most one node.
  ASSERT_EQ(2, +index.header.height);
  // Change the first leaf and note its slot.
  ASSERT_EQ(1, insert_key(index, key_of("K", 0) + "!", 1000));
  int16_t slot = index_state().current_slot;
  int32_t leaf_pos = index.path[1].node_pos;
  ASSERT_EQ(1, index_state().pool[slot].dirty);
  int16_t before = read_node("a.idx", leaf_pos).used;
  int loaded = 0;
  for (int i = 89; i > 7 && loaded < BUFFER_COUNT; i -= 3) {
    int16_t current = index_state().current_slot;
    IndexEntry far = make_entry(key_of("K", i));
    ASSERT_EQ(1, index_find(far, index));
    int16_t now = index_state().current_slot;
    if (now == current) continue;  // the same leaf as the last find
    ASSERT_EQ((current + 1) % BUFFER_COUNT, now) << "a loaded node took another slot";
    ++loaded;
    if (loaded < BUFFER_COUNT)
      EXPECT_EQ(before, +read_node("a.idx", leaf_pos).used) << "written early, load " << loaded;
    else
      EXPECT_EQ(before + 71, +read_node("a.idx", leaf_pos).used) << "not written with its slot";
  }
  EXPECT_EQ(BUFFER_COUNT, loaded);
  EXPECT_EQ(slot, index_state().current_slot);
  index_close(index);
  EXPECT_EQ("", check_problems("a.idx"));
}

}  // namespace
