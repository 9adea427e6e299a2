// Differential test: long random runs of insertions, finds, walks and
// deletions on two indexes at once, each held against a std::multimap, with
// closes and reopenings in between and the checker run after every step.
// Keys range from empty to 99 characters over a small alphabet, so that many
// are equal or share long prefixes and trees of long keys grow deep.
#include <cstring>
#include <map>
#include <memory>
#include <random>

#include "index/index_check.h"
#include "index/index_internal.h"
#include "index_test_support.h"

namespace {

using Model = std::multimap<std::string, int32_t>;

struct Scenario {
  const char* name;
  uint32_t seed;
  int16_t duplicates;
  int ascending_long_keys;  // inserted first, in ascending order, to grow a deep tree
  int random_steps;
  int distinct_keys;     // size of the pool random keys are drawn from
  int long_key_percent;  // keys of 80 to 99 characters in the pool
  int min_height;        // the main index must grow at least this deep
};

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// One open index and what it should hold.
struct Tracked {
  std::string file;
  KeyIndex index;
  Model model;
};

class IndexModelTest : public IndexFileTest, public testing::WithParamInterface<Scenario> {
 protected:
  void run(const Scenario& scenario);

  std::string random_key(std::mt19937& random, int long_key_percent) {
    static const char alphabet[] = "AB0Zab\x7f\xe9";
    int roll = static_cast<int>(random() % 100);
    int length = roll < long_key_percent        ? 80 + static_cast<int>(random() % 20)
                 : roll < long_key_percent + 35 ? static_cast<int>(random() % 13)
                                                : 13 + static_cast<int>(random() % 67);
    std::string key;
    for (int i = 0; i < length; ++i) key += alphabet[random() % (sizeof alphabet - 1)];
    return key;
  }

  void expect_walk(Tracked& t) {
    std::vector<WalkedEntry> expected(t.model.begin(), t.model.end());
    ASSERT_EQ(expected, walk_all(t.index)) << t.file;
  }

  void expect_sound(Tracked& t) {
    index_flush(t.index);
    ASSERT_EQ("", check_problems(t.file)) << t.file;
  }

  // Nodes in the tree: those of the file less those on the free list.
  int nodes_in_use(Tracked& t) {
    index_flush(t.index);
    std::vector<uint8_t> bytes = file_bytes(t.file);
    int free_nodes = 0;
    int32_t pos;
    for (memcpy(&pos, bytes.data() + NODE_SIZE, 4); pos != NO_NODE;
         memcpy(&pos, bytes.data() + pos, 4))
      ++free_nodes;
    return static_cast<int>((bytes.size() - HEADER_SIZE) / NODE_SIZE) - free_nodes;
  }

  void step_insert(Tracked& t, const std::string& key, int32_t rec_pos) {
    IndexEntry entry = make_entry(key, rec_pos);
    entry.child = 12345;
    bool stored = t.model.count(key) > 0;
    int16_t expected = t.index.duplicates || !stored ? 1 : 0;
    ASSERT_EQ(expected, index_insert(entry, t.index)) << "insert " << key;
    if (expected == 1) {
      EXPECT_EQ(NO_NODE, entry.child);
      // An equal key goes in front of those already stored.
      t.model.emplace_hint(t.model.lower_bound(key), key, rec_pos);
    }
  }

  void step_delete(Tracked& t, const std::string& key, int32_t rec_pos) {
    auto [first, last] = t.model.equal_range(key);
    auto match = first;
    if (t.index.duplicates)
      while (match != last && match->second != rec_pos) ++match;
    IndexEntry entry = make_entry(key, rec_pos);
    if (match == last) {
      ASSERT_EQ(0, index_delete(entry, t.index)) << "delete absent " << key;
      EXPECT_EQ(rec_pos, entry.rec_pos);
      return;
    }
    ASSERT_EQ(1, index_delete(entry, t.index)) << "delete " << key << " " << rec_pos;
    EXPECT_EQ(match->second, entry.rec_pos);
    EXPECT_EQ(key, entry.key);
    t.model.erase(match);
  }

  void step_find(Tracked& t, const std::string& key, std::mt19937& random) {
    IndexEntry entry = make_entry(key, -7);
    auto expected = t.model.lower_bound(key);
    bool present = expected != t.model.end() && expected->first == key;
    ASSERT_EQ(present ? 1 : 0, index_find(entry, t.index)) << "find " << key;
    if (present) {
      EXPECT_EQ(expected->second, entry.rec_pos);
      ++expected;
    } else {
      EXPECT_EQ(-7, entry.rec_pos);
      EXPECT_EQ(key, entry.key);
    }
    // The cursor goes on from there in key order.
    int steps = static_cast<int>(random() % 4);
    for (int i = 0; i < steps; ++i, ++expected) {
      int16_t result = index_next(entry, t.index);
      if (expected == t.model.end()) {
        ASSERT_EQ(END_OF_INDEX, result);
        break;
      }
      ASSERT_EQ(1, result);
      ASSERT_EQ(expected->first, entry.key);
      ASSERT_EQ(expected->second, entry.rec_pos);
    }
  }

  void reopen(Tracked& t) {
    index_close(t.index);
    ASSERT_EQ("", check_problems(t.file));
    int16_t duplicates = t.index.duplicates;
    // A fresh handle in the same place, so that nothing of the closed one
    // can help the reopening.
    std::destroy_at(&t.index);
    std::construct_at(&t.index);
    index_open(path(t.file).c_str(), t.index, duplicates);
  }
};

void IndexModelTest::run(const Scenario& scenario) {
  SCOPED_TRACE(std::string(scenario.name) + ", seed " + std::to_string(scenario.seed));
  std::mt19937 random(scenario.seed);
  Tracked tracked[2];
  tracked[0].file = "main.idx";
  tracked[1].file = "other.idx";
  for (Tracked& t : tracked) index_create(path(t.file).c_str(), t.index, scenario.duplicates);

  std::vector<std::string> pool;
  for (int i = 0; i < scenario.distinct_keys; ++i)
    pool.push_back(random_key(random, scenario.long_key_percent));
  int32_t next_rec = 1;

  for (int i = 0; i < scenario.ascending_long_keys; ++i) {
    SCOPED_TRACE("ascending insert " + std::to_string(i));
    Tracked& t = tracked[i % 7 == 6 ? 1 : 0];
    ASSERT_NO_FATAL_FAILURE(step_insert(t, numbered_key(i, 90 + i % 10), next_rec++));
    ASSERT_NO_FATAL_FAILURE(expect_sound(t));
  }
  for (Tracked& t : tracked) ASSERT_NO_FATAL_FAILURE(expect_walk(t));
  int deepest = tracked[0].index.header.height;

  int deletions_that_split = 0;
  for (int step = 0; step < scenario.random_steps; ++step) {
    SCOPED_TRACE("random step " + std::to_string(step));
    Tracked& t = tracked[random() % 10 < 7 ? 0 : 1];
    int op = static_cast<int>(random() % 100);
    const std::string& key = pool[random() % pool.size()];
    if (op < 45) {
      // Record positions repeat now and then, so equal entries can be equal
      // in both key and position.
      int32_t rec_pos = random() % 8 == 0 ? 1 : next_rec++;
      ASSERT_NO_FATAL_FAILURE(step_insert(t, key, rec_pos));
    } else if (op < 80) {
      if (!t.model.empty() && random() % 5 != 0) {
        auto victim = t.model.begin();
        std::advance(victim, random() % t.model.size());
        std::string victim_key = victim->first;
        int32_t victim_rec = victim->second;
        // Now and then, count whether the deletion made the tree bigger: a
        // successor replacement that split nodes.
        bool measured = random() % 4 == 0;
        int before = measured ? nodes_in_use(t) : 0;
        ASSERT_NO_FATAL_FAILURE(step_delete(t, victim_key, victim_rec));
        if (measured && nodes_in_use(t) > before) ++deletions_that_split;
      } else {
        ASSERT_NO_FATAL_FAILURE(step_delete(t, key, static_cast<int32_t>(random() % 50)));
      }
    } else if (op < 97) {
      ASSERT_NO_FATAL_FAILURE(step_find(t, key, random));
    } else if (op < 99) {
      ASSERT_NO_FATAL_FAILURE(expect_walk(t));
    } else {
      ASSERT_NO_FATAL_FAILURE(reopen(t));
    }
    ASSERT_NO_FATAL_FAILURE(expect_sound(t));
    deepest = std::max<int>(deepest, t.index.header.height);
  }
  for (Tracked& t : tracked) {
    ASSERT_NO_FATAL_FAILURE(expect_walk(t));
    // Emptying the index leaves a lone empty root leaf and every other node free.
    while (!t.model.empty()) {
      auto victim = t.model.begin();
      std::advance(victim, random() % t.model.size());
      std::string victim_key = victim->first;
      ASSERT_NO_FATAL_FAILURE(step_delete(t, victim_key, victim->second));
    }
    ASSERT_NO_FATAL_FAILURE(expect_sound(t));
    EXPECT_EQ(1, +t.index.header.height);
    EXPECT_EQ(0, +t.index.header.root.used);
    EXPECT_EQ(0, nodes_in_use(t));
    ASSERT_NO_FATAL_FAILURE(reopen(t));
    ASSERT_NO_FATAL_FAILURE(expect_walk(t));
    index_close(t.index);
  }
  EXPECT_GE(deepest, scenario.min_height);
  RecordProperty("deepest", deepest);
  RecordProperty("deletions_that_split", deletions_that_split);
  printf("  %s: deepest tree %d levels, %d deletions split nodes\n", scenario.name, deepest,
         deletions_that_split);
}

const Scenario SCENARIOS[] = {
    {"MixedKeysWithDuplicates", 20240611u, 1, 0, 20000, 400, 30, 3},
    {"MixedKeysUnique", 77u, 0, 0, 15000, 1500, 30, 3},
    {"DeepTreeOfLongKeys", 4242u, 1, 3200, 4000, 300, 70, 5},
    {"FewKeysManyEqual", 9u, 1, 0, 8000, 12, 50, 2},
};

TEST_P(IndexModelTest, MatchesAMultimap) { run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Scenarios, IndexModelTest, testing::ValuesIn(SCENARIOS),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
