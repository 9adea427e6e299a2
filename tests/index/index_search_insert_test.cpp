// Search and insertion seen from the caller: key order, walks, finds that
// miss and the walk that follows them, equal keys, and unique-key indexes
// that refuse a second equal key without changing anything.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "index/index_internal.h"
#include "index_test_support.h"

namespace {

class IndexSearchTest : public IndexFileTest {
 protected:
  // An index of `count` keys numbered 0, 2, 4, ... with the record position
  // equal to the number, deep enough to have several levels.
  void create_even_keys(KeyIndex& index, int count, int16_t duplicates = 1) {
    index_create(path("a.idx").c_str(), index, duplicates);
    for (int i = 0; i < count; ++i) insert_key(index, even_key(2 * i), 2 * i);
  }
  static std::string even_key(int number) { return numbered_key(number, 30 + number % 60); }
};

TEST_F(IndexSearchTest, KeysWalkInUnsignedByteOrder) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  const std::vector<std::string> keys = {"ABD", "abc", "\xff", "ABCD", "Z", "", "\x01", "ABC", "a"};
  for (size_t i = 0; i < keys.size(); ++i) insert_key(index, keys[i], static_cast<int32_t>(i));
  std::vector<std::string> walked;
  for (const WalkedEntry& e : walk_all(index)) walked.push_back(e.first);
  EXPECT_EQ((std::vector<std::string>{"", "\x01", "ABC", "ABCD", "ABD", "Z", "a", "abc", "\xff"}),
            walked);
  index_close(index);
}

TEST_F(IndexSearchTest, AWalkStaysAtItsEnd) {
  for (int count : {0, 1, 500}) {
    SCOPED_TRACE(count);
    KeyIndex index;
    create_even_keys(index, count);
    EXPECT_EQ(static_cast<size_t>(count), walk_all(index).size());
    IndexEntry entry = make_entry("UNCHANGED", 42);
    for (int again = 0; again < 3; ++again) EXPECT_EQ(END_OF_INDEX, index_next(entry, index));
    EXPECT_STREQ("UNCHANGED", entry.key);
    EXPECT_EQ(42, entry.rec_pos);
    index_close(index);
    index_reset_module();
  }
}

TEST_F(IndexSearchTest, FindGivesTheStoredEntryAndTheWalkGoesOnFromIt) {
  KeyIndex index;
  create_even_keys(index, 500);
  ASSERT_GE(index.header.height, 3);
  for (int number = 0; number < 1000; number += 2) {
    SCOPED_TRACE(number);
    IndexEntry entry = make_entry(even_key(number), -1);
    ASSERT_EQ(1, index_find(entry, index));
    EXPECT_EQ(number, entry.rec_pos);
    if (number + 2 < 1000) {
      ASSERT_EQ(1, index_next(entry, index));
      EXPECT_EQ(even_key(number + 2), entry.key);
    } else {
      EXPECT_EQ(END_OF_INDEX, index_next(entry, index));
    }
  }
  index_close(index);
}

// A key that is missing, before the first, between two, or after the last
// entry, wherever they sit in the tree: the entry is left alone and the walk
// goes on at the next greater key.
TEST_F(IndexSearchTest, AMissedFindLeavesTheEntryAndTheWalkGoesOnAtTheNextGreaterKey) {
  KeyIndex index;
  create_even_keys(index, 500);
  for (int number = -1; number < 1000; number += 2) {
    SCOPED_TRACE(number);
    const std::string key = number < 0 ? std::string("0") : even_key(number);  // "0" sorts first
    IndexEntry entry = make_entry(key, -5);
    entry.child = 777;
    ASSERT_EQ(0, index_find(entry, index));
    EXPECT_EQ(key, entry.key);
    EXPECT_EQ(-5, entry.rec_pos);
    EXPECT_EQ(777, entry.child);
    int16_t next = index_next(entry, index);
    if (number + 1 < 1000) {
      ASSERT_EQ(1, next);
      EXPECT_EQ(even_key(number + 1), entry.key);
      EXPECT_EQ(number + 1, entry.rec_pos);
    } else {
      EXPECT_EQ(END_OF_INDEX, next);
    }
  }
  // A key that is a prefix of a stored one sorts before it.
  IndexEntry prefix = make_entry(even_key(40).substr(0, 20), 0);
  ASSERT_EQ(0, index_find(prefix, index));
  ASSERT_EQ(1, index_next(prefix, index));
  EXPECT_EQ(even_key(40), prefix.key);
  index_close(index);
}

// Equal keys stand in the reverse order of their insertion, and a find
// gives the first of them, even when they fill several nodes.
TEST_F(IndexSearchTest, EqualKeysWalkNewestFirst) {
  for (int copies : {3, 40}) {
    SCOPED_TRACE(copies);
    KeyIndex index;
    index_create(path("a.idx").c_str(), index, 1);
    insert_key(index, std::string(90, 'A'), 100);
    for (int32_t rec = 1; rec <= copies; ++rec) insert_key(index, std::string(90, 'K'), rec);
    insert_key(index, std::string(90, 'Z'), 200);
    std::vector<WalkedEntry> expected{{std::string(90, 'A'), 100}};
    for (int32_t rec = copies; rec >= 1; --rec) expected.emplace_back(std::string(90, 'K'), rec);
    expected.emplace_back(std::string(90, 'Z'), 200);
    EXPECT_EQ(expected, walk_all(index));
    IndexEntry entry = make_entry(std::string(90, 'K'));
    ASSERT_EQ(1, index_find(entry, index));
    EXPECT_EQ(copies, entry.rec_pos);
    ASSERT_EQ(1, index_next(entry, index));
    EXPECT_EQ(copies - 1, entry.rec_pos);
    index_close(index);
    EXPECT_EQ("", check_problems("a.idx"));
    index_reset_module();
  }
}

// With unique keys a second equal key is refused and nothing changes in the
// file, whether the stored key is in a leaf or in an internal node.
TEST_F(IndexSearchTest, AUniqueIndexRefusesAnEqualKeyAndChangesNothing) {
  KeyIndex index;
  create_even_keys(index, 300, 0);
  index_flush(index);
  std::vector<uint8_t> before = file_bytes("a.idx");
  std::string internal_key = entry_key_at(index.header.root, 0);
  IndexNode leaf = read_node("a.idx", [&] {
    int32_t pos = index.header.root.first_child;
    for (IndexNode node = read_node("a.idx", pos); node.first_child != NO_NODE;
         node = read_node("a.idx", pos))
      pos = node.first_child;
    return pos;
  }());
  std::string leaf_key = entry_key_at(leaf, 0);
  for (const std::string& key : {internal_key, leaf_key}) {
    SCOPED_TRACE(key);
    IndexEntry entry = make_entry(key, 5555);
    EXPECT_EQ(0, index_insert(entry, index));
    IndexEntry found = make_entry(key);
    ASSERT_EQ(1, index_find(found, index));
    EXPECT_NE(5555, found.rec_pos);
  }
  EXPECT_EQ(0, index.header_dirty);
  index_flush(index);
  EXPECT_EQ(before, file_bytes("a.idx"));
  // A new key still goes in.
  EXPECT_EQ(1, insert_key(index, "NEW", 1));
  index_close(index);
}

// Keys longer than the key field allows never reach the tree.
TEST_F(IndexSearchTest, AKeyWithoutItsEndIsRefused) {
  KeyIndex index;
  create_even_keys(index, 50);
  IndexEntry entry;
  memset(entry.key, 'Q', sizeof entry.key);
  entry.rec_pos = 1;
  EXPECT_EQ(0, index_insert(entry, index));
  EXPECT_EQ(0, index_find(entry, index));
  EXPECT_EQ(0, index_delete(entry, index));
  EXPECT_EQ(50u, walk_all(index).size());
  index_close(index);
  EXPECT_EQ("", check_problems("a.idx"));
}

}  // namespace

namespace {

// A node just read from the file is searched by halving its entries, one
// held in the pool entry by entry. Over many equal keys, keys that are
// prefixes of others and bytes above 0x7f, both must stop where the walk
// order says: a find gives the first of the equal entries, and the walk
// goes on from there or, after a miss, at the next greater key.
TEST_F(IndexSearchTest, AFindStopsAtTheSameEntryFromANodeJustReadAsFromOneHeld) {
  KeyIndex index;
  index_create(path("a.idx").c_str(), index, 1);
  const char alphabet[] = {'A', 'B', '\x7f', '\x80', '\xff'};
  uint32_t draw = 7;
  auto next_draw = [&draw](uint32_t n) {
    draw = draw * 1103515245u + 12345u;
    return (draw >> 16) % n;
  };
  std::vector<std::string> keys;
  for (int i = 0; i < 2500; ++i) {
    std::string key;
    if (!keys.empty() && next_draw(4) == 0) {
      key = keys[next_draw(static_cast<uint32_t>(keys.size()))];
    } else {
      for (uint32_t length = next_draw(18); length-- > 0;) key += alphabet[next_draw(5)];
    }
    keys.push_back(key);
    ASSERT_EQ(1, insert_key(index, key, i));
  }
  ASSERT_GE(index.header.height, 3);
  index_flush(index);
  const std::vector<WalkedEntry> walked = walk_all(index);

  std::vector<std::string> probes;
  for (size_t i = 0; i < keys.size(); i += 3) {
    const std::string& key = keys[i];
    probes.push_back(key);
    probes.push_back(key + "A");
    probes.push_back(key + "\xff");
    if (!key.empty()) probes.push_back(key.substr(0, key.size() - 1));
  }
  for (const std::string& probe : probes) {
    SCOPED_TRACE(testing::PrintToString(probe));
    auto first_not_below =
        std::lower_bound(walked.begin(), walked.end(), probe,
                         [](const WalkedEntry& e, const std::string& k) { return e.first < k; });
    bool present = first_not_below != walked.end() && first_not_below->first == probe;
    auto after = present ? first_not_below + 1 : first_not_below;
    for (bool just_read : {true, false}) {
      SCOPED_TRACE(just_read ? "nodes just read" : "nodes held");
      // Forgetting the pool makes the find read every node below the root.
      if (just_read) buffers_forget(index);
      IndexEntry entry = make_entry(probe, -1);
      ASSERT_EQ(present ? 1 : 0, index_find(entry, index));
      if (just_read) {
        EXPECT_NE(nullptr, index_state().laid_out);
      }
      if (present) {
        EXPECT_EQ(first_not_below->second, entry.rec_pos);
      }
      if (after == walked.end()) {
        EXPECT_EQ(END_OF_INDEX, index_next(entry, index));
      } else {
        ASSERT_EQ(1, index_next(entry, index));
        EXPECT_EQ(after->first, entry.key);
        EXPECT_EQ(after->second, entry.rec_pos);
      }
    }
  }
  index_close(index);
}

}  // namespace
