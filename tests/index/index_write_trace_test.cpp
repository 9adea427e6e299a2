// Every byte the index writes, in order, over a long mixed run: two indexes
// open at once sharing the buffer pool (one with duplicate keys, one
// without), keys from 1 to 99 characters so that a tree grows to four levels
// and nodes split, merge and lend entries, finds and walks between the
// changes, flushes, a close and a reopen. Each write's file, position, size
// and bytes and then the final bytes of both files go into one digest.
//
// The digests below were recorded from this program's index before its
// searches and node checks were made faster. Those changes must leave the
// files alone: a different digest means a write went elsewhere, at another
// time or with other bytes. The run's own results (what the finds and walks
// saw) are digested apart, so that a failure says which of the two moved.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "index/index_internal.h"
#include "index_test_support.h"
#include "platform/file_io.h"

namespace {

constexpr long RECORDED_WRITES = 28345;
constexpr uint64_t RECORDED_WRITE_DIGEST = 144826636299912334u;
constexpr uint64_t RECORDED_RESULT_DIGEST = 10557419752331538007u;

// FNV-1a over 64 bits.
class Digest {
 public:
  void add(const void* data, size_t n) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) value_ = (value_ ^ bytes[i]) * 0x100000001b3u;
  }
  template <typename T>
  void add_value(T v) {
    add(&v, sizeof v);
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325u;
};

// Passes every call on and digests each write under the number of the file
// it went to (its order of creation), so that handle numbers do not matter.
class WriteDigester : public ForwardingFileIo {
 public:
  explicit WriteDigester(FileIo& inner) : ForwardingFileIo(inner) {}

  int open_file(const char* name) override { return remember(inner().open_file(name), name); }
  int create_file(const char* name) override { return remember(inner().create_file(name), name); }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    ++writes;
    digest.add_value(file_numbers_[names_[handle]]);
    digest.add_value(position);
    digest.add_value(static_cast<uint64_t>(n));
    digest.add(buffer, n);
    return inner().write_at(handle, position, buffer, n);
  }

  Digest digest;
  long writes = 0;

 private:
  int remember(int handle, const char* name) {
    names_[handle] = name;
    file_numbers_.emplace(name, static_cast<int>(file_numbers_.size()));
    return handle;
  }
  std::map<int, std::string> names_;
  std::map<std::string, int> file_numbers_;
};

// A small generator of its own, so that the run is the same everywhere.
class Draw {
 public:
  uint32_t next() {
    state_ = state_ * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t below(uint32_t n) { return next() % n; }

 private:
  uint64_t state_ = 20270102;
};

struct Stored {
  std::string key;
  int32_t rec_pos;
};

// Mostly short keys over a small alphabet, so that neighbours share
// prefixes; one in four is long, up to the longest a key may be.
std::string draw_key(Draw& draw) {
  static const char ALPHABET[] = "0123ABCXYZ\x7f\x80\xfe";
  size_t length = draw.below(4) == 0 ? 40 + draw.below(60) : 1 + draw.below(14);
  std::string key;
  for (size_t i = 0; i < length; ++i) key += ALPHABET[draw.below(sizeof ALPHABET - 1)];
  return key;
}

class IndexWriteTraceTest : public IndexFileTest {};

TEST_F(IndexWriteTraceTest, AMixedRunWritesExactlyTheRecordedBytes) {
  WriteDigester digester(file_io());
  file_io_install(&digester);
  Digest results;
  Draw draw;
  KeyIndex with_duplicates;
  KeyIndex unique;
  ASSERT_EQ(1, index_create(path("dup.idx").c_str(), with_duplicates, 1));
  ASSERT_EQ(1, index_create(path("unique.idx").c_str(), unique, 0));
  std::vector<Stored> stored_dup;
  std::vector<Stored> stored_unique;

  auto note = [&results](int16_t result, const IndexEntry& entry) {
    results.add_value(result);
    if (result == 1) {
      results.add(entry.key, strlen(entry.key));
      results.add_value(entry.rec_pos);
    }
  };
  auto insert_into = [&](KeyIndex& index, std::vector<Stored>& stored, int32_t rec_pos) {
    // One in six repeats a key already in the index.
    std::string key = !stored.empty() && draw.below(6) == 0
                          ? stored[draw.below(static_cast<uint32_t>(stored.size()))].key
                          : draw_key(draw);
    IndexEntry entry = make_entry(key, rec_pos);
    int16_t result = index_insert(entry, index);
    results.add_value(result);
    if (result == 1) stored.push_back({key, rec_pos});
  };
  auto delete_from = [&](KeyIndex& index, std::vector<Stored>& stored) {
    if (stored.empty()) return;
    size_t at = draw.below(static_cast<uint32_t>(stored.size()));
    IndexEntry entry = make_entry(stored[at].key, stored[at].rec_pos);
    ASSERT_EQ(1, index_delete(entry, index)) << stored[at].key;
    stored[at] = stored.back();
    stored.pop_back();
  };
  auto find_and_step = [&](KeyIndex& index, const std::vector<Stored>& stored) {
    IndexEntry entry = make_entry(!stored.empty() && draw.below(2) == 0
                                      ? stored[draw.below(static_cast<uint32_t>(stored.size()))].key
                                      : draw_key(draw));
    note(index_find(entry, index), entry);
    for (int steps = static_cast<int>(draw.below(4)); steps-- > 0;)
      note(index_next(entry, index), entry);
  };

  int32_t rec_pos = 0;
  int highest = 0;
  for (int round = 0; round < 30000; ++round) {
    // Growing for the first two thirds, then shrinking.
    bool growing = round < 20000;
    uint32_t pick = draw.below(10);
    if (pick < (growing ? 6u : 2u))
      insert_into(with_duplicates, stored_dup, rec_pos += 25);
    else if (pick < 7)
      delete_from(with_duplicates, stored_dup);
    else if (pick < 8)
      growing ? insert_into(unique, stored_unique, rec_pos += 25)
              : delete_from(unique, stored_unique);
    else
      find_and_step(pick == 8 ? with_duplicates : unique, pick == 8 ? stored_dup : stored_unique);
    if (round % 2500 == 2499) index_flush(with_duplicates);
    highest = std::max<int>(highest, with_duplicates.header.height);
    if (round == 12000) {
      ASSERT_EQ(1, index_close(unique));
      ASSERT_EQ(1, index_open(path("unique.idx").c_str(), unique, 0));
    }
  }
  // A whole walk of each.
  for (KeyIndex* index : {&with_duplicates, &unique}) {
    index_go_first(*index);
    IndexEntry entry;
    int16_t result;
    while ((result = index_next(entry, *index)) == 1) note(result, entry);
  }
  ASSERT_EQ(1, index_close(with_duplicates));
  ASSERT_EQ(1, index_close(unique));
  file_io_install(nullptr);

  for (const char* name : {"dup.idx", "unique.idx"}) {
    std::vector<uint8_t> bytes = file_bytes(name);
    digester.digest.add(bytes.data(), bytes.size());
    EXPECT_EQ("", check_problems(name)) << name;
  }
  // The run reached what it is meant to cover.
  EXPECT_GE(highest, 4);
  EXPECT_GT(stored_dup.size(), 500u);
  EXPECT_EQ(RECORDED_WRITES, digester.writes);
  EXPECT_EQ(RECORDED_WRITE_DIGEST, digester.digest.value());
  EXPECT_EQ(RECORDED_RESULT_DIGEST, results.value());
}

}  // namespace
