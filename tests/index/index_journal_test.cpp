// The index over the journaled file layer: inserts with flushes between them,
// a process that dies in the middle of inserts whose nodes leave the buffer
// pool, or at any call of a batch of inserts and its flush, and the power
// failing with it. Each new run must find a sound tree holding exactly the
// keys of the last flush that returned (or of the flush that was under way,
// when it had got past its commit point). One case runs on a real directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "index/index.h"
#include "index/index_internal.h"
#include "index_test_support.h"
#include "platform/journaled_file_io.h"
#include "support/file_io_twins.h"

namespace {

constexpr uint32_t SEED = 20240611;

// Unique keys of 20 to 60 characters in a shuffled order, so that inserts
// land all over the tree; a few hundred make three levels.
std::vector<WalkedEntry> shuffled_entries(int count) {
  std::mt19937 rng(SEED);
  std::vector<WalkedEntry> entries;
  for (int i = 0; i < count; ++i)
    entries.emplace_back(numbered_key(i, 20 + static_cast<int>(rng() % 41)), i * 25);
  std::shuffle(entries.begin(), entries.end(), rng);
  return entries;
}

std::vector<WalkedEntry> sorted(std::vector<WalkedEntry> entries) {
  std::sort(entries.begin(), entries.end());
  return entries;
}

class IndexJournalTest : public IndexFileTest {
 protected:
  void SetUp() override {
    IndexFileTest::SetUp();
    name_ = path("notes.idx");
    all_ = shuffled_entries(600);
  }

  // A new run of the program over `files`: the index module as at start and a
  // fresh layer, with nothing of the run before but what is in the files.
  void start_run(FileIo& files) {
    index_reset_module();
    layer_ = std::make_unique<JournaledFileIo>(files, std::vector<std::string>{"notes.idx"});
    file_io_install(layer_.get());
  }

  void insert_range(KeyIndex& index, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
      ASSERT_EQ(1, insert_key(index, all_[i].first, all_[i].second)) << i;
  }

  // Opens the index in a new run, which finishes a journal left beside it,
  // and checks that it holds exactly the first `count` entries and is sound.
  void expect_holds_first(FileIo& files, size_t count) {
    start_run(files);
    KeyIndex index;
    index_open(name_.c_str(), index, 0);
    std::vector<WalkedEntry> expected(all_.begin(), all_.begin() + static_cast<long>(count));
    EXPECT_EQ(sorted(expected), walk_all(index));
    index_close(index);
    EXPECT_FALSE(files.file_exists(journal_name_of(name_).c_str()));
    EXPECT_EQ("", check_problems("notes.idx"));
  }

  std::string name_;
  std::vector<WalkedEntry> all_;
  std::unique_ptr<JournaledFileIo> layer_;
};

// Batches of inserts, each ended by a flush; the last batch is cut off by
// the process dying once its changed nodes have spilled out of the pool into
// the layer. The file below must not have changed since the last flush.
TEST_F(IndexJournalTest, ADeathBetweenFlushesLeavesTheTreeOfTheLastFlush) {
  PowerCutFileIo files;
  FaultyFileIo below(files);
  start_run(below);
  KeyIndex index;
  index_create(name_.c_str(), index, 0);
  const size_t batch = 100;
  size_t committed = 0;
  for (; committed + batch < all_.size(); committed += batch) {
    insert_range(index, committed, committed + batch);
    index_flush(index);
  }
  ASSERT_EQ(3, +index.header.height);
  std::vector<uint8_t> at_last_flush = files.file_bytes(name_);

  below.reset_counts();
  insert_range(index, committed, all_.size());
  EXPECT_EQ(0, below.count(IoCall::WRITE)) << "nothing reaches the file before a flush";
  EXPECT_EQ(at_last_flush, files.file_bytes(name_));
  // The pool had to give up changed nodes: the layer holds more than it can.
  EXPECT_GT(layer_->file_length(index.handle), static_cast<int64_t>(at_last_flush.size()));

  files.power_cut(CutKeeps::EVERYTHING);
  expect_holds_first(files, committed);
}

// A batch of inserts and its flush, with the process dying at every call in
// turn that the batch makes of the files, and the power failing with it.
TEST_F(IndexJournalTest, ADeathAtEveryCallOfABatchAndItsFlushLeavesOneOfTheTwoTrees) {
  // The state before the batch: 450 entries flushed, in a three-level tree.
  const size_t before = 450, after = 490;
  std::vector<uint8_t> committed_bytes;
  {
    PowerCutFileIo files;
    start_run(files);
    KeyIndex index;
    index_create(name_.c_str(), index, 0);
    insert_range(index, 0, before);
    index_close(index);
    ASSERT_EQ(3, +index.header.height);
    committed_bytes = files.file_bytes(name_);
  }

  for (CutKeeps keeps : {CutKeeps::EVERYTHING, CutKeeps::NOTHING, CutKeeps::EVERY_OTHER}) {
    int saw_before = 0, saw_after = 0;
    bool finished = false;
    for (long n = 1; !finished; ++n) {
      SCOPED_TRACE("crash at call " + std::to_string(n) + " of the batch, cut keeps " +
                   std::to_string(static_cast<int>(keeps)));
      ASSERT_LT(n, 5000);
      PowerCutFileIo files;
      files.put_file(name_, committed_bytes);
      FaultyFileIo below(files);
      start_run(below);
      KeyIndex index;
      index_open(name_.c_str(), index, 0);
      below.inject_crash(n);
      FatalReport report = run_fatal(index, [&] {
        insert_range(index, before, after);
        index_flush(index);
      });
      finished = !report.ended;
      files.power_cut(keeps);

      // The new run's open finishes a journal left beside the index.
      start_run(files);
      KeyIndex reopened;
      index_open(name_.c_str(), reopened, 0);
      std::vector<WalkedEntry> found = walk_all(reopened);
      index_close(reopened);
      EXPECT_EQ("", check_problems("notes.idx"));
      if (found.size() == before) {
        ++saw_before;
        EXPECT_EQ(sorted({all_.begin(), all_.begin() + before}), found);
        EXPECT_FALSE(finished) << "a flush that returned was lost";
      } else {
        ++saw_after;
        EXPECT_EQ(sorted({all_.begin(), all_.begin() + after}), found);
      }
      EXPECT_FALSE(files.file_exists(journal_name_of(name_).c_str()));
    }
    EXPECT_GT(saw_before, 0);
    EXPECT_GT(saw_after, 0);
  }
}

// On a real directory: the flush dies in its first write into the index file,
// with the journal beside it whole; the next run replays it.
TEST_F(IndexJournalTest, OnARealDirectoryTheNextRunReplaysTheJournalOfAFlushCutShort) {
  FaultyFileIo below(posix_file_io());
  start_run(below);
  KeyIndex index;
  index_create(name_.c_str(), index, 0);
  insert_range(index, 0, 200);
  index_flush(index);
  std::vector<uint8_t> at_first_flush = file_bytes("notes.idx");

  insert_range(index, 200, 400);
  EXPECT_EQ(at_first_flush, file_bytes("notes.idx"));
  // The journal is written whole; the process dies in the first write
  // into notes.idx.
  below.reset_counts();
  below.inject_crash_at(IoCall::WRITE, 2, FaultMode::SHORTEN);
  FatalReport report = run_fatal(index, [&] { index_flush(index); });
  EXPECT_TRUE(report.ended);
  EXPECT_EQ(IoCall::WRITE, below.first_fault().kind);
  below.clear_fault();
  below.close_all_open();

  std::string journal = journal_name_of(name_);
  ASSERT_TRUE(std::filesystem::exists(dir_ + "/notes.idx-journal"));
  EXPECT_EQ(JournalState::COMPLETE, journal_state(posix_file_io(), name_.c_str()));
  expect_holds_first(posix_file_io(), 400);
  EXPECT_FALSE(std::filesystem::exists(journal));
}

}  // namespace
