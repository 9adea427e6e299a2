// The exact sequence of writes the index makes to its files, for small
// scenarios worked out by hand from the algorithms: the first root split of
// a new index, an internal split whose promoted entry is the new one, a
// split that takes a pool slot holding a changed node of another index, a
// merge that collapses the root and the reuse of the freed nodes, a rotation
// through the parent from the left sibling, and what a close writes and in
// which order. Index files must stay byte-compatible between versions of
// this program, so each write is checked for its file, position, size and
// the bytes that matter (node head and the entries in use; the bytes beyond
// `used` are leftovers that no reader looks at).
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "index/index_internal.h"
#include "index_test_support.h"
#include "platform/file_io.h"

namespace {

// Passes every call to the real seam and keeps every write, with its bytes,
// under the name of the file it went to.
class WriteRecorder : public ForwardingFileIo {
 public:
  struct Write {
    std::string file;
    int64_t position;
    std::vector<uint8_t> bytes;
  };

  explicit WriteRecorder(FileIo& inner) : ForwardingFileIo(inner) {}

  int open_file(const char* name) override { return remember(inner().open_file(name), name); }
  int create_file(const char* name) override { return remember(inner().create_file(name), name); }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    writes.push_back(Write{names_[handle], position, std::vector<uint8_t>(bytes, bytes + n)});
    return inner().write_at(handle, position, buffer, n);
  }

  std::vector<Write> writes;

 private:
  int remember(int handle, const char* name) {
    std::string full(name);
    names_[handle] = full.substr(full.rfind('/') + 1);
    return handle;
  }

  std::map<int, std::string> names_;
};

// A write as a line: "file@position+size".
std::string where(const WriteRecorder::Write& w) {
  return w.file + "@" + std::to_string(w.position) + "+" + std::to_string(w.bytes.size());
}

std::vector<std::string> where_all(const std::vector<WriteRecorder::Write>& writes) {
  std::vector<std::string> lines;
  for (const auto& w : writes) lines.push_back(where(w));
  return lines;
}

IndexNode node_of(const WriteRecorder::Write& w) {
  IndexNode node;
  memset(&node, 0, sizeof node);
  EXPECT_GE(w.bytes.size(), sizeof node);
  memcpy(&node, w.bytes.data(), std::min(w.bytes.size(), sizeof node));
  return node;
}

IndexHeader header_of(const WriteRecorder::Write& w) {
  IndexHeader header;
  memset(&header, 0, sizeof header);
  EXPECT_EQ(w.bytes.size(), sizeof header);
  memcpy(&header, w.bytes.data(), std::min(w.bytes.size(), sizeof header));
  return header;
}

// The node as a line: head fields, then each entry in use as key~rec_pos>child.
// Keys are shown by their leading number so that failures stay readable.
std::string describe(const IndexNode& node) {
  std::ostringstream text;
  text << "own " << node.own_pos << " used " << node.used << " first " << node.first_child << ":";
  for (int off = 0; off < node.used && off < ENTRY_SPACE; off += entry_size_at(node, off)) {
    int32_t rec_pos;
    memcpy(&rec_pos, node.entries + off + 4, 4);
    std::string key = entry_key_at(node, off);
    text << " " << key.substr(0, 6) << "/" << key.size() << "~" << rec_pos << ">"
         << entry_child_at(node, off);
  }
  return text.str();
}

// The same line for a node made by hand with the expected content.
std::string describe(int32_t own_pos, int32_t first_child, const std::vector<BuiltEntry>& entries) {
  return describe(build_node(own_pos, first_child, entries));
}

std::string describe(const IndexHeader& header) {
  return describe(header.root) + " | free " + std::to_string(header.free_head) + " height " +
         std::to_string(header.height);
}

// A 99-character key (108 bytes in a node) numbered `n`, whose record
// position is n + `rec_base`.
BuiltEntry long_entry(int n, int32_t child = NO_NODE, int rec_base = 0) {
  return BuiltEntry{numbered_key(n, 99), n + rec_base, child};
}

std::vector<BuiltEntry> long_entries(std::initializer_list<int> numbers, int rec_base = 0) {
  std::vector<BuiltEntry> entries;
  for (int n : numbers) entries.push_back(long_entry(n, NO_NODE, rec_base));
  return entries;
}

constexpr int32_t node_at(int k) { return HEADER_SIZE + NODE_SIZE * k; }

class IndexFidelityTest : public IndexFileTest {
 protected:
  void SetUp() override {
    IndexFileTest::SetUp();
    file_io_install(&recorder_);
  }

  int16_t insert(KeyIndex& index, const BuiltEntry& e) {
    return insert_key(index, e.key, e.rec_pos);
  }
  int16_t remove(KeyIndex& index, const BuiltEntry& e) {
    return delete_key(index, e.key, e.rec_pos);
  }

  // Forgets what opening files wrote (nothing) and read, so that the log
  // starts with the operation under test.
  void start_log() { recorder_.writes.clear(); }
  const std::vector<WriteRecorder::Write>& writes() const { return recorder_.writes; }

  FileIo& real_ = file_io();
  WriteRecorder recorder_{real_};
};

// A new index, nine 99-character keys in its root (972 bytes), and a tenth:
// the middle entry is the one at 432, the last starting before 972 / 2 + 4.
// The right half R is allocated and written first, at 1030, then the left
// half L at 2054; the root reaches the file only at the close.
TEST_F(IndexFidelityTest, TheFirstRootSplitWritesRThenLThenTheHeaderAtClose) {
  const struct {
    const char* name;
    int new_number;
    std::vector<int> left, right;
    int promoted;
  } cases[] = {
      {"new key at the end", 95, {10, 20, 30, 40}, {60, 70, 80, 90, 95}, 50},
      {"new key at the front", 5, {5, 10, 20, 30, 40}, {60, 70, 80, 90}, 50},
      {"new key at the middle entry", 45, {10, 20, 30, 40}, {50, 60, 70, 80, 90}, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "split.idx";
    KeyIndex index;
    index_create(path(name).c_str(), index, 1);
    ASSERT_EQ(1u, writes().size());
    EXPECT_EQ(name + "@0+1030", where(writes()[0]));
    EXPECT_EQ("own 0 used 0 first -1: | free -1 height 1", describe(header_of(writes()[0])));
    start_log();
    for (int n = 10; n <= 90; n += 10) ASSERT_EQ(1, insert(index, long_entry(n)));
    EXPECT_TRUE(writes().empty()) << "the root changes only in memory";
    ASSERT_EQ(1, insert(index, long_entry(c.new_number)));
    index_close(index);

    ASSERT_EQ(
        (std::vector<std::string>{name + "@1030+1024", name + "@2054+1024", name + "@0+1030"}),
        where_all(writes()));
    std::vector<BuiltEntry> right, left;
    for (int n : c.right) right.push_back(long_entry(n));
    for (int n : c.left) left.push_back(long_entry(n));
    EXPECT_EQ(describe(1030, NO_NODE, right), describe(node_of(writes()[0])));
    EXPECT_EQ(describe(2054, NO_NODE, left), describe(node_of(writes()[1])));
    EXPECT_EQ(describe(0, 2054, {long_entry(c.promoted, 1030)}) + " | free -1 height 2",
              describe(header_of(writes()[2])));
    EXPECT_EQ(3078, file_size(name));
    index_reset_module();
    start_log();
  }
}

// A two-level tree whose root holds nine 99-character entries and whose
// fifth leaf is full. The leaf splits at 432 and promotes its fifth entry,
// which is to go into the root right after its fourth entry, at 432: the
// root's own middle entry. So the promoted entry moves up again itself and
// the root's right half takes its child, the leaf's right half, as its
// first child.
TEST_F(IndexFidelityTest, AnInternalSplitAtTheMiddleEntryPromotesTheEntryFromBelow) {
  std::vector<IndexNode> nodes;
  std::vector<BuiltEntry> root_entries;
  for (int j = 0; j <= 9; ++j) {
    int count = j == 4 ? 9 : 5;
    std::vector<BuiltEntry> leaf;
    for (int i = 1; i <= count; ++i) leaf.push_back(long_entry(100 * j + i));
    nodes.push_back(build_node(node_at(j), NO_NODE, leaf));
    if (j > 0) root_entries.push_back(long_entry(100 * j, node_at(j)));
  }
  write_index_file("two.idx", build_node(0, node_at(0), root_entries), 2, NO_NODE, nodes);
  ASSERT_EQ("", check_problems("two.idx"));

  KeyIndex index;
  index_open(path("two.idx").c_str(), index, 1);
  start_log();
  ASSERT_EQ(1, insert(index, long_entry(410)));
  index_close(index);

  const int32_t leaf_right = node_at(10), root_right = node_at(11), root_left = node_at(12);
  ASSERT_EQ(
      (std::vector<std::string>{"two.idx@" + std::to_string(leaf_right) + "+1024",
                                "two.idx@" + std::to_string(root_right) + "+1024",
                                "two.idx@" + std::to_string(root_left) + "+1024", "two.idx@0+1030",
                                "two.idx@" + std::to_string(node_at(4)) + "+1024"}),
      where_all(writes()));
  EXPECT_EQ(describe(leaf_right, NO_NODE, long_entries({406, 407, 408, 409, 410})),
            describe(node_of(writes()[0])));
  std::vector<BuiltEntry> right_half, left_half;
  for (int j = 5; j <= 9; ++j) right_half.push_back(long_entry(100 * j, node_at(j)));
  for (int j = 1; j <= 4; ++j) left_half.push_back(long_entry(100 * j, node_at(j)));
  EXPECT_EQ(describe(root_right, leaf_right, right_half), describe(node_of(writes()[1])));
  EXPECT_EQ(describe(root_left, node_at(0), left_half), describe(node_of(writes()[2])));
  EXPECT_EQ(describe(0, root_left, {long_entry(405, root_right)}) + " | free -1 height 3",
            describe(header_of(writes()[3])));
  EXPECT_EQ(describe(node_at(4), NO_NODE, long_entries({401, 402, 403, 404})),
            describe(node_of(writes()[4])));
}

// Two indexes of the same shape (a root of three entries over four leaves at
// the same positions) open at once. Changing one leaf of each in turn leaves
// all eight slots dirty; then a split in the first index takes the slot
// after the one it found its leaf in, which holds a changed node of the
// second index: that node goes to the second index's file first. Each close
// writes its header only if the root changed, then its dirty slots in slot
// order, which is not the order of their positions.
TEST_F(IndexFidelityTest, ASplitInAFullPoolWritesTheTakenSlotBackToItsOwnFile) {
  const int B = 100000;  // record positions of the second index, to tell the files apart
  for (const char* name : {"a.idx", "b.idx"}) {
    int rec_base = std::string(name) == "a.idx" ? 0 : B;
    std::vector<IndexNode> nodes;
    std::vector<BuiltEntry> root_entries;
    for (int j = 0; j < 4; ++j) {
      std::vector<BuiltEntry> leaf;
      for (int i = 1; i <= (j == 1 ? 8 : 5); ++i)
        leaf.push_back(long_entry(100 * j + 2 * i, NO_NODE, rec_base));
      nodes.push_back(build_node(node_at(j), NO_NODE, leaf));
      if (j > 0) root_entries.push_back(long_entry(100 * j, node_at(j), rec_base));
    }
    write_index_file(name, build_node(0, node_at(0), root_entries), 2, NO_NODE, nodes);
    ASSERT_EQ("", check_problems(name));
  }

  KeyIndex a, b;
  index_open(path("a.idx").c_str(), a, 1);  // its first leaf into slot 1
  index_open(path("b.idx").c_str(), b, 1);  // its first leaf into slot 2
  start_log();
  // Leaves 1, 2, 3 of a and b in turn go into slots 3 to 7 and 0.
  for (int j = 1; j < 4; ++j) {
    ASSERT_EQ(1, insert(a, long_entry(100 * j + 3)));
    ASSERT_EQ(1, insert(b, long_entry(100 * j + 3, NO_NODE, B)));
  }
  ASSERT_EQ(1, insert(a, long_entry(3)));              // found in slot 1
  ASSERT_EQ(1, insert(b, long_entry(3, NO_NODE, B)));  // found in slot 2
  EXPECT_TRUE(writes().empty());
  for (const NodeBuffer& slot : index_state().pool) EXPECT_EQ(1, slot.dirty);

  // a's leaf 1 (slot 3) holds 972 bytes; one more entry splits it and the
  // new right half takes slot 4, b's leaf 1.
  ASSERT_EQ(1, insert(a, long_entry(199)));
  ASSERT_EQ((std::vector<std::string>{"b.idx@2054+1024", "a.idx@5126+1024"}), where_all(writes()));
  EXPECT_EQ(
      describe(node_at(1), NO_NODE, long_entries({102, 103, 104, 106, 108, 110, 112, 114, 116}, B)),
      describe(node_of(writes()[0])));
  EXPECT_EQ(describe(5126, NO_NODE, long_entries({110, 112, 114, 116, 199})),
            describe(node_of(writes()[1])));

  start_log();
  index_close(a);
  index_close(b);
  ASSERT_EQ((std::vector<std::string>{"a.idx@0+1030", "a.idx@1030+1024", "a.idx@2054+1024",
                                      "a.idx@3078+1024", "a.idx@4102+1024", "b.idx@4102+1024",
                                      "b.idx@1030+1024", "b.idx@3078+1024"}),
            where_all(writes()));
  EXPECT_EQ(describe(0, node_at(0),
                     {long_entry(100, node_at(1)), long_entry(108, 5126),
                      long_entry(200, node_at(2)), long_entry(300, node_at(3))}) +
                " | free -1 height 2",
            describe(header_of(writes()[0])));
  EXPECT_EQ(describe(node_at(1), NO_NODE, long_entries({102, 103, 104, 106})),
            describe(node_of(writes()[2])));
  EXPECT_EQ(describe(node_at(3), NO_NODE, long_entries({302, 303, 304, 306, 308, 310}, B)),
            describe(node_of(writes()[5])));
}

// A root of one short separator over two leaves. Deleting from the left leaf
// makes it underfull; it merges with its right sibling, which is freed and
// written at once; the root, now empty, takes over the merged leaf, which is
// freed in turn. The next root split takes the freed positions back, the
// last freed first, and the root keeps its own_pos.
TEST_F(IndexFidelityTest, AMergeCollapsesTheRootAndTheNextSplitReusesTheFreedNodes) {
  std::vector<BuiltEntry> left = long_entries({1, 2, 3, 4, 5});
  BuiltEntry separator{numbered_key(10, 6), 10, node_at(1)};
  std::vector<BuiltEntry> right = entries_totalling(520, 11);
  write_index_file("m.idx", build_node(0, node_at(0), {separator}), 2, NO_NODE,
                   {build_node(node_at(0), NO_NODE, left), build_node(node_at(1), NO_NODE, right)});
  ASSERT_EQ("", check_problems("m.idx"));

  KeyIndex index;
  index_open(path("m.idx").c_str(), index, 1);
  start_log();
  ASSERT_EQ(1, remove(index, long_entry(3)));
  ASSERT_EQ((std::vector<std::string>{"m.idx@2054+1024", "m.idx@1030+1024"}), where_all(writes()));
  // A freed node keeps what it held apart from own_pos and first_child.
  IndexNode freed_right = node_of(writes()[0]);
  EXPECT_EQ(NO_NODE, int32_t{freed_right.own_pos});
  EXPECT_EQ(FREE_MARK, int32_t{freed_right.first_child});
  freed_right.own_pos = node_at(1);
  freed_right.first_child = NO_NODE;
  EXPECT_EQ(describe(node_at(1), NO_NODE, right), describe(freed_right));
  std::vector<BuiltEntry> merged = long_entries({1, 2, 4, 5});
  separator.child = NO_NODE;
  merged.push_back(separator);
  merged.insert(merged.end(), right.begin(), right.end());
  IndexNode freed_left = node_of(writes()[1]);
  EXPECT_EQ(node_at(1), int32_t{freed_left.own_pos});
  EXPECT_EQ(FREE_MARK, int32_t{freed_left.first_child});
  freed_left.first_child = NO_NODE;
  EXPECT_EQ(describe(node_at(1), NO_NODE, merged), describe(freed_left));
  EXPECT_EQ(describe(node_at(0), NO_NODE, merged) + " | free 1030 height 1",
            describe(index.header));

  // 967 bytes in the root; its middle entry is the first of the right
  // leaf's old entries, at 447.
  start_log();
  ASSERT_EQ(1, insert(index, long_entry(20)));
  index_close(index);
  ASSERT_EQ((std::vector<std::string>{"m.idx@1030+1024", "m.idx@2054+1024", "m.idx@0+1030"}),
            where_all(writes()));
  std::vector<BuiltEntry> new_right(right.begin() + 1, right.end());
  new_right.push_back(long_entry(20));
  std::vector<BuiltEntry> new_left(merged.begin(), merged.begin() + 5);
  EXPECT_EQ(describe(node_at(0), NO_NODE, new_right), describe(node_of(writes()[0])));
  EXPECT_EQ(describe(node_at(1), NO_NODE, new_left), describe(node_of(writes()[1])));
  BuiltEntry promoted = right.front();
  promoted.child = node_at(0);
  EXPECT_EQ(describe(node_at(0), node_at(1), {promoted}) + " | free -1 height 2",
            describe(header_of(writes()[2])));
  EXPECT_EQ(3078, file_size("m.idx"));
}

// The last child of the root loses an entry and has no right sibling: one
// entry, the last of its left sibling, moves up into the root and the
// separator moves down to the front of the underfull node. Nothing is
// written until the close, which writes the header and then the two leaves
// in the order of their slots.
TEST_F(IndexFidelityTest, ARotationFromTheLeftSiblingWritesNothingBeforeTheClose) {
  BuiltEntry first_separator = long_entry(100, node_at(1));
  BuiltEntry last_separator{numbered_key(200, 6), 200, node_at(2)};
  write_index_file(
      "r.idx", build_node(0, node_at(0), {first_separator, last_separator}), 2, NO_NODE,
      {build_node(node_at(0), NO_NODE, long_entries({1, 2, 3, 4, 5})),
       build_node(node_at(1), NO_NODE, long_entries({101, 102, 103, 104, 105, 106, 107, 108, 109})),
       build_node(node_at(2), NO_NODE, long_entries({201, 202, 203, 204, 205}))});
  ASSERT_EQ("", check_problems("r.idx"));

  KeyIndex index;
  index_open(path("r.idx").c_str(), index, 1);  // the first leaf into slot 1
  start_log();
  ASSERT_EQ(1, remove(index, long_entry(203)));  // the last leaf into slot 2, its sibling 3
  EXPECT_TRUE(writes().empty());
  index_close(index);
  ASSERT_EQ((std::vector<std::string>{"r.idx@0+1030", "r.idx@3078+1024", "r.idx@2054+1024"}),
            where_all(writes()));
  EXPECT_EQ(describe(0, node_at(0), {first_separator, long_entry(109, node_at(2))}) +
                " | free -1 height 2",
            describe(header_of(writes()[0])));
  last_separator.child = NO_NODE;
  std::vector<BuiltEntry> underfull = long_entries({201, 202, 204, 205});
  underfull.insert(underfull.begin(), last_separator);
  EXPECT_EQ(describe(node_at(2), NO_NODE, underfull), describe(node_of(writes()[1])));
  EXPECT_EQ(describe(node_at(1), NO_NODE, long_entries({101, 102, 103, 104, 105, 106, 107, 108})),
            describe(node_of(writes()[2])));
}

// A tree of `levels` levels built by hand around its leftmost path, the
// spine. Spine nodes above the last internal level hold nine 99-character
// entries (full: any promoted entry splits them) or, at `roomy_depth`,
// eight. The spine's last internal node holds eight 99-character entries, a
// 60-byte one and last the victim, a 6-character key whose child is a leaf
// of nine 99-character keys: replacing the victim by its successor splits
// that node. Every other child is a smallest subtree (one entry per node).
// Keys are numbered in key order; each record position is its number.
class SpineTree {
 public:
  SpineTree(int levels, int roomy_depth) : levels_(levels), roomy_depth_(roomy_depth) {}

  void write(IndexFileTest& test, const std::string& name) {
    IndexNode root = build_spine(0);
    test.write_index_file(name, root, static_cast<int16_t>(levels_), NO_NODE, nodes_);
  }
  const std::vector<WalkedEntry>& keys() const { return keys_; }
  const WalkedEntry& victim() const { return victim_; }

 private:
  BuiltEntry next_entry(int length) {
    int number = next_number_++;
    BuiltEntry e{numbered_key(number, length), number, NO_NODE};
    keys_.emplace_back(e.key, number);
    return e;
  }
  int32_t store(const IndexNode& node) {
    int32_t pos = node_at(static_cast<int>(nodes_.size()));
    nodes_.push_back(node);
    nodes_.back().own_pos = pos;
    return pos;
  }
  // Children are built before the entry that follows them, so that the
  // numbers follow key order.
  IndexNode build_spine(int depth) {
    int32_t first_child =
        depth == levels_ - 2 ? store(smallest(depth + 1)) : store(build_spine(depth + 1));
    std::vector<BuiltEntry> entries;
    if (depth == levels_ - 2) {
      for (int j = 0; j < 8; ++j) {
        entries.push_back(next_entry(99));
        entries.back().child = store(smallest(depth + 1));
      }
      entries.push_back(next_entry(51));
      entries.back().child = store(smallest(depth + 1));
      entries.push_back(next_entry(6));
      victim_ = keys_.back();
      std::vector<BuiltEntry> full;
      for (int j = 0; j < 9; ++j) full.push_back(next_entry(99));
      entries.back().child = store(build_node(0, NO_NODE, full));
    } else {
      for (int j = 0; j < (depth == roomy_depth_ ? 8 : 9); ++j) {
        entries.push_back(next_entry(99));
        entries.back().child = store(smallest(depth + 1));
      }
    }
    return build_node(0, first_child, entries);
  }
  IndexNode smallest(int depth) {
    if (depth == levels_ - 1) return build_node(0, NO_NODE, {next_entry(99)});
    int32_t left = store(smallest(depth + 1));
    BuiltEntry e = next_entry(6);
    e.child = store(smallest(depth + 1));
    return build_node(0, left, {e});
  }

  int levels_;
  int roomy_depth_;
  int next_number_ = 0;
  std::vector<IndexNode> nodes_;
  std::vector<WalkedEntry> keys_;
  WalkedEntry victim_;
};

// Replacing the victim by its successor splits nodes; the successor's leaf
// keeps more than half its bytes, so nothing rebalances afterwards. With
// seven levels the splits reach the root and the tree gets its eighth; with
// eight levels they stop below the root. Neither needs a ninth level, so
// both deletions are carried out.
TEST_F(IndexFidelityTest, ADeletionWhoseSplitsNeedNoNinthLevelGoesAheadInDeepTrees) {
  const struct {
    const char* name;
    int levels;
    int roomy_depth;
  } cases[] = {{"seven levels, full up to the root", MAX_LEVELS - 1, -1},
               {"eight levels, room at depth 3", MAX_LEVELS, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpineTree tree(c.levels, c.roomy_depth);
    tree.write(*this, "deep.idx");
    ASSERT_EQ("", check_problems("deep.idx"));
    KeyIndex index;
    index_open(path("deep.idx").c_str(), index, 1);
    EXPECT_EQ(1, delete_key(index, tree.victim().first, tree.victim().second));
    EXPECT_EQ(MAX_LEVELS, +index.header.height);
    std::vector<WalkedEntry> expected;
    for (const WalkedEntry& e : tree.keys())
      if (e != tree.victim()) expected.push_back(e);
    EXPECT_EQ(expected, walk_all(index));
    index_close(index);
    EXPECT_EQ("", check_problems("deep.idx"));
    index_reset_module();
  }
}

}  // namespace
