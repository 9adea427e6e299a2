// The content check of one node against a plain statement of the rule: the
// entries fill `used` exactly, each key has its NUL within the bytes in use
// and is at most MAX_KEY_LENGTH long, keys ascend as strcmp orders them, and
// the links are those of a leaf or of an internal node. The check reads keys
// eight bytes at a time, so the cases put keys at every alignment, up to the
// end of the node, with bytes above 0x7f, equal keys, prefixes of each other
// and differences in each byte of a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "index/index_internal.h"

namespace {

constexpr int64_t FILE_LENGTH = HEADER_SIZE + 20 * NODE_SIZE;

// The rule as written, one entry at a time with the C library.
bool plainly_sound(const IndexNode& node, int64_t file_length) {
  int used = node.used;
  if (used < 0 || used > ENTRY_SPACE) return false;
  bool leaf = node.first_child == NO_NODE;
  if (!leaf && !node_position_valid(node.first_child, file_length)) return false;
  const char* previous = nullptr;
  for (int off = 0; off < used;) {
    if (used - off < ENTRY_OVERHEAD) return false;
    const char* key = reinterpret_cast<const char*>(node.entries + off + 8);
    const void* nul = memchr(key, '\0', static_cast<size_t>(used - off - 8));
    if (nul == nullptr) return false;
    int length = static_cast<int>(static_cast<const char*>(nul) - key);
    if (length > MAX_KEY_LENGTH) return false;
    int32_t child;
    memcpy(&child, node.entries + off, sizeof child);
    if (leaf ? child != NO_NODE : !node_position_valid(child, file_length)) return false;
    if (previous != nullptr && strcmp(previous, key) > 0) return false;
    previous = key;
    off += ENTRY_OVERHEAD + length;
  }
  return true;
}

// Packs keys into a node, as far as they fit; `tail` fills the rest.
IndexNode node_of(const std::vector<std::string>& keys, bool leaf, uint8_t tail = 0) {
  IndexNode node;
  memset(&node, tail, sizeof node);
  node.own_pos = HEADER_SIZE;
  node.first_child = leaf ? NO_NODE : HEADER_SIZE + NODE_SIZE;
  int off = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    int size = ENTRY_OVERHEAD + static_cast<int>(keys[i].size());
    if (off + size > ENTRY_SPACE) break;
    int32_t child = leaf ? NO_NODE : static_cast<int32_t>(HEADER_SIZE + (i % 19) * NODE_SIZE);
    int32_t rec_pos = static_cast<int32_t>(i);
    memcpy(node.entries + off, &child, 4);
    memcpy(node.entries + off + 4, &rec_pos, 4);
    memcpy(node.entries + off + 8, keys[i].c_str(), keys[i].size() + 1);
    off += size;
  }
  node.used = static_cast<int16_t>(off);
  return node;
}

TEST(NodeChecksTest, KeyOrderAndEndsAsTheCLibrarySeesThem) {
  const std::string k99(MAX_KEY_LENGTH, 'K');
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    bool sound;
  };
  const Case cases[] = {
      {"empty", {}, true},
      {"one key", {"ABC"}, true},
      {"the empty key first", {"", "A"}, true},
      {"the empty key after another", {"A", ""}, false},
      {"equal keys", {"SERIAL01", "SERIAL01", "SERIAL01"}, true},
      {"a prefix before its extension", {"ABCDEFGH", "ABCDEFGHI"}, true},
      {"an extension before its prefix", {"ABCDEFGHI", "ABCDEFGH"}, false},
      {"a prefix of seven after eight", {"ABCDEFGH", "ABCDEFG"}, false},
      {"a difference in the eighth byte", {"ABCDEFGA", "ABCDEFGB"}, true},
      {"a descent in the eighth byte", {"ABCDEFGB", "ABCDEFGA"}, false},
      {"a descent in the ninth byte", {"ABCDEFGHB", "ABCDEFGHA"}, false},
      {"a descent past two words", {"ABCDEFGHIJKLMNOPZ", "ABCDEFGHIJKLMNOPA"}, false},
      {"a high byte after a low one", {"A\x7f", "A\x80", "A\xff"}, true},
      {"a high byte before a low one", {"A\x80", "A\x7f"}, false},
      {"a descent behind a NUL-free word", {"01234567X", "01234567"}, false},
      {"keys of 99 characters", {k99, k99 + ""}, true},
  };
  for (const Case& c : cases) {
    for (bool leaf : {true, false}) {
      IndexNode node = node_of(c.keys, leaf);
      EXPECT_EQ(plainly_sound(node, FILE_LENGTH), c.sound) << c.name;
      EXPECT_EQ(node_content_sound(node, FILE_LENGTH), c.sound)
          << c.name << (leaf ? "" : ", inner");
    }
  }
}

TEST(NodeChecksTest, AKeyMustEndInsideTheBytesInUseAndWithinItsLength) {
  // A key of 100 characters has no room for its NUL in an IndexEntry.
  IndexNode too_long = node_of({std::string(KEY_CAPACITY, 'L')}, true);
  EXPECT_FALSE(node_content_sound(too_long, FILE_LENGTH));

  // `used` ending one byte short of the last key's NUL, with non-NUL bytes
  // after it and, in another case, a NUL just past the bytes in use.
  for (uint8_t tail : {uint8_t{'T'}, uint8_t{0}}) {
    IndexNode node = node_of({"AAAA", "BBBBBBBBBBBB"}, true, tail);
    --node.used;
    EXPECT_FALSE(node_content_sound(node, FILE_LENGTH)) << "tail " << int{tail};
    ++node.used;
    EXPECT_TRUE(node_content_sound(node, FILE_LENGTH)) << "tail " << int{tail};
  }

  // The last key reaching the last byte of the node, in every alignment.
  for (int length = 1; length <= 17; ++length) {
    std::vector<std::string> keys;
    int room = ENTRY_SPACE;
    // Short keys, then a filler of 1 to 13 characters, so that a last key of
    // `length` characters ends exactly at the end of the node.
    while (room - (ENTRY_OVERHEAD + 4) >= 2 * ENTRY_OVERHEAD + 1 + length) {
      keys.push_back("AAAA");
      room -= ENTRY_OVERHEAD + 4;
    }
    keys.push_back(std::string(static_cast<size_t>(room - 2 * ENTRY_OVERHEAD - length), 'B'));
    keys.push_back(std::string(static_cast<size_t>(length), 'C'));
    IndexNode node = node_of(keys, true, 'T');
    ASSERT_EQ(node.used, ENTRY_SPACE);
    EXPECT_TRUE(node_content_sound(node, FILE_LENGTH)) << "a last key of " << length;
    node.entries[ENTRY_SPACE - 1] = 'C';  // its NUL overwritten: no end inside the node
    EXPECT_FALSE(node_content_sound(node, FILE_LENGTH)) << "a last key of " << length;
  }
}

// Random nodes of keys drawn from a small alphabet with shared prefixes,
// sorted or with one pair swapped, and with random damage to single bytes:
// the check agrees with the plain rule on every one. The seed is printed.
TEST(NodeChecksTest, AgreesWithThePlainRuleOnRandomAndDamagedNodes) {
  const uint32_t seed = 10;
  std::mt19937 rng(seed);
  const char alphabet[] = {'A', 'B', 'Z', '\x7f', '\x80', '\xfe', '0'};
  int unsound = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> keys(1 + rng() % 60);
    for (std::string& key : keys) {
      size_t length = rng() % 24;
      for (size_t c = 0; c < length; ++c) key += alphabet[rng() % sizeof alphabet];
    }
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
      return strcmp(a.c_str(), b.c_str()) < 0;
    });
    if (rng() % 4 == 0 && keys.size() > 1) std::swap(keys[rng() % keys.size()], keys.back());
    IndexNode node = node_of(keys, rng() % 2 == 0, static_cast<uint8_t>(rng() % 3 ? 0 : 'x'));
    for (int damage = static_cast<int>(rng() % 3); damage-- > 0;)
      node.entries[rng() % ENTRY_SPACE] = static_cast<uint8_t>(rng() % 2 ? 0 : rng());
    bool expected = plainly_sound(node, FILE_LENGTH);
    unsound += !expected;
    ASSERT_EQ(node_content_sound(node, FILE_LENGTH), expected)
        << "seed " << seed << " round " << round;
    // A sound node's layout names every entry in order, as a plain walk of
    // the entries finds them; the search of a node just read relies on it.
    NodeLayout layout;
    memset(&layout, 0xee, sizeof layout);
    ASSERT_EQ(node_content_sound(node, FILE_LENGTH, &layout), expected);
    if (expected) {
      std::vector<int> plain;
      for (int off = 0; off < node.used; off += entry_size_at(node, off)) plain.push_back(off);
      ASSERT_EQ(static_cast<size_t>(layout.count), plain.size()) << "round " << round;
      for (int i = 0; i < layout.count; ++i)
        ASSERT_EQ(plain[static_cast<size_t>(i)], int{layout.offsets[i]})
            << "round " << round << " entry " << i;
    }
  }
  // Both outcomes must have been met often for the agreement to mean much.
  EXPECT_GT(unsound, 2000);
  EXPECT_LT(unsound, 18000);
}

}  // namespace
