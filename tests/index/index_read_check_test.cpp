// Broken index files: every header and node is checked as it is read, and a
// broken one ends the program with the read error report at its position
// instead of a crash, a hang or a wrong tree. The checker finds these and
// the faults the reader cannot see.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "index/index_check.h"
#include "index/index_internal.h"
#include "index_test_support.h"
#include "platform/file_io.h"

namespace {

class IndexReadCheckTest : public IndexFileTest {
 public:
  // A tree of root and leaves (`keys` = 60) or of three levels (300).
  void make_file(int keys) {
    KeyIndex index;
    index_create(path("a.idx").c_str(), index, 1);
    for (int i = 0; i < keys; ++i) insert_key(index, numbered_key(i, 60), i);
    index_close(index);
    index_reset_module();
    header_ = read_header("a.idx");
    ASSERT_EQ(keys > 100 ? 3 : 2, +header_.height);
    ASSERT_EQ("", check_problems("a.idx"));
    expect_node_by_node_finds_the_same("a.idx");
  }
  int32_t first_child_of(int32_t pos) {
    return pos == 0 ? +header_.root.first_child : +read_node("a.idx", pos).first_child;
  }
  void change_node(int32_t pos, const std::function<void(IndexNode&)>& change) {
    IndexNode node = read_node("a.idx", pos);
    change(node);
    write_node("a.idx", pos, node);
  }
  void change_header(const std::function<void(IndexHeader&)>& change) {
    IndexHeader header = read_header("a.idx");
    change(header);
    write_header("a.idx", header);
  }
  // Opens the file and works on it until the program ends.
  FatalReport open_and_use() {
    KeyIndex index;
    return run_fatal(index, [&] {
      index_open(path("a.idx").c_str(), index, 1);
      walk_all(index);
      for (int i = 0; i < 400; ++i) insert_key(index, numbered_key(1000 + i, 90), i);
      for (int i = 0; i < 400; ++i) delete_key(index, numbered_key(1000 + i, 90), i);
      index_close(index);
    });
  }

  // The checker reading one node at a time finds exactly what it finds
  // seeing the file whole, meets the same entries, and never holds more
  // than the header at once.
  void expect_node_by_node_finds_the_same(const std::string& name) {
    std::vector<CheckedEntry> in_place, by_node;
    std::vector<std::string> found_in_place =
        index_check(path(name).c_str(), in_place, CheckReading::IN_PLACE);
    ReadWatch watch(file_io());
    file_io_install(&watch);
    std::vector<std::string> found_by_node =
        index_check(path(name).c_str(), by_node, CheckReading::NODE_BY_NODE);
    file_io_install(nullptr);
    EXPECT_EQ(found_by_node, found_in_place);
    ASSERT_EQ(by_node.size(), in_place.size());
    for (size_t i = 0; i < by_node.size(); ++i) {
      EXPECT_EQ(by_node[i].key, in_place[i].key) << i;
      EXPECT_EQ(by_node[i].rec_pos, in_place[i].rec_pos) << i;
    }
    EXPECT_EQ(watch.views, 0);
    EXPECT_LE(watch.largest_read, static_cast<size_t>(HEADER_SIZE));
  }

  // The header as make_file left it; change_header does not update it.
  IndexHeader header_ = {};

 private:
  // The seam under the checker, noting how it reads.
  class ReadWatch : public ForwardingFileIo {
   public:
    using ForwardingFileIo::ForwardingFileIo;
    long read_at(int handle, int64_t position, void* buffer, size_t n) override {
      largest_read = std::max(largest_read, n);
      return ForwardingFileIo::read_at(handle, position, buffer, n);
    }
    const void* view_at(int handle, int64_t position, size_t n) override {
      ++views;
      return ForwardingFileIo::view_at(handle, position, n);
    }
    size_t largest_read = 0;
    int views = 0;
  };
};

void set_used(IndexNode& node, int used) { node.used = static_cast<int16_t>(used); }

TEST_F(IndexReadCheckTest, ABrokenHeaderOrNodeEndsTheProgramWithTheReadReport) {
  struct Case {
    const char* name;
    int keys;
    // Breaks the file; returns the position the report must name.
    std::function<int32_t(IndexReadCheckTest&)> breaks;
  };
  const Case cases[] = {
      {"height 0", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.height = 0; });
         return 0;
       }},
      {"height 9", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.height = 9; });
         return 0;
       }},
      {"height 1 over an internal root", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.height = 1; });
         return 0;
       }},
      {"free_head not a node position", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.free_head = 1031; });
         return 0;
       }},
      {"free_head past the end", 60,
       [](IndexReadCheckTest& t) {
         int32_t end = static_cast<int32_t>(t.file_size("a.idx"));
         t.change_header([end](IndexHeader& h) { h.free_head = end; });
         return 0;
       }},
      {"root used above 1014", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.root.used = 1015; });
         return 0;
       }},
      {"root child outside the file", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { entry_set_child_at(h.root, 0, 1030 + 1024 * 500); });
         return 0;
       }},
      {"root mixes leaf and internal", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.root.first_child = NO_NODE; });
         return 0;
       }},
      {"part of a node at the end", 60,
       [](IndexReadCheckTest& t) {
         std::vector<uint8_t> bytes = t.file_bytes("a.idx");
         bytes.resize(bytes.size() + 100, 0);
         t.write_bytes("a.idx", bytes);
         return 0;
       }},
      {"height larger than the tree", 60,
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { h.height = 3; });
         return t.first_child_of(0);
       }},
      {"leaf with a wrong own_pos", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) { n.own_pos += NODE_SIZE; });
         return leaf;
       }},
      {"leaf used -1", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) { set_used(n, -1); });
         return leaf;
       }},
      {"leaf used 1015", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) {
           memset(n.entries, 'x', ENTRY_SPACE);
           set_used(n, 1015);
         });
         return leaf;
       }},
      {"last key's NUL beyond used", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) { set_used(n, n.used - 1); });
         return leaf;
       }},
      {"key of 100 characters", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.write_node("a.idx", leaf, build_node(leaf, NO_NODE, {{std::string(100, '0'), 1}}));
         return leaf;
       }},
      {"leaf entry with a child", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [leaf](IndexNode& n) { entry_set_child_at(n, 0, leaf); });
         return leaf;
       }},
      {"free node in the tree", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) { n.first_child = FREE_MARK; });
         return leaf;
       }},
      {"keys out of order in a node", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) {
           n.entries[8 + 5] = '9';  // first key now sorts after the second
         });
         return leaf;
       }},
      {"node that is its own child", 300,
       [](IndexReadCheckTest& t) {
         int32_t middle = t.first_child_of(0);
         t.change_node(middle, [middle](IndexNode& n) { n.first_child = middle; });
         return middle;
       }},
      {"free list head in the tree", 60,
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_header([leaf](IndexHeader& h) { h.free_head = leaf; });
         return leaf;
       }},
      {"free node linking outside the file", 60,
       [](IndexReadCheckTest& t) {
         std::vector<uint8_t> bytes = t.file_bytes("a.idx");
         int32_t spare = static_cast<int32_t>(bytes.size());
         IndexNode free_node = build_node(1030 + 1024 * 900, FREE_MARK, {});
         t.write_node("a.idx", spare, free_node);
         t.change_header([spare](IndexHeader& h) { h.free_head = spare; });
         return spare;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(make_file(c.keys));
    int32_t position = c.breaks(*this);
    EXPECT_NE("", check_problems("a.idx"));
    expect_node_by_node_finds_the_same("a.idx");
    FatalReport report = open_and_use();
    EXPECT_TRUE(report.ended);
    EXPECT_EQ(1, report.status);
    EXPECT_EQ(report_line("ERROR WHILE READING FILE", position), report.output);
  }
}

// A node is checked once while its bytes cannot change, since only the
// index writes its file while it is open; one it writes counts as
// unchecked again. Bytes that reach the file other than as written (here a
// disk that garbles the writes of one node) are found when that node is
// next read from the file.
TEST_F(IndexReadCheckTest, ANodeTheIndexWroteIsCheckedAgainWhenItIsReadAgain) {
  ASSERT_NO_FATAL_FAILURE(make_file(300));
  int32_t leaf = first_child_of(first_child_of(0));
  const std::string last_in_leaf = node_keys(read_node("a.idx", leaf)).back();
  class GarblingWrites : public ForwardingFileIo {
   public:
    GarblingWrites(FileIo& inner, int32_t garbled) : ForwardingFileIo(inner), garbled_(garbled) {}
    long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
      if (position != garbled_ || n != NODE_SIZE)
        return ForwardingFileIo::write_at(handle, position, buffer, n);
      IndexNode node;
      memcpy(&node, buffer, NODE_SIZE);
      node.used = ENTRY_SPACE + 1;
      return ForwardingFileIo::write_at(handle, position, &node, n);
    }

   private:
    int32_t garbled_;
  };
  GarblingWrites garbling(posix_file_io(), leaf);
  file_io_install(&garbling);
  auto find = [](KeyIndex& index, const std::string& key) {
    IndexEntry entry = make_entry(key);
    return index_find(entry, index);
  };
  KeyIndex index;
  index_open(path("a.idx").c_str(), index, 1);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(1, find(index, numbered_key(i, 60)));
  // Into the first leaf, which is then written.
  ASSERT_EQ(1, insert_key(index, "!", 7));
  index_flush(index);
  // Other leaves take the pool, so that the leaf is read again.
  for (int i = 299; numbered_key(i, 60) > last_in_leaf; i -= 7)
    ASSERT_EQ(1, find(index, numbered_key(i, 60)));
  FatalReport report = run_fatal(index, [&] { find(index, "!"); });
  file_io_install(nullptr);
  EXPECT_TRUE(report.ended);
  EXPECT_EQ(report_line("ERROR WHILE READING FILE", leaf), report.output);
}

// A node below the root with no entries never comes out of the tree code,
// but reading one is not an error; a child of it has no sibling to take
// entries from and stays as it is.
TEST_F(IndexReadCheckTest, AnInternalNodeWithoutEntriesIsWorkedAround) {
  ASSERT_NO_FATAL_FAILURE(make_file(300));
  int32_t middle = first_child_of(0);
  // The node keeps its first_child, so one leaf still hangs below it, without a separator or a
  // neighbour under the same parent.
  change_node(middle, [](IndexNode& n) { n.used = 0; });
  KeyIndex index;
  index_open(path("a.idx").c_str(), index, 1);
  std::vector<WalkedEntry> expected = walk_all(index);
  int32_t leaf = first_child_of(middle);
  std::vector<std::string> keys = node_keys(read_node("a.idx", leaf));
  std::vector<int32_t> recs = node_rec_positions(read_node("a.idx", leaf));
  // The leaf is the leftmost of the tree, so its keys are the first ones of the walk and each
  // deletion removes the front of the expected list. The loop stops before the last key, so the
  // leaf is never emptied.
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    ASSERT_EQ(1, delete_key(index, keys[i], recs[i]));
    expected.erase(expected.begin());
    ASSERT_EQ(expected, walk_all(index));
  }
  index_close(index);
}

// Faults that reading one node cannot show, found by walking the whole file.
TEST_F(IndexReadCheckTest, TheCheckerNamesWhatIsBroken) {
  const struct {
    const char* name;
    std::function<void(IndexReadCheckTest&)> breaks;
    const char* problem;
  } cases[] = {
      {"a node neither in the tree nor free",
       [](IndexReadCheckTest& t) {
         int32_t spare = static_cast<int32_t>(t.file_size("a.idx"));
         t.write_node("a.idx", spare, build_node(spare, NO_NODE, {{"LOST", 1}}));
       },
       "neither in the tree nor on the free list"},
      {"keys out of order across nodes",
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         // The leaf's last key grows past the separator after the leaf.
         t.change_node(
             leaf, [](IndexNode& n) { n.entries[node_prev_offset_in(n, n.used) + 8 + 3] = '9'; });
         ASSERT_EQ("", [&] {
           IndexNode n = t.read_node("a.idx", leaf);
           return node_content_sound(n, t.file_size("a.idx")) ? "" : "leaf unsound";
         }());
       },
       "comes after"},
      {"a node reached twice",
       [](IndexReadCheckTest& t) {
         t.change_header([](IndexHeader& h) { entry_set_child_at(h.root, 0, h.root.first_child); });
       },
       "reached a second time"},
      {"a tree node on the free list",
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_header([leaf](IndexHeader& h) { h.free_head = leaf; });
       },
       "both in the tree and on the free list"},
      {"a free list in a circle",
       [](IndexReadCheckTest& t) {
         int32_t spare = static_cast<int32_t>(t.file_size("a.idx"));
         t.write_node("a.idx", spare, build_node(spare, FREE_MARK, {}));
         t.change_header([spare](IndexHeader& h) { h.free_head = spare; });
       },
       "circle"},
      {"a free node not marked free",
       [](IndexReadCheckTest& t) {
         int32_t spare = static_cast<int32_t>(t.file_size("a.idx"));
         t.write_node("a.idx", spare, build_node(NO_NODE, NO_NODE, {}));
         t.change_header([spare](IndexHeader& h) { h.free_head = spare; });
       },
       "not marked free"},
      {"leaves at different depths",
       [](IndexReadCheckTest& t) { t.change_header([](IndexHeader& h) { h.height = 3; }); },
       "a leaf at depth 1 of a tree of height 3"},
      {"an empty leaf below the root",
       [](IndexReadCheckTest& t) {
         int32_t leaf = t.first_child_of(0);
         t.change_node(leaf, [](IndexNode& n) { n.used = 0; });
       },
       "holds no entry"},
      {"a length that is not whole nodes",
       [](IndexReadCheckTest& t) {
         std::vector<uint8_t> bytes = t.file_bytes("a.idx");
         bytes.push_back(0);
         t.write_bytes("a.idx", bytes);
       },
       "is not 1030 + 1024 x k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(make_file(60));
    c.breaks(*this);
    std::string problems = check_problems("a.idx");
    EXPECT_NE(std::string::npos, problems.find(c.problem)) << problems;
    expect_node_by_node_finds_the_same("a.idx");
  }
  EXPECT_NE("", check_problems("missing.idx"));
  write_bytes("short.idx", std::vector<uint8_t>(100, 0));
  EXPECT_NE("", check_problems("short.idx"));
}

}  // namespace

namespace {

// Another program cuts the index file short while it is open: the nodes
// that were past the new end read as zeros, fail their checks, and the
// program ends with the read report instead of dying of a bus error.
TEST_F(IndexReadCheckTest, AFileCutShortWhileOpenEndsWithTheReadReport) {
  make_file(300);
  KeyIndex index;
  FatalReport report = run_fatal(index, [&] {
    index_open(path("a.idx").c_str(), index, 1);
    // What remains is the header and one node, 2054 bytes. The 300 entries need more than twenty
    // nodes, so the walk must go past the new end. The cut comes after the open, which would
    // otherwise meet the short file itself.
    ASSERT_EQ(truncate(path("a.idx").c_str(), HEADER_SIZE + NODE_SIZE), 0);
    walk_all(index);
  });
  EXPECT_TRUE(report.ended);
  EXPECT_EQ(report.status, 1);
  EXPECT_NE(report.output.find("ERROR WHILE READING FILE"), std::string::npos) << report.output;
}

}  // namespace

namespace {

// Links of a file that meet (two links to one node, each node sound alone)
// would make a walk give the entries below the meeting point again and
// again; the walk enters no node twice and ends with the read report at
// the node it met a second time.
TEST_F(IndexReadCheckTest, AWalkEntersNoNodeTwice) {
  const int32_t first = HEADER_SIZE, second = HEADER_SIZE + NODE_SIZE;
  const std::vector<BuiltEntry> leaf_entries = {{"M1", 1}, {"M2", 2}};
  struct Case {
    const char* name;
    IndexNode root;
    int16_t height;
    std::vector<IndexNode> nodes;
    int32_t met_twice;
  };
  // In the second case the walk goes from the root to the node at 1030 and on to the leaf at 2054,
  // gives M1, M2 and L, and then follows L's link to 2054 again. The report therefore names 2054,
  // before the root's other links to 1030 are tried.
  const Case cases[] = {
      {"a root whose two links lead to one leaf",
       build_node(0, first, {{"K", 0, first}}),
       2,
       {build_node(first, NO_NODE, leaf_entries)},
       first},
      {"two levels whose links all lead to one node",
       build_node(0, first, {{"A", 0, first}, {"B", 0, first}}),
       3,
       {build_node(first, second, {{"L", 0, second}}), build_node(second, NO_NODE, leaf_entries)},
       second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_index_file("a.idx", c.root, c.height, NO_NODE, c.nodes);
    KeyIndex index;
    // Filled only if walk_all returns, so the message below can tell how many entries came out of
    // a walk that should have been stopped.
    std::vector<WalkedEntry> walked;
    FatalReport report = run_fatal(index, [&] {
      index_open(path("a.idx").c_str(), index, 1);
      walked = walk_all(index);
    });
    EXPECT_TRUE(report.ended) << walked.size() << " entries walked";
    EXPECT_EQ(report.status, 1);
    EXPECT_EQ(report.output, report_line("ERROR WHILE READING FILE", c.met_twice));
  }
}

}  // namespace
