// The index file's bytes: a new file, the first root split, the node
// capacity, entry sizes, the open and create failures, and when the header
// reaches the file.
#include <cstring>

#include "index/index_internal.h"
#include "index_test_support.h"

namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class IndexFormatTest : public IndexFileTest {};

TEST_F(IndexFormatTest, NewFileIsAnEmptyRootLeafOf1030Bytes) {
  KeyIndex index;
  ASSERT_EQ(1, index_create(path("a.idx").c_str(), index, 1));
  // The size is checked before the close, so creation itself must already have written the header.
  EXPECT_EQ(1030, file_size("a.idx"));
  std::vector<uint8_t> bytes = file_bytes("a.idx");
  // Has to be an ASSERT: the ranges below reach up to byte 1030 and would run past the end of a
  // shorter vector.
  ASSERT_EQ(1030u, bytes.size());
  // own_pos 0, used 0, first_child -1, free_head -1, height 1, little-endian.
  const std::vector<uint8_t> root_head = {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(root_head, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10));
  // The root node fills the first 1024 bytes, so the free_head's four bytes and the height's two
  // follow it, which gives 1030.
  const std::vector<uint8_t> tail = {0xFF, 0xFF, 0xFF, 0xFF, 1, 0};
  EXPECT_EQ(tail, std::vector<uint8_t>(bytes.begin() + 1024, bytes.end()));
  EXPECT_EQ(1, index_close(index));
  EXPECT_EQ(1030, file_size("a.idx"));
  EXPECT_EQ("", check_problems("a.idx"));
}

TEST_F(IndexFormatTest, CreateTruncatesAnExistingFile) {
  // The old file is longer than a new one, so a create that merely overwrote the start would leave
  // 5000 bytes, with 0xAB after the header.
  write_bytes("a.idx", std::vector<uint8_t>(5000, 0xAB));
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  index_close(index);
  EXPECT_EQ(1030, file_size("a.idx"));
  EXPECT_EQ("", check_problems("a.idx"));
}

TEST_F(IndexFormatTest, EntriesTakeNineBytesPlusTheKey) {
  const struct {
    int key_length;
    // Each entry has four bytes of child, four of rec_pos and one more besides the key's
    // characters: a 12-character key takes 9 + 12 = 21.
    int used;
  } cases[] = {{0, 9}, {1, 10}, {12, 21}, {99, 108}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key_length);
    KeyIndex index;
    index_create(path("a.idx").c_str(), index, 1);
    insert_key(index, std::string(c.key_length, 'K'), 77);
    index_close(index);
    IndexHeader header = read_header("a.idx");
    // The unary plus makes a temporary int of the field, so EXPECT_EQ, which takes its arguments
    // by reference, does not bind to the field itself.
    EXPECT_EQ(c.used, +header.root.used);
    int32_t child, rec_pos;
    // Entries have varying lengths and lie end to end, so their integers can start at any offset;
    // memcpy reads them without needing alignment.
    memcpy(&child, header.root.entries, 4);
    memcpy(&rec_pos, header.root.entries + 4, 4);
    EXPECT_EQ(NO_NODE, child);
    EXPECT_EQ(77, rec_pos);
    EXPECT_EQ(std::string(c.key_length, 'K'), entry_key_at(header.root, 0));
    // The cases share one file name and one module state, node pool included; the reset keeps a
    // case from depending on what the last one left there.
    index_reset_module();
  }
}

// Nine 99-character keys fill 972 bytes of the root; the tenth entry decides.
TEST_F(IndexFormatTest, ANodeHoldsExactly1014Bytes) {
  // The tenth entry brings the root to 972 + 9 + 33 = 1014 bytes, which just fits, or with one
  // more character to 1015, which forces a split.
  const struct {
    int last_key_length;
    bool splits;
  } cases[] = {{33, false}, {34, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_key_length);
    KeyIndex index;
    index_create(path("a.idx").c_str(), index, 1);
    for (int i = 0; i < 9; ++i) insert_key(index, numbered_key(i, 99), i);
    insert_key(index, numbered_key(9, c.last_key_length), 9);
    index_close(index);
    IndexHeader header = read_header("a.idx");
    if (c.splits) {
      // A root split adds two nodes, not one, because the root stays in the header at position 0:
      // 1030 + 2 * 1024 = 3078.
      EXPECT_EQ(3078, file_size("a.idx"));
      EXPECT_EQ(2, +header.height);
    } else {
      EXPECT_EQ(1030, file_size("a.idx"));
      EXPECT_EQ(1, +header.height);
      EXPECT_EQ(1014, +header.root.used);
    }
    EXPECT_EQ("", check_problems("a.idx"));
    index_reset_module();
  }
}

TEST_F(IndexFormatTest, FirstRootSplitPutsTheRightHalfAt1030AndTheLeftAt2054) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  // Nine entries of 108 bytes make 972; the tenth would make 1080, over the capacity of 1014, so
  // only the last insert splits.
  for (int i = 0; i < 10; ++i) insert_key(index, numbered_key(i, 99), 100 + i);
  index_close(index);
  EXPECT_EQ(3078, file_size("a.idx"));
  IndexHeader header = read_header("a.idx");
  EXPECT_EQ(2, +header.height);
  EXPECT_EQ(NO_NODE, +header.free_head);
  EXPECT_EQ(0, +header.root.own_pos);
  // Keys below the root's first entry hang from first_child, while those above it hang from the
  // entry's own child, checked below.
  EXPECT_EQ(2054, +header.root.first_child);
  ASSERT_EQ(108, +header.root.used);
  EXPECT_EQ(1030, entry_child_at(header.root, 0));
  // 972 bytes split at the last entry starting before 972 / 2 + 4 = 490:
  // the entry at 432, the fifth, moves up.
  EXPECT_EQ(numbered_key(4, 99), entry_key_at(header.root, 0));
  IndexNode left = read_node("a.idx", 2054);
  IndexNode right = read_node("a.idx", 1030);
  EXPECT_EQ(2054, +left.own_pos);
  EXPECT_EQ(1030, +right.own_pos);
  EXPECT_EQ(NO_NODE, +left.first_child);
  EXPECT_EQ(NO_NODE, +right.first_child);
  EXPECT_EQ((std::vector<std::string>{numbered_key(0, 99), numbered_key(1, 99), numbered_key(2, 99),
                                      numbered_key(3, 99)}),
            node_keys(left));
  EXPECT_EQ((std::vector<std::string>{numbered_key(5, 99), numbered_key(6, 99), numbered_key(7, 99),
                                      numbered_key(8, 99), numbered_key(9, 99)}),
            node_keys(right));
  EXPECT_EQ("", check_problems("a.idx"));
}

// Where the new entry lands decides what moves up: the middle entry, or the
// new entry itself when it would go exactly at the middle.
TEST_F(IndexFormatTest, SplitPromotesTheMiddleEntryOrTheNewOneAtTheMiddle) {
  // The nine stored keys are 2 to 18 in steps of two, with 10 starting at byte 432. The middle is
  // chosen among these, before the new entry counts: key 1 makes the left half five long, yet 10
  // still moves up. Key 9 would itself go in at byte 432, so it moves up and 10 opens the right
  // half.
  const struct {
    const char* name;
    int new_number;  // sorts between numbered keys; odd numbers are the new one
    int promoted;
    std::vector<int> left, right;
  } cases[] = {
      {"new entry first", 1, 10, {1, 2, 4, 6, 8}, {12, 14, 16, 18}},
      {"new entry at the middle", 9, 9, {2, 4, 6, 8}, {10, 12, 14, 16, 18}},
      {"new entry right of the middle", 13, 10, {2, 4, 6, 8}, {12, 13, 14, 16, 18}},
      {"new entry last", 19, 10, {2, 4, 6, 8}, {12, 14, 16, 18, 19}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyIndex index;
    index_create(path("a.idx").c_str(), index, 1);
    for (int i = 1; i <= 9; ++i) insert_key(index, numbered_key(2 * i, 99), 2 * i);
    insert_key(index, numbered_key(c.new_number, 99), c.new_number);
    index_close(index);
    IndexHeader header = read_header("a.idx");
    // Without a split the root has no children, and the node reads below would have no valid
    // position.
    ASSERT_EQ(2, +header.height);
    EXPECT_EQ(numbered_key(c.promoted, 99), entry_key_at(header.root, 0));
    std::vector<std::string> left, right;
    for (int n : c.left) left.push_back(numbered_key(n, 99));
    for (int n : c.right) right.push_back(numbered_key(n, 99));
    EXPECT_EQ(left, node_keys(read_node("a.idx", +header.root.first_child)));
    EXPECT_EQ(right, node_keys(read_node("a.idx", entry_child_at(header.root, 0))));
    EXPECT_EQ("", check_problems("a.idx"));
    index_reset_module();
  }
}

// The middle entry is the last one starting before used / 2 + 4, not the one
// starting there: five entries of 98 bytes end exactly at 972 / 2 + 4 = 490.
TEST_F(IndexFormatTest, TheMiddleEntryStartsBeforeHalfTheBytesPlusFour) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  // The first ten entries fill 490 + 432 + 50 = 972 bytes and the last would make 1022, so it
  // splits the root. The fifth entry starts at 392 and the sixth at 490; a limit that included 490
  // would move up the sixth instead.
  const int sizes[] = {98, 98, 98, 98, 98, 108, 108, 108, 108, 50, 50};
  for (int i = 0; i < 11; ++i) insert_key(index, numbered_key(i, sizes[i] - 9), i);
  index_close(index);
  IndexHeader header = read_header("a.idx");
  ASSERT_EQ(2, +header.height);
  EXPECT_EQ(numbered_key(4, 89), entry_key_at(header.root, 0));
  EXPECT_EQ(4 * 98, +read_node("a.idx", header.root.first_child).used);
}

TEST_F(IndexFormatTest, ReopenedIndexHoldsWhatWasClosed) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  std::vector<WalkedEntry> expected;
  // The entries take 19950 bytes together, far more than one node holds, so reopening has to
  // follow child positions through several levels.
  for (int i = 0; i < 300; ++i) {
    insert_key(index, numbered_key(i, 20 + i % 80), i);
    expected.emplace_back(numbered_key(i, 20 + i % 80), i);
  }
  index_close(index);
  // Drops the module's state between the runs, so the walk can't be served from nodes still in the
  // pool.
  index_reset_module();
  KeyIndex reopened;
  ASSERT_EQ(1, index_open(path("a.idx").c_str(), reopened, 1));
  EXPECT_EQ(expected, walk_all(reopened));
  EXPECT_GE(reopened.header.height, 3);
  index_close(reopened);
}

TEST_F(IndexFormatTest, OpenAndCreateFailuresEndTheProgramWithTheirReportLine) {
  // One byte less than the 1030-byte header, the longest file that must still fail to read.
  write_bytes("short.idx", std::vector<uint8_t>(1029, 0));
  write_bytes("empty.idx", {});
  const struct {
    const char* name;
    bool create;
    std::string file;
    std::string message;
  } cases[] = {
      {"missing file", false, "missing.idx", "ERROR - CANNOT OPEN/CLOSE FILE"},
      {"file of 1029 bytes", false, "short.idx", "ERROR WHILE READING FILE"},
      {"empty file", false, "empty.idx", "ERROR WHILE READING FILE"},
      {"create in a missing folder", true, "no/such/folder.idx", "ERROR - CANNOT OPEN/CLOSE FILE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeyIndex index;
    // The call is expected to end the program, so run_fatal runs it and reports the ending, status
    // and output for the checks below.
    FatalReport report = run_fatal(index, [&] {
      if (c.create)
        index_create(path(c.file).c_str(), index, 1);
      else
        index_open(path(c.file).c_str(), index, 1);
    });
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(1, report.status);
    EXPECT_EQ(report_line(c.message, 0), report.output);
  }
}

// Changes to the root stay in memory until the index is flushed or closed.
TEST_F(IndexFormatTest, TheRootReachesTheFileOnlyWithTheHeader) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  std::vector<uint8_t> created = file_bytes("a.idx");
  insert_key(index, "ROOT ONLY", 5);
  EXPECT_EQ(created, file_bytes("a.idx"));
  // The root is kept in the header and not in a pool slot, so its change shows in header_dirty
  // alone.
  for (const NodeBuffer& slot : index_state().pool) EXPECT_EQ(0, slot.dirty);
  EXPECT_EQ(1, index.header_dirty);
  index_flush(index);
  EXPECT_EQ(0, index.header_dirty);
  // The nine-character key makes an entry of 18 bytes; the one-character key below adds 10, giving
  // 28 once the close has written the header.
  EXPECT_EQ(18, read_header("a.idx").root.used);
  insert_key(index, "X", 6);
  EXPECT_EQ(18, read_header("a.idx").root.used);
  index_close(index);
  EXPECT_EQ(28, read_header("a.idx").root.used);
}

}  // namespace
