// The walk in both directions and from anywhere (index_prev, index_go_last,
// index_seek, index_find_exact) held against the order of a std::multimap:
// indexes grown by random insertions and deletions, then roamed by long
// random runs of steps forward and back that run off both ends, turn back
// over node boundaries at every level and start again from seeks and finds.
// Roaming only reads: the file is the same byte for byte afterwards.
#include <map>
#include <random>

#include "index/index_check.h"
#include "index_test_support.h"

namespace {

struct RoamCase {
  const char* name;
  uint32_t seed;
  int16_t duplicates;
  int insertions;
  int distinct_keys;     // size of the pool random keys are drawn from
  int long_key_percent;  // keys of 60 to 99 characters, which make deep trees
  int min_height;
};

void PrintTo(const RoamCase& c, std::ostream* out) { *out << c.name; }

const RoamCase ROAM_CASES[] = {
    {"ManyEqualKeys", 511u, 1, 3000, 40, 10, 3},
    {"UniqueKeys", 1969u, 0, 3000, 5000, 10, 3},
    {"DeepTreeOfLongKeys", 7u, 1, 12000, 9000, 95, 5},
};

class IndexRoamTest : public IndexFileTest, public testing::WithParamInterface<RoamCase> {
 protected:
  std::string random_key(std::mt19937& random, int long_key_percent) {
    static const char alphabet[] = "AB0Zab\x7f\xe9";
    int length = static_cast<int>(random() % 100) < long_key_percent
                     ? 60 + static_cast<int>(random() % 40)
                     : static_cast<int>(random() % 12);
    std::string key;
    for (int i = 0; i < length; ++i) key += alphabet[random() % (sizeof alphabet - 1)];
    return key;
  }
};

// Where the walk stands in the model's order: -1 before the first entry,
// order.size() after the last.
struct Roamer {
  KeyIndex& index;
  const std::vector<WalkedEntry>& order;
  long at = -1;

  long size() const { return static_cast<long>(order.size()); }

  void expect_entry(int16_t result, const IndexEntry& entry, const char* step) const {
    if (at < 0 || at >= size()) {
      ASSERT_EQ(END_OF_INDEX, result) << step << " at " << at;
      return;
    }
    ASSERT_EQ(1, result) << step << " to " << at;
    ASSERT_EQ(order[static_cast<size_t>(at)], WalkedEntry(entry.key, entry.rec_pos))
        << step << " to " << at;
  }
  void next() {
    IndexEntry entry;
    int16_t result = index_next(entry, index);
    at = std::min(at + 1, size());
    expect_entry(result, entry, "next");
  }
  void prev() {
    IndexEntry entry;
    int16_t result = index_prev(entry, index);
    at = std::max(at - 1, -1L);
    expect_entry(result, entry, "prev");
  }
};

TEST_P(IndexRoamTest, StepsBothWaysFollowKeyOrder) {
  const RoamCase& c = GetParam();
  SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.seed));
  std::mt19937 random(c.seed);
  KeyIndex index;
  index_create(path("roam.idx").c_str(), index, c.duplicates);
  std::multimap<std::string, int32_t> model;
  std::vector<std::string> pool;
  for (int i = 0; i < c.distinct_keys; ++i) pool.push_back(random_key(random, c.long_key_percent));
  for (int i = 0; i < c.insertions; ++i) {
    const std::string& key = pool[random() % pool.size()];
    if (!c.duplicates && model.count(key)) continue;
    ASSERT_EQ(1, insert_key(index, key, i));
    model.emplace_hint(model.lower_bound(key), key, i);
    // Now and then a deletion, so that the tree has been rebalanced too.
    if (random() % 4 == 0) {
      auto victim = model.begin();
      std::advance(victim, random() % model.size());
      ASSERT_EQ(1, delete_key(index, victim->first, victim->second));
      model.erase(victim);
    }
  }
  ASSERT_GE(index.header.height, c.min_height);
  EXPECT_INDEX_SOUND(index, "roam.idx");
  std::vector<uint8_t> before = file_bytes("roam.idx");
  std::vector<WalkedEntry> order(model.begin(), model.end());
  ASSERT_EQ(order, walk_all(index));

  Roamer roam{index, order};
  for (int start = 0; start < 600; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    switch (random() % 5) {
      case 0:
        index_go_first(index);
        roam.at = -1;
        break;
      case 1:
        index_go_last(index);
        roam.at = roam.size();
        break;
      case 2: {
        // A key of the pool or a prefix of one, so that keys between the
        // stored ones are sought too; then the entry the walk goes on with.
        std::string key = pool[random() % pool.size()];
        key.resize(random() % (key.size() + 1));
        ASSERT_EQ(1, index_seek(make_entry(key), index));
        roam.at = std::distance(model.begin(), model.lower_bound(key)) - 1;
        ASSERT_NO_FATAL_FAILURE(roam.next());
        break;
      }
      default: {
        size_t target = random() % order.size();
        IndexEntry entry = make_entry(order[target].first, order[target].second);
        ASSERT_EQ(1, index_find_exact(entry, index));
        // Equal in key and position to an earlier entry: that one is found.
        roam.at = std::find(order.begin(), order.end(), order[target]) - order.begin();
        ASSERT_EQ(order[static_cast<size_t>(roam.at)], WalkedEntry(entry.key, entry.rec_pos));
        break;
      }
    }
    // A run in one direction, then turning back now and then, long enough
    // to cross nodes and run off an end.
    int steps = static_cast<int>(random() % 120);
    bool forward = random() % 2 == 0;
    for (int step = 0; step < steps; ++step) {
      if (random() % 8 == 0) forward = !forward;
      if (forward)
        ASSERT_NO_FATAL_FAILURE(roam.next());
      else
        ASSERT_NO_FATAL_FAILURE(roam.prev());
    }
  }
  index_flush(index);
  EXPECT_EQ(before, file_bytes("roam.idx")) << "roaming wrote to the file";
  index_close(index);
}

INSTANTIATE_TEST_SUITE_P(Indexes, IndexRoamTest, testing::ValuesIn(ROAM_CASES),
                         [](const testing::TestParamInfo<RoamCase>& info) {
                           return std::string(info.param.name);
                         });

// The edges: an empty index gives nothing either way, and a seek or a find
// of a key that is not there, or one without its NUL, is told as such.
TEST_F(IndexFileTest, RoamingAnEmptyIndexAndKeysThatAreNotThere) {
  KeyIndex index;
  index_create(path("edge.idx").c_str(), index, 1);
  IndexEntry entry;
  index_go_last(index);
  EXPECT_EQ(END_OF_INDEX, index_prev(entry, index));
  EXPECT_EQ(END_OF_INDEX, index_next(entry, index));
  ASSERT_EQ(1, index_seek(make_entry("A"), index));
  EXPECT_EQ(END_OF_INDEX, index_next(entry, index));

  ASSERT_EQ(1, insert_key(index, "B", 25));
  ASSERT_EQ(1, insert_key(index, "B", 50));  // goes in front of the first B
  IndexEntry wanted = make_entry("B", 75);
  EXPECT_EQ(0, index_find_exact(wanted, index)) << "no B at 75";
  wanted = make_entry("B", 25);
  ASSERT_EQ(1, index_find_exact(wanted, index));
  ASSERT_EQ(1, index_prev(entry, index));
  EXPECT_EQ(WalkedEntry("B", 50), WalkedEntry(entry.key, entry.rec_pos));
  EXPECT_EQ(END_OF_INDEX, index_prev(entry, index));
  ASSERT_EQ(1, index_next(entry, index)) << "after the start, the first entry";
  EXPECT_EQ(WalkedEntry("B", 50), WalkedEntry(entry.key, entry.rec_pos));

  ASSERT_EQ(1, index_seek(make_entry("C"), index));
  EXPECT_EQ(END_OF_INDEX, index_next(entry, index)) << "past the last key";
  ASSERT_EQ(1, index_prev(entry, index));
  EXPECT_EQ(WalkedEntry("B", 25), WalkedEntry(entry.key, entry.rec_pos));

  IndexEntry unterminated;
  memset(unterminated.key, 'A', sizeof unterminated.key);
  EXPECT_EQ(0, index_seek(unterminated, index));
  EXPECT_EQ(0, index_find_exact(unterminated, index));
  index_close(index);
}

}  // namespace
