// Deletion: removal from a leaf, successor replacement, duplicates, merging
// with root collapse and the free list it feeds, the exact limits between
// merging, rotating and leaving siblings alone, and replacements that split.
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "index/index_internal.h"
#include "index_test_support.h"

namespace {

class IndexDeleteTest : public IndexFileTest {
 protected:
  // Opens the file written by hand, runs `body`, closes the file again.
  void with_index(const std::string& name, int16_t duplicates,
                  const std::function<void(KeyIndex&)>& body) {
    KeyIndex index;
    index_open(path(name).c_str(), index, duplicates);
    body(index);
    index_close(index);
    index_reset_module();
  }

  // A root with one separator above two leaves at 1030 and 2054.
  void write_two_leaves(const std::string& name, const std::vector<BuiltEntry>& left,
                        const BuiltEntry& separator, const std::vector<BuiltEntry>& right) {
    BuiltEntry sep = separator;
    sep.child = 2054;
    write_index_file(name, build_node(0, 1030, {sep}), 2, NO_NODE,
                     {build_node(1030, NO_NODE, left), build_node(2054, NO_NODE, right)});
    ASSERT_EQ("", check_problems(name));
  }
};

// The first byte outside [from, to) in which two files of one length differ,
// or -1.
long first_change_outside(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t from,
                          size_t to) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i] && (i < from || i >= to)) return static_cast<long>(i);
  return -1;
}

TEST_F(IndexDeleteTest, RemovalFromALeafThatKeepsHalfChangesOnlyThatLeaf) {
  std::vector<BuiltEntry> left = entries_totalling(700, 100);
  std::vector<BuiltEntry> right = entries_totalling(700, 300);
  write_two_leaves("a.idx", left, {"00020", 20}, right);
  std::vector<uint8_t> before = file_bytes("a.idx");
  with_index("a.idx", 1, [&](KeyIndex& index) {
    EXPECT_EQ(1, delete_key(index, left[2].key, left[2].rec_pos));
  });
  std::vector<uint8_t> after = file_bytes("a.idx");
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(-1, first_change_outside(before, after, 1030, 2054));
  IndexNode leaf = read_node("a.idx", 1030);
  EXPECT_EQ(700 - ENTRY_OVERHEAD - static_cast<int>(left[2].key.size()), +leaf.used);
  left.erase(left.begin() + 2);
  std::vector<std::string> keys;
  std::vector<int32_t> recs;
  for (const BuiltEntry& e : left) {
    keys.push_back(e.key);
    recs.push_back(e.rec_pos);
  }
  EXPECT_EQ(keys, node_keys(leaf));
  EXPECT_EQ(recs, node_rec_positions(leaf));
}

TEST_F(IndexDeleteTest, AnInternalEntryGivesWayToItsSuccessor) {
  std::vector<BuiltEntry> left = entries_totalling(600, 100);
  std::vector<BuiltEntry> right = entries_totalling(700, 300);
  write_two_leaves("a.idx", left, {"00020", 20}, right);
  with_index("a.idx", 1, [&](KeyIndex& index) {
    IndexEntry entry = make_entry("00020", 20);
    ASSERT_EQ(1, index_delete(entry, index));
    EXPECT_EQ(20, entry.rec_pos);
    EXPECT_EQ(2054, entry.child);
  });
  IndexHeader header = read_header("a.idx");
  ASSERT_EQ(2, +header.height);
  EXPECT_EQ(std::vector<std::string>{right[0].key}, node_keys(header.root));
  EXPECT_EQ(std::vector<int32_t>{right[0].rec_pos}, node_rec_positions(header.root));
  EXPECT_EQ(2054, entry_child_at(header.root, 0));
  std::vector<std::string> rest;
  for (size_t i = 1; i < right.size(); ++i) rest.push_back(right[i].key);
  EXPECT_EQ(rest, node_keys(read_node("a.idx", 2054)));
  EXPECT_EQ(600, +read_node("a.idx", 1030).used);
  EXPECT_EQ("", check_problems("a.idx"));
}

TEST_F(IndexDeleteTest, DuplicatesAreDeletedByRecordPosition) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  for (int32_t rec = 1; rec <= 3; ++rec) insert_key(index, "SAME", rec);
  EXPECT_EQ(1, delete_key(index, "SAME", 2));
  EXPECT_EQ((std::vector<WalkedEntry>{{"SAME", 3}, {"SAME", 1}}), walk_all(index));
  EXPECT_EQ(0, delete_key(index, "SAME", 2));
  EXPECT_EQ(0, delete_key(index, "SAM", 3));
  index_close(index);
}

// Sixty equal long keys spread over leaves and internal nodes; deleting them
// in a shuffled order by record position keeps the rest in order.
TEST_F(IndexDeleteTest, ManyEqualKeysAcrossNodesAreDeletedOneByOne) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  const std::string key(99, 'D');
  insert_key(index, std::string(99, 'C'), 1000);
  for (int32_t rec = 1; rec <= 60; ++rec) insert_key(index, key, rec);
  insert_key(index, std::string(99, 'E'), 2000);
  ASSERT_GE(index.header.height, 3);
  std::vector<int32_t> order;
  for (int32_t rec = 1; rec <= 60; ++rec) order.push_back(rec);
  std::shuffle(order.begin(), order.end(), std::mt19937(5));
  std::set<int32_t> left(order.begin(), order.end());
  for (int32_t rec : order) {
    SCOPED_TRACE(rec);
    IndexEntry entry = make_entry(key, rec);
    ASSERT_EQ(1, index_delete(entry, index));
    EXPECT_EQ(rec, entry.rec_pos);
    left.erase(rec);
    std::vector<WalkedEntry> expected{{std::string(99, 'C'), 1000}};
    for (auto it = left.rbegin(); it != left.rend(); ++it) expected.emplace_back(key, *it);
    expected.emplace_back(std::string(99, 'E'), 2000);
    ASSERT_EQ(expected, walk_all(index));
    EXPECT_INDEX_SOUND(index, "a.idx");
  }
  index_close(index);
}

// Ten 99-character keys make a root over two leaves (left at 2054 with four
// entries, right at 1030 with five). Taking one from the left merges the
// leaves, the root is left empty and takes over the merged leaf.
TEST_F(IndexDeleteTest, AMergeBelowASingleEntryRootCollapsesTheRoot) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  for (int i = 0; i < 10; ++i) insert_key(index, numbered_key(i, 99), i);
  ASSERT_EQ(2, +index.header.height);
  ASSERT_EQ(1, delete_key(index, numbered_key(0, 99), 0));
  index_close(index);

  EXPECT_EQ(3078, file_size("a.idx"));
  IndexHeader header = read_header("a.idx");
  EXPECT_EQ(1, +header.height);
  EXPECT_EQ(NO_NODE, +header.root.first_child);
  EXPECT_EQ(9 * 108, +header.root.used);
  EXPECT_EQ(2054, +header.root.own_pos);
  // The right leaf went first, then the left one the root took over.
  EXPECT_EQ(2054, +header.free_head);
  IndexNode left = read_node("a.idx", 2054);
  IndexNode right = read_node("a.idx", 1030);
  EXPECT_EQ(FREE_MARK, +left.first_child);
  EXPECT_EQ(1030, +left.own_pos);
  EXPECT_EQ(FREE_MARK, +right.first_child);
  EXPECT_EQ(NO_NODE, +right.own_pos);
  EXPECT_EQ("", check_problems("a.idx"));

  // The next root split takes the freed positions, the last freed first,
  // before the file grows.
  index_reset_module();
  KeyIndex reopened;
  index_open(path("a.idx").c_str(), reopened, 1);
  insert_key(reopened, numbered_key(20, 99), 20);
  index_close(reopened);
  EXPECT_EQ(3078, file_size("a.idx"));
  header = read_header("a.idx");
  EXPECT_EQ(2, +header.height);
  EXPECT_EQ(NO_NODE, +header.free_head);
  EXPECT_EQ(1030, +header.root.first_child);
  EXPECT_EQ(2054, entry_child_at(header.root, 0));
  EXPECT_EQ("", check_problems("a.idx"));
}

TEST_F(IndexDeleteTest, DeletingEverythingLeavesAnEmptyRootAndAllNodesFree) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  for (int i = 0; i < 400; ++i) insert_key(index, numbered_key(i * 7 % 400, 10 + i % 90), i);
  ASSERT_GE(index.header.height, 3);
  for (int i = 0; i < 400; ++i)
    ASSERT_EQ(1, delete_key(index, numbered_key(i * 7 % 400, 10 + i % 90), i));
  index_close(index);
  IndexHeader header = read_header("a.idx");
  EXPECT_EQ(1, +header.height);
  EXPECT_EQ(0, +header.root.used);
  int free_nodes = 0;
  for (int32_t pos = header.free_head; pos != NO_NODE && free_nodes < 10000;
       pos = read_node("a.idx", pos).own_pos)
    ++free_nodes;
  EXPECT_EQ((file_size("a.idx") - HEADER_SIZE) / NODE_SIZE, free_nodes);
  EXPECT_EQ("", check_problems("a.idx"));
}

// The underfull node N and its sibling with their separator S (14 bytes)
// join only when they stay below 1014 bytes; at exactly 1014 one entry
// rotates when the sibling holds more than N and S together, else nothing
// happens.
TEST_F(IndexDeleteTest, SiblingsThatWouldJoinToExactly1014BytesAreNotMerged) {
  enum Outcome { MERGE, ROTATE, NOTHING };
  const struct {
    const char* name;
    bool n_is_left;  // N is the root's first child; else its last
    int n_bytes;     // N's bytes after the deletion
    int sibling_bytes;
    Outcome outcome;
  } cases[] = {
      {"right sibling, 1013 bytes", true, 400, 599, MERGE},
      {"right sibling, 1014 bytes, larger", true, 400, 600, ROTATE},
      {"right sibling, 1014 bytes, not larger", true, 500, 500, NOTHING},
      {"left sibling, 1013 bytes", false, 400, 599, MERGE},
      {"left sibling, 1014 bytes, larger", false, 400, 600, ROTATE},
      {"left sibling, 1014 bytes, not larger", false, 500, 500, NOTHING},
  };
  const BuiltEntry separator{"00020", 20};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The entry deleted from N is 20 bytes long and N's last.
    std::vector<BuiltEntry> n = entries_totalling(c.n_bytes, c.n_is_left ? 100 : 300);
    BuiltEntry victim{numbered_key(c.n_is_left ? 199 : 399, 11), 9999};
    std::vector<BuiltEntry> n_before = n;
    n_before.push_back(victim);
    std::vector<BuiltEntry> sibling = entries_totalling(c.sibling_bytes, c.n_is_left ? 300 : 100);
    const std::vector<BuiltEntry>& left = c.n_is_left ? n_before : sibling;
    const std::vector<BuiltEntry>& right = c.n_is_left ? sibling : n_before;
    ASSERT_NO_FATAL_FAILURE(write_two_leaves("a.idx", left, separator, right));
    std::vector<uint8_t> before = file_bytes("a.idx");
    with_index("a.idx", 1, [&](KeyIndex& index) {
      ASSERT_EQ(1, delete_key(index, victim.key, victim.rec_pos));
    });
    EXPECT_EQ("", check_problems("a.idx"));
    IndexHeader header = read_header("a.idx");
    std::vector<BuiltEntry> all = c.n_is_left ? n : sibling;
    all.push_back(separator);
    for (const BuiltEntry& e : c.n_is_left ? sibling : n) all.push_back(e);
    std::vector<std::string> all_keys;
    for (const BuiltEntry& e : all) all_keys.push_back(e.key);
    int32_t n_pos = c.n_is_left ? 1030 : 2054;
    switch (c.outcome) {
      case MERGE:
        EXPECT_EQ(1, +header.height);
        EXPECT_EQ(1013, +header.root.used);
        EXPECT_EQ(all_keys, node_keys(header.root));
        // The node that went away first, then the survivor the root took over.
        EXPECT_EQ(1030, +header.free_head);
        EXPECT_EQ(2054, +read_node("a.idx", 1030).own_pos);
        break;
      case ROTATE: {
        ASSERT_EQ(2, +header.height);
        // Exactly one entry moved through the root, on N's side of S.
        std::string moved = c.n_is_left ? sibling.front().key : sibling.back().key;
        EXPECT_EQ(std::vector<std::string>{moved}, node_keys(header.root));
        std::vector<std::string> n_keys = node_keys(read_node("a.idx", n_pos));
        std::vector<std::string> expected_n;
        if (!c.n_is_left) expected_n.push_back(separator.key);
        for (const BuiltEntry& e : n) expected_n.push_back(e.key);
        if (c.n_is_left) expected_n.push_back(separator.key);
        EXPECT_EQ(expected_n, n_keys);
        EXPECT_EQ(c.sibling_bytes - ENTRY_OVERHEAD - static_cast<int>(moved.size()),
                  +read_node("a.idx", c.n_is_left ? 2054 : 1030).used);
        break;
      }
      case NOTHING: {
        std::vector<uint8_t> after = file_bytes("a.idx");
        ASSERT_EQ(before.size(), after.size());
        EXPECT_EQ(-1, first_change_outside(before, after, n_pos, n_pos + NODE_SIZE));
        EXPECT_EQ(c.n_bytes, +read_node("a.idx", n_pos).used);
        break;
      }
    }
  }
}

// A root of short keys, nearly full, over leaves that begin with long keys:
// deleting a root entry puts a longer successor in its place, the root
// splits, and the successor's copy must still leave its leaf.
TEST_F(IndexDeleteTest, ASuccessorThatSplitsTheRootLeavesTheTreeSound) {
  for (int victim = 0; victim < 22; ++victim) {
    SCOPED_TRACE(victim);
    std::vector<BuiltEntry> root_entries;
    std::vector<IndexNode> leaves;
    std::multimap<std::string, int32_t> model;
    // 23 leaves of five 99-character keys each between 22 separators of 45
    // bytes: 990 bytes in the root, so a 108-byte successor splits it.
    for (int leaf = 0; leaf < 23; ++leaf) {
      std::vector<BuiltEntry> entries;
      for (int e = 0; e < 5; ++e) {
        int number = leaf * 10 + e + 1;
        entries.push_back(BuiltEntry{numbered_key(number, 99), number});
        model.emplace(entries.back().key, number);
      }
      int32_t pos = HEADER_SIZE + NODE_SIZE * leaf;
      leaves.push_back(build_node(pos, NO_NODE, entries));
      if (leaf > 0) {
        int number = leaf * 10;
        root_entries.push_back(BuiltEntry{numbered_key(number, 36), number, pos});
        model.emplace(root_entries.back().key, number);
      }
    }
    IndexNode root = build_node(0, HEADER_SIZE, root_entries);
    ASSERT_GT(root.used + 108 - 45, ENTRY_SPACE);
    write_index_file("a.idx", root, 2, NO_NODE, leaves);
    ASSERT_EQ("", check_problems("a.idx"));
    const BuiltEntry& target = root_entries[victim];
    with_index("a.idx", 1, [&](KeyIndex& index) {
      ASSERT_EQ(1, delete_key(index, target.key, target.rec_pos));
      model.erase(model.find(target.key));
      EXPECT_EQ(3, +index.header.height);
      EXPECT_EQ(std::vector<WalkedEntry>(model.begin(), model.end()), walk_all(index));
    });
    EXPECT_EQ("", check_problems("a.idx"));
  }
}

// Packs sorted entries into a valid tree bottom-up, each node filled to a
// random target between half and full (often exactly full), so that
// internal nodes are as full as the format allows.
class RandomTreeFile {
 public:
  RandomTreeFile(std::mt19937& random, const std::vector<BuiltEntry>& sorted) : random_(random) {
    std::vector<int32_t> children;
    std::vector<BuiltEntry> separators;
    pack(sorted, NO_NODE, {}, children, separators);
    height_ = 1;
    while (children.size() > 1) {
      std::vector<int32_t> parents;
      std::vector<BuiltEntry> parent_separators;
      pack(separators, 0, children, parents, parent_separators);
      children = parents;
      separators = parent_separators;
      ++height_;
    }
    root_ = nodes_.back();
    root_.own_pos = 0;
    nodes_.pop_back();
  }

  IndexNode root_;
  std::vector<IndexNode> nodes_;
  int16_t height_;

 private:
  int target(bool leaf) {
    return random_() % 10 < (leaf ? 3 : 7) ? ENTRY_SPACE
                                           : HALF_SPACE + static_cast<int>(random_() % 508);
  }

  // items[j] goes between below[j] and below[j + 1]; with no level below
  // the items are leaf entries. Makes nodes of runs of items and hands the
  // item between two nodes up as their separator.
  void pack(const std::vector<BuiltEntry>& items, int32_t leaf_mark,
            const std::vector<int32_t>& below, std::vector<int32_t>& made,
            std::vector<BuiltEntry>& separators) {
    bool leaves = leaf_mark == NO_NODE;
    size_t i = 0;
    while (i < items.size()) {
      std::vector<BuiltEntry> entries;
      int32_t first_child = leaves ? NO_NODE : below[i];
      int used = 0, goal = target(leaves);
      auto size_of = [&](size_t k) {
        return ENTRY_OVERHEAD + static_cast<int>(items[k].key.size());
      };
      auto take = [&] {
        BuiltEntry e = items[i];
        if (!leaves) e.child = below[i + 1];
        entries.push_back(e);
        used += size_of(i);
        ++i;
      };
      do take();
      while (i < items.size() && used + size_of(i) <= goal);
      // A separator needs a node with an entry after it.
      if (items.size() - i == 1) {
        if (used + size_of(i) <= ENTRY_SPACE) {
          take();
        } else {
          --i;
          used -= size_of(i);
          entries.pop_back();
        }
      }
      int32_t pos = HEADER_SIZE + NODE_SIZE * static_cast<int32_t>(nodes_.size());
      nodes_.push_back(build_node(pos, first_child, entries));
      made.push_back(pos);
      if (i < items.size()) {
        separators.push_back(items[i]);
        ++i;
      } else if (!leaves) {
        break;
      }
    }
  }

  std::mt19937& random_;
};

// Trees packed as full as the format allows, then entries of internal nodes
// deleted one at a time, so that successor replacements split nodes at
// every level, the root included, and the removal below must still find
// the successor's leaf.
TEST_F(IndexDeleteTest, DeletingInternalEntriesOfFullTreesKeepsThemSound) {
  int replacements_that_split = 0;
  int deepest = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::multimap<std::string, int32_t> model;
    int count = 300 + static_cast<int>(random() % 1500);
    for (int32_t rec = 0; rec < count; ++rec) {
      // Short keys and long ones, so that a successor is often much longer
      // than the entry it replaces.
      int length =
          random() % 2 ? 6 + static_cast<int>(random() % 4) : 90 + static_cast<int>(random() % 10);
      model.emplace(numbered_key(static_cast<int>(random() % 1000000), length), rec);
    }
    std::vector<BuiltEntry> sorted;
    for (const auto& [key, rec] : model) sorted.push_back(BuiltEntry{key, rec});
    RandomTreeFile tree(random, sorted);
    deepest = std::max<int>(deepest, tree.height_);
    write_index_file("a.idx", tree.root_, tree.height_, NO_NODE, tree.nodes_);
    ASSERT_EQ("", check_problems("a.idx"));

    KeyIndex index;
    index_open(path("a.idx").c_str(), index, 1);
    for (int round = 0; round < 25; ++round) {
      SCOPED_TRACE(round);
      index_flush(index);
      std::vector<uint8_t> bytes = file_bytes("a.idx");
      IndexNode node;
      memcpy(&node, bytes.data(), sizeof node);
      if (node.first_child == NO_NODE) break;
      // Down a random path to a random internal node.
      for (int depth = 0; depth + 2 < index.header.height && random() % 2; ++depth) {
        std::vector<std::string> keys = node_keys(node);
        size_t child = random() % (keys.size() + 1);
        int32_t pos = child == 0 ? node.first_child : entry_child_at(node, [&] {
          int off = 0;
          for (size_t k = 1; k < child; ++k) off += entry_size_at(node, off);
          return off;
        }());
        memcpy(&node, bytes.data() + pos, sizeof node);
      }
      std::vector<std::string> keys = node_keys(node);
      std::vector<int32_t> recs = node_rec_positions(node);
      // Half the time the shortest key of the node, the likeliest to be
      // replaced by a longer successor.
      size_t pick = random() % keys.size();
      if (random() % 2)
        for (size_t k = 0; k < keys.size(); ++k)
          if (keys[k].size() < keys[pick].size()) pick = k;
      auto victim = model.equal_range(keys[pick]).first;
      while (victim->second != recs[pick]) ++victim;
      // The successor of an internal entry is the next one in key order.
      auto successor = std::next(victim);
      if (node.used - keys[pick].size() + successor->first.size() > ENTRY_SPACE)
        ++replacements_that_split;
      ASSERT_EQ(1, delete_key(index, keys[pick], recs[pick]));
      model.erase(victim);
      index_flush(index);
      ASSERT_EQ("", check_problems("a.idx"));
      ASSERT_EQ(std::vector<WalkedEntry>(model.begin(), model.end()), walk_all(index));
    }
    index_close(index);
    index_reset_module();
  }
  printf("  trees up to %d levels, %d replacements split nodes\n", deepest,
         replacements_that_split);
  EXPECT_GE(deepest, 4);
  EXPECT_GE(replacements_that_split, 30);
}

}  // namespace
