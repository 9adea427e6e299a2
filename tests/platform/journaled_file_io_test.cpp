// Tests of the journaled file layer on the in-memory file systems: what a
// handle sees before and after a commit, names that pass through, a crash or
// power cut at every call of a commit and of a recovery, and every cut and
// every damaged byte of a journal. One case runs on the real file system in a temporary
// directory.
#include "platform/journaled_file_io.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/file_io_twins.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const FILE_NAME = "notes.idx";
const std::string JOURNAL = "notes.idx-journal";

Bytes pattern(size_t size, uint32_t seed) {
  Bytes bytes(size);
  uint32_t x = seed * 2654435761u + 1;
  for (uint8_t& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

struct Write {
  int64_t position;
  size_t size;
};

// Applies a write to a model of the file: a gap before it reads as zeros.
void model_write(Bytes& model, const Write& w, const Bytes& data) {
  if (model.size() < w.position + w.size) model.resize(w.position + w.size, 0);
  std::copy(data.begin(), data.end(), model.begin() + w.position);
}

// Writes given the handle, each with its own bytes, into the model as well.
void write_all(FileIo& io, int handle, const std::vector<Write>& writes, Bytes& model,
               uint32_t seed) {
  for (const Write& w : writes) {
    Bytes data = pattern(w.size, seed++);
    ASSERT_EQ(static_cast<long>(w.size), io.write_at(handle, w.position, data.data(), w.size));
    model_write(model, w, data);
  }
}

Bytes read_whole(FileIo& io, int handle) {
  int64_t length = io.file_length(handle);
  EXPECT_GE(length, 0);
  Bytes bytes(static_cast<size_t>(std::max<int64_t>(length, 0)));
  if (!bytes.empty()) {
    EXPECT_EQ(static_cast<long>(bytes.size()), io.read_at(handle, 0, bytes.data(), bytes.size()));
  }
  return bytes;
}

// Writes of every shape a block overlay must get right, over a 3000-byte
// file held in 512-byte blocks: inside one block, across a boundary, one
// whole aligned block, across several, at the old end, past it with a gap.
const std::vector<Write> SHAPES = {
    {0, 10}, {500, 30}, {1024, 512}, {1700, 1100}, {3000, 5}, {3600, 700}, {2990, 20}, {4290, 10},
};

TEST(JournaledFileIoTest, HandleSeesItsChangesAndTheFileGetsThemOnlyAtSync) {
  MemoryFileIo memory;
  Bytes old_bytes = pattern(3000, 1);
  memory.put_file(FILE_NAME, old_bytes);
  JournaledFileIo io(memory, {FILE_NAME});
  int handle = io.open_file(FILE_NAME);
  ASSERT_GT(handle, 0);

  Bytes model = old_bytes;
  uint32_t seed = 100;
  for (const Write& w : SHAPES) {
    write_all(io, handle, {w}, model, seed++);
    ASSERT_EQ(model, read_whole(io, handle)) << "after the write at " << w.position;
    EXPECT_EQ(old_bytes, memory.file_bytes(FILE_NAME));
  }
  // Reads of every offset and size, including over the end, see the model.
  for (int64_t at = 0; at < static_cast<int64_t>(model.size()) + 20; at += 97) {
    for (size_t n : {size_t{1}, size_t{511}, size_t{513}, size_t{2000}}) {
      Bytes got(n, 0xEE);
      long expected = std::max<long>(0, std::min<long>(n, static_cast<long>(model.size()) - at));
      ASSERT_EQ(expected, io.read_at(handle, at, got.data(), n)) << at << " " << n;
      for (long i = 0; i < expected; ++i) ASSERT_EQ(model[at + i], got[i]) << at + i;
    }
  }
  EXPECT_EQ(0, io.write_at(handle, 9000, "", 0));
  EXPECT_EQ(static_cast<int64_t>(model.size()), io.file_length(handle));

  ASSERT_TRUE(io.sync_file(handle));
  EXPECT_EQ(model, memory.file_bytes(FILE_NAME));
  EXPECT_FALSE(memory.has_file(JOURNAL));
  EXPECT_EQ(model, read_whole(io, handle));

  // Changes after a commit stack on it.
  write_all(io, handle, {{100, 1000}}, model, 7);
  EXPECT_EQ(model, read_whole(io, handle));
  ASSERT_TRUE(io.sync_file(handle));
  EXPECT_EQ(model, memory.file_bytes(FILE_NAME));
  EXPECT_TRUE(io.close_file(handle));
  EXPECT_EQ(0u, memory.open_handles());
}

TEST(JournaledFileIoTest, CloseWithoutSyncDropsTheChanges) {
  MemoryFileIo memory;
  Bytes committed = pattern(2000, 2);
  memory.put_file(FILE_NAME, committed);
  JournaledFileIo io(memory, {FILE_NAME});
  int handle = io.open_file(FILE_NAME);
  Bytes model = committed;
  write_all(io, handle, {{10, 600}, {1990, 500}}, model, 3);
  ASSERT_TRUE(io.close_file(handle));
  EXPECT_EQ(committed, memory.file_bytes(FILE_NAME));

  handle = io.open_file(FILE_NAME);
  EXPECT_EQ(committed, read_whole(io, handle));
}

TEST(JournaledFileIoTest, CreateTruncatesAndClearsAStaleJournal) {
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, pattern(4000, 4));
  memory.put_file(JOURNAL, pattern(100, 5));
  JournaledFileIo io(memory, {FILE_NAME});
  int handle = io.create_file(FILE_NAME);
  ASSERT_GT(handle, 0);
  EXPECT_FALSE(memory.has_file(JOURNAL));
  EXPECT_EQ(Bytes{}, memory.file_bytes(FILE_NAME));
  EXPECT_EQ(0, io.file_length(handle));

  Bytes model;
  write_all(io, handle, {{0, 1030}, {1030, 1024}}, model, 6);
  EXPECT_EQ(Bytes{}, memory.file_bytes(FILE_NAME));
  ASSERT_TRUE(io.sync_file(handle));
  EXPECT_EQ(model, memory.file_bytes(FILE_NAME));
}

TEST(JournaledFileIoTest, OnlyTheListedNamesAreJournaled) {
  struct Case {
    const char* name;
    bool journaled;
  };
  const Case cases[] = {
      {"notes.idx", true},        {"/var/data/notes.idx", true}, {"sub/notes.idx", true},
      {"notes.dat", false},       {"xnotes.idx", false},         {"notes.idx.bak", false},
      {"sub/notes.idx/x", false}, {"notes.idx-journal", false},  {"", false},
  };
  MemoryFileIo memory;
  JournaledFileIo io(memory, {FILE_NAME});
  for (const Case& c : cases) EXPECT_EQ(c.journaled, io.journaled(c.name)) << c.name;
}

TEST(JournaledFileIoTest, OtherFilesPassStraightThrough) {
  // The same calls on notes.dat, directly and through the layer: the file
  // below receives each call as it is made, and nothing else.
  auto run = [](FileIo& io) {
    int handle = io.create_file("notes.dat");
    EXPECT_GT(handle, 0);
    EXPECT_EQ(25, io.write_at(handle, 0, pattern(25, 1).data(), 25));
    EXPECT_EQ(25, io.write_at(handle, 25, pattern(25, 2).data(), 25));
    Bytes back(50);
    EXPECT_EQ(50, io.read_at(handle, 0, back.data(), 50));
    EXPECT_EQ(50, io.file_length(handle));
    EXPECT_TRUE(io.sync_file(handle));
    EXPECT_TRUE(io.close_file(handle));
    EXPECT_GT(io.open_file("notes.dat"), 0);
  };
  MemoryFileIo direct_memory;
  FaultyFileIo direct(direct_memory);
  run(direct);

  MemoryFileIo layered_memory;
  FaultyFileIo below(layered_memory);
  JournaledFileIo io(below, {FILE_NAME});
  int handle = io.create_file("notes.dat");
  ASSERT_EQ(25, io.write_at(handle, 0, pattern(25, 1).data(), 25));
  EXPECT_EQ(pattern(25, 1), layered_memory.file_bytes("notes.dat"));  // before any sync
  io.close_file(handle);
  below.reset_counts();
  layered_memory.remove_file("notes.dat");
  run(io);

  ASSERT_EQ(direct.log().size(), below.log().size());
  for (size_t i = 0; i < direct.log().size(); ++i) {
    EXPECT_EQ(direct.log()[i].kind, below.log()[i].kind) << i;
    EXPECT_EQ(direct.log()[i].position, below.log()[i].position) << i;
    EXPECT_EQ(direct.log()[i].size, below.log()[i].size) << i;
  }
  EXPECT_EQ(direct_memory.file_bytes("notes.dat"), layered_memory.file_bytes("notes.dat"));
  EXPECT_FALSE(layered_memory.has_file("notes.dat-journal"));
}

TEST(JournaledFileIoTest, ASyncWithNothingChangedTouchesNoFile) {
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, pattern(3000, 1));
  FaultyFileIo below(memory);
  JournaledFileIo io(below, {FILE_NAME});
  int handle = io.open_file(FILE_NAME);
  Bytes ignored(10);
  io.read_at(handle, 0, ignored.data(), 10);
  below.reset_counts();
  EXPECT_TRUE(io.sync_file(handle));
  EXPECT_EQ(0, below.total_count());

  Bytes model = memory.file_bytes(FILE_NAME);
  write_all(io, handle, {{5, 5}}, model, 1);
  ASSERT_TRUE(io.sync_file(handle));
  below.reset_counts();
  EXPECT_TRUE(io.sync_file(handle));
  EXPECT_EQ(0, below.total_count());
}

// ---- Failed commits -----------------------------------------------------

TEST(JournaledFileIoTest, ACommitFailingBeforeTheJournalIsWholeCanBeRetried) {
  MemoryFileIo memory;
  Bytes old_bytes = pattern(3000, 1);
  memory.put_file(FILE_NAME, old_bytes);
  FaultyFileIo below(memory);
  JournaledFileIo io(below, {FILE_NAME});
  int handle = io.open_file(FILE_NAME);
  Bytes model = old_bytes;
  write_all(io, handle, {{0, 700}, {2500, 1000}}, model, 9);

  // Each failure before the journal is durable: its write, its sync, its
  // close and the directory sync.
  const IoCall before_commit_point[] = {IoCall::CREATE, IoCall::WRITE, IoCall::SYNC, IoCall::CLOSE,
                                        IoCall::SYNC_DIR};
  for (IoCall kind : before_commit_point) {
    below.inject(kind, 1, FaultMode::FAIL);
    EXPECT_FALSE(io.sync_file(handle)) << io_call_name(kind);
    below.clear_fault();
    EXPECT_EQ(old_bytes, memory.file_bytes(FILE_NAME)) << io_call_name(kind);
    EXPECT_FALSE(memory.has_file(JOURNAL)) << io_call_name(kind);
    EXPECT_EQ(model, read_whole(io, handle)) << io_call_name(kind);
  }
  below.inject(IoCall::WRITE, 1, FaultMode::SHORTEN);
  EXPECT_FALSE(io.sync_file(handle));
  below.clear_fault();
  EXPECT_EQ(old_bytes, memory.file_bytes(FILE_NAME));

  EXPECT_TRUE(io.sync_file(handle));
  EXPECT_EQ(model, memory.file_bytes(FILE_NAME));
  EXPECT_FALSE(memory.has_file(JOURNAL));
}

TEST(JournaledFileIoTest, ACommitFailingAfterTheJournalIsWholeEndsTheHandlesCommits) {
  // A failed write or sync of the file itself, or a failed removal of the
  // journal: the journal beside the file is whole, so the next open
  // completes the commit.
  struct Case {
    IoCall kind;
    long nth;
  };
  const Case cases[] = {{IoCall::WRITE, 2}, {IoCall::SYNC, 2}, {IoCall::REMOVE, 1}};
  for (const auto& [kind, nth] : cases) {
    MemoryFileIo memory;
    Bytes old_bytes = pattern(3000, 1);
    memory.put_file(FILE_NAME, old_bytes);
    FaultyFileIo below(memory);
    JournaledFileIo io(below, {FILE_NAME});
    int handle = io.open_file(FILE_NAME);
    Bytes model = old_bytes;
    write_all(io, handle, {{0, 700}, {2500, 1000}}, model, 9);
    below.inject(kind, nth, FaultMode::FAIL);
    EXPECT_FALSE(io.sync_file(handle)) << io_call_name(kind);
    below.clear_fault();

    // Retrying would cut the only whole record of a half-written file.
    EXPECT_EQ(-1, io.write_at(handle, 0, "x", 1)) << io_call_name(kind);
    EXPECT_FALSE(io.sync_file(handle)) << io_call_name(kind);
    EXPECT_EQ(model, read_whole(io, handle)) << io_call_name(kind);
    io.close_file(handle);

    JournaledFileIo restarted(memory, {FILE_NAME});
    handle = restarted.open_file(FILE_NAME);
    ASSERT_GT(handle, 0) << io_call_name(kind);
    EXPECT_EQ(model, memory.file_bytes(FILE_NAME)) << io_call_name(kind);
    EXPECT_FALSE(memory.has_file(JOURNAL)) << io_call_name(kind);
  }
}

// ---- A crash at every instant ------------------------------------------

// A committed file and the changes of the next commit, in several regions:
// one case grows the file, the other changes only blocks inside it, so that
// its journal's last region ends before the file does.
struct CommitCase {
  const char* name;
  std::vector<Write> writes;
  int regions;  // runs of neighbouring 512-byte blocks the writes touch
  Bytes old_bytes = pattern(5000, 11);
  Bytes new_bytes;
  CommitCase(const char* case_name, std::vector<Write> case_writes, int case_regions)
      : name(case_name), writes(std::move(case_writes)), regions(case_regions) {
    new_bytes = old_bytes;
    for (size_t i = 0; i < writes.size(); ++i)
      model_write(new_bytes, writes[i], pattern(writes[i].size, 50 + static_cast<uint32_t>(i)));
  }
};

const CommitCase GROWING("Growing", {{0, 40}, {1030, 1024}, {3100, 300}, {4990, 1500}}, 4);
const CommitCase INSIDE("Inside", {{0, 40}, {1030, 1024}, {3100, 300}, {4000, 100}}, 3);

void PrintTo(const CommitCase& c, std::ostream* out) { *out << c.name; }

class JournaledCommitTest : public testing::TestWithParam<CommitCase> {};

std::string commit_case_name(const testing::TestParamInfo<CommitCase>& info) {
  return info.param.name;
}

// Opens the file through a layer over `below` and makes the case's changes.
int open_and_change(JournaledFileIo& io, const CommitCase& c) {
  int handle = io.open_file(FILE_NAME);
  EXPECT_GT(handle, 0);
  Bytes model = c.old_bytes;
  write_all(io, handle, c.writes, model, 50);
  EXPECT_EQ(c.new_bytes, model);
  return handle;
}

// The calls the commit makes of the seam below.
long commit_call_count(const CommitCase& c) {
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, c.old_bytes);
  FaultyFileIo below(memory);
  JournaledFileIo io(below, {FILE_NAME});
  int handle = open_and_change(io, c);
  below.reset_counts();
  EXPECT_TRUE(io.sync_file(handle));
  EXPECT_EQ(c.new_bytes, memory.file_bytes(FILE_NAME));
  return below.total_count();
}

// What a new run finds: the file through a fresh layer, which must leave no
// journal behind.
template <class Files>
Bytes reopen(Files& files) {
  JournaledFileIo io(files, {FILE_NAME});
  int handle = io.open_file(FILE_NAME);
  EXPECT_GT(handle, 0);
  EXPECT_FALSE(files.has_file(JOURNAL));
  Bytes bytes = read_whole(io, handle);
  EXPECT_EQ(bytes, files.file_bytes(FILE_NAME));
  io.close_file(handle);
  return bytes;
}

const CutKeeps EVERY_CUT[] = {CutKeeps::EVERYTHING, CutKeeps::NOTHING, CutKeeps::EVERY_OTHER};

std::string describe(CutKeeps keeps, FaultMode mode) {
  static const char* const kept[] = {"nothing", "everything", "every other change"};
  return std::string("unsynced changes kept: ") + kept[static_cast<int>(keeps)] +
         (mode == FaultMode::SHORTEN ? ", the call torn" : "");
}

// The process dies, or the power fails, at each call of the commit in turn;
// past the last call, the power fails after the commit returned.
TEST_P(JournaledCommitTest, ACrashAtEveryCallOfACommitLeavesTheOldOrTheNewFile) {
  const CommitCase& c = GetParam();
  long calls = commit_call_count(c);
  // The reads of the bytes the journal replaces (the first block, and each
  // region's); the journal's create, write, sync, close and directory sync;
  // the regions into the file and its sync; the journal's removal and the
  // sync of its directory.
  EXPECT_EQ(1 + c.regions + 5 + c.regions + 1 + 2, calls);

  for (CutKeeps keeps : EVERY_CUT) {
    for (FaultMode mode : {FaultMode::FAIL, FaultMode::SHORTEN}) {
      int saw_old = 0, saw_new = 0;
      for (long n = 1; n <= calls + 1; ++n) {
        SCOPED_TRACE("crash at call " + std::to_string(n) + ", " + describe(keeps, mode));
        PowerCutFileIo files;
        files.put_file(FILE_NAME, c.old_bytes);
        {
          FaultyFileIo below(files);
          JournaledFileIo io(below, {FILE_NAME});
          int handle = open_and_change(io, c);
          below.inject_crash(n, mode);
          EXPECT_EQ(n > calls, io.sync_file(handle));
        }
        files.power_cut(keeps);
        JournalState state = journal_state(files, FILE_NAME);
        EXPECT_NE(JournalState::UNREADABLE, state);
        Bytes found = reopen(files);
        if (found == c.old_bytes) {
          ++saw_old;
          EXPECT_NE(JournalState::COMPLETE, state);
          EXPECT_LE(n, calls);
        } else {
          ++saw_new;
          EXPECT_EQ(c.new_bytes, found);
          // Either the file was already whole, perhaps beside the journal of
          // the save it holds, or a whole journal made it so.
          EXPECT_TRUE(state == JournalState::COMPLETE || state == JournalState::APPLIED ||
                      state == JournalState::NONE);
        }
      }
      EXPECT_GT(saw_old, 0);
      EXPECT_GT(saw_new, 0);
    }
  }
}

// The files a crash after the commit point leaves: the old file, perhaps
// partly overwritten, beside a whole journal.
void leave_whole_journal(PowerCutFileIo& files, const CommitCase& c, long file_writes_done,
                         CutKeeps keeps) {
  files.put_file(FILE_NAME, c.old_bytes);
  FaultyFileIo below(files);
  JournaledFileIo io(below, {FILE_NAME});
  int handle = open_and_change(io, c);
  below.inject(IoCall::WRITE, 2 + file_writes_done, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
  EXPECT_FALSE(io.sync_file(handle));
  files.power_cut(keeps);
  EXPECT_EQ(JournalState::COMPLETE, journal_state(files, FILE_NAME));
}

TEST_P(JournaledCommitTest, ACrashAtEveryCallOfARecoveryIsRecoveredFromInTurn) {
  const CommitCase& c = GetParam();
  for (long done = 0; done <= 2; ++done) {
    PowerCutFileIo counting_files;
    leave_whole_journal(counting_files, c, done, CutKeeps::EVERYTHING);
    FaultyFileIo counter(counting_files);
    {
      JournaledFileIo io(counter, {FILE_NAME});
      ASSERT_GT(io.open_file(FILE_NAME), 0);
    }
    long calls = counter.total_count();
    ASSERT_GT(calls, 8);

    for (CutKeeps keeps : EVERY_CUT) {
      for (FaultMode mode : {FaultMode::FAIL, FaultMode::SHORTEN}) {
        for (long n = 1; n <= calls; ++n) {
          SCOPED_TRACE("after " + std::to_string(done) + " file writes, recovery crashes at call " +
                       std::to_string(n) + ", " + describe(keeps, mode));
          PowerCutFileIo files;
          leave_whole_journal(files, c, done, keeps);
          {
            FaultyFileIo below(files);
            JournaledFileIo io(below, {FILE_NAME});
            below.inject_crash(n, mode);
            EXPECT_EQ(-1, io.open_file(FILE_NAME));
          }
          files.power_cut(keeps);
          // The journal may be gone only once the file holds all of it.
          if (!files.has_file(JOURNAL)) {
            EXPECT_EQ(c.new_bytes, files.file_bytes(FILE_NAME));
          }
          EXPECT_EQ(c.new_bytes, reopen(files));
        }
      }
    }
  }
}

// ---- Journals cut short, damaged or foreign ----------------------------

Bytes whole_journal_of(const CommitCase& c) {
  PowerCutFileIo files;
  leave_whole_journal(files, c, 0, CutKeeps::NOTHING);
  EXPECT_EQ(c.old_bytes, files.file_bytes(FILE_NAME));
  return files.file_bytes(JOURNAL);
}

TEST_P(JournaledCommitTest, EveryCutOfAJournalIsDiscardedAndOnlyTheWholeOneReplayed) {
  const CommitCase& c = GetParam();
  Bytes journal = whole_journal_of(c);
  ASSERT_GT(journal.size(), 3000u);
  for (size_t cut = 0; cut <= journal.size(); ++cut) {
    SCOPED_TRACE("journal cut to " + std::to_string(cut) + " bytes");
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, c.old_bytes);
    memory.put_file(JOURNAL, Bytes(journal.begin(), journal.begin() + cut));
    bool whole = cut == journal.size();
    ASSERT_EQ(whole ? JournalState::COMPLETE : JournalState::TORN,
              journal_state(memory, FILE_NAME));
    ASSERT_EQ(whole ? c.new_bytes : c.old_bytes, reopen(memory));
  }
}

TEST_P(JournaledCommitTest, AJournalWithAnyByteChangedIsDiscarded) {
  const CommitCase& c = GetParam();
  Bytes journal = whole_journal_of(c);
  for (uint8_t flip : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
    for (size_t at = 0; at < journal.size(); ++at) {
      SCOPED_TRACE("byte " + std::to_string(at) + " xor " + std::to_string(flip));
      Bytes damaged = journal;
      damaged[at] ^= flip;
      MemoryFileIo memory;
      memory.put_file(FILE_NAME, c.old_bytes);
      memory.put_file(JOURNAL, damaged);
      ASSERT_EQ(JournalState::TORN, journal_state(memory, FILE_NAME));
      ASSERT_EQ(c.old_bytes, reopen(memory));
    }
  }
}

TEST(JournaledFileIoJournalTest, AForeignFileInTheJournalsPlaceIsDiscarded) {
  const CommitCase& c = GROWING;
  Bytes journal = whole_journal_of(c);
  Bytes trailing = journal;
  trailing.push_back(0);
  const std::string text = "not a journal\n";
  const Bytes foreign[] = {Bytes(text.begin(), text.end()), pattern(6000, 3), Bytes(200, 0),
                           trailing};
  for (const Bytes& bytes : foreign) {
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, c.old_bytes);
    memory.put_file(JOURNAL, bytes);
    EXPECT_EQ(JournalState::TORN, journal_state(memory, FILE_NAME));
    EXPECT_EQ(c.old_bytes, reopen(memory));
  }
  MemoryFileIo memory;
  EXPECT_EQ(JournalState::NONE, journal_state(memory, FILE_NAME));
}

// A whole journal is tied to the bytes it was written over: beside a file
// whose replaced bytes or first block are not those, or whose length is not
// between the old and the new one, it is foreign, and the open refuses it
// and writes nothing. Beside the file part way through a replay it is still
// whole; beside the file it already made, it is only removed.
TEST(JournaledFileIoJournalTest, AWholeJournalBelongsOnlyToTheBytesItWasWrittenOver) {
  const CommitCase& c = GROWING;
  const Bytes journal = whole_journal_of(c);
  auto changed = [](Bytes bytes, size_t at) {
    bytes[at] ^= 0x5A;
    return bytes;
  };
  Bytes part_replayed = c.old_bytes;
  std::copy(c.new_bytes.begin(), c.new_bytes.begin() + 1500, part_replayed.begin());
  // A replay cut off inside a block by the death of the process.
  Bytes torn_inside_a_block = c.old_bytes;
  std::copy(c.new_bytes.begin() + 1024, c.new_bytes.begin() + 1300,
            torn_inside_a_block.begin() + 1024);
  Bytes grown_part_way = c.new_bytes;
  grown_part_way.resize(5200);
  Bytes longer = c.new_bytes;
  longer.push_back(0);
  struct Case {
    const char* what;
    Bytes file;
    JournalState state;
  };
  const Case cases[] = {
      {"the file it was written over", c.old_bytes, JournalState::COMPLETE},
      {"part of it replayed", part_replayed, JournalState::COMPLETE},
      {"a replay torn inside a block", torn_inside_a_block, JournalState::COMPLETE},
      {"grown part way to its new length", grown_part_way, JournalState::COMPLETE},
      {"all of it in the file", c.new_bytes, JournalState::APPLIED},
      {"a byte it replaces changed", changed(c.old_bytes, 1100), JournalState::FOREIGN},
      {"a byte of the first block changed", changed(c.old_bytes, 100), JournalState::FOREIGN},
      {"shorter than the old length", Bytes(c.old_bytes.begin(), c.old_bytes.end() - 1),
       JournalState::FOREIGN},
      {"longer than the new length", longer, JournalState::FOREIGN},
      {"another file", pattern(5000, 99), JournalState::FOREIGN},
      {"an empty file", Bytes(), JournalState::FOREIGN},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, k.file);
    memory.put_file(JOURNAL, journal);
    EXPECT_EQ(k.state, journal_state(memory, FILE_NAME));
    FaultyFileIo below(memory);
    JournaledFileIo io(below, {FILE_NAME});
    int handle = io.open_file(FILE_NAME);
    if (k.state == JournalState::FOREIGN) {
      EXPECT_EQ(-1, handle);
      EXPECT_EQ(k.file, memory.file_bytes(FILE_NAME));
      EXPECT_EQ(journal, memory.file_bytes(JOURNAL));
      EXPECT_EQ(0, below.count(IoCall::WRITE));
    } else {
      EXPECT_GT(handle, 0);
      EXPECT_EQ(c.new_bytes, memory.file_bytes(FILE_NAME));
      EXPECT_FALSE(memory.has_file(JOURNAL));
      if (k.state == JournalState::APPLIED) {
        EXPECT_EQ(0, below.count(IoCall::WRITE));
      }
      io.close_file(handle);
    }
  }
}

// The journals of two files side by side: each replays only beside its own.
TEST(JournaledFileIoJournalTest, TheJournalOfOneIndexIsForeignBesideAnother) {
  const CommitCase& c = INSIDE;
  const Bytes journal = whole_journal_of(c);
  MemoryFileIo memory;
  // The same commit over a copy that a later save changed inside a block
  // the journal replaces.
  Bytes later = c.old_bytes;
  later[3200] ^= 1;
  memory.put_file(FILE_NAME, later);
  memory.put_file(JOURNAL, journal);
  EXPECT_EQ(JournalState::FOREIGN, journal_state(memory, FILE_NAME));
  JournaledFileIo io(memory, {FILE_NAME});
  EXPECT_EQ(-1, io.open_file(FILE_NAME));
  EXPECT_EQ(later, memory.file_bytes(FILE_NAME));
}

TEST(JournaledFileIoJournalTest, AJournalThatCannotBeReadReplayedOrRemovedFailsTheOpen) {
  const CommitCase& c = GROWING;
  Bytes journal = whole_journal_of(c);
  struct Case {
    IoCall kind;
    long nth;
  };
  // Reads of the journal, the open of the file, the replay's write and sync,
  // the removal and the directory sync after it.
  const Case cases[] = {{IoCall::READ, 1}, {IoCall::READ, 4},   {IoCall::LENGTH, 1},
                        {IoCall::OPEN, 1}, {IoCall::OPEN, 2},   {IoCall::WRITE, 1},
                        {IoCall::SYNC, 1}, {IoCall::REMOVE, 1}, {IoCall::SYNC_DIR, 1}};
  for (const Case& fault : cases) {
    SCOPED_TRACE(std::string(io_call_name(fault.kind)) + " " + std::to_string(fault.nth));
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, c.old_bytes);
    memory.put_file(JOURNAL, journal);
    {
      FaultyFileIo below(memory);
      JournaledFileIo io(below, {FILE_NAME});
      below.inject(fault.kind, fault.nth, FaultMode::FAIL);
      EXPECT_EQ(-1, io.open_file(FILE_NAME));
      EXPECT_EQ(1, below.faults_delivered());
    }
    EXPECT_EQ(0u, memory.open_handles());
    EXPECT_EQ(c.new_bytes, reopen(memory));
  }

  // A torn journal that cannot be removed fails the open too, and the file
  // stays as it was.
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, c.old_bytes);
  memory.put_file(JOURNAL, Bytes(journal.begin(), journal.end() - 1));
  FaultyFileIo below(memory);
  JournaledFileIo io(below, {FILE_NAME});
  below.inject(IoCall::REMOVE, 1, FaultMode::FAIL);
  EXPECT_EQ(-1, io.open_file(FILE_NAME));
  EXPECT_TRUE(memory.has_file(JOURNAL));
  EXPECT_EQ(c.old_bytes, reopen(memory));

  // A whole journal with no file to replay it onto is kept for when the
  // file is back.
  MemoryFileIo lost;
  lost.put_file(JOURNAL, journal);
  JournaledFileIo lost_io(lost, {FILE_NAME});
  EXPECT_EQ(-1, lost_io.open_file(FILE_NAME));
  EXPECT_TRUE(lost.has_file(JOURNAL));
}

// A read-only open writes nothing: beside a leftover journal, whole or torn,
// it fails and leaves the file and the journal as they are for the next
// read-write open to finish. Without one it opens the file as it stands,
// and the handle refuses writes.
TEST(JournaledFileIoJournalTest, AReadOnlyOpenWritesNothingAndFailsBesideALeftoverJournal) {
  const CommitCase& c = GROWING;
  const Bytes whole = whole_journal_of(c);
  struct Case {
    const char* name;
    bool has_journal;
    Bytes journal;
    const Bytes& after_reopen;
  };
  const Case cases[] = {
      {"a whole journal", true, whole, c.new_bytes},
      {"a torn journal", true, Bytes(whole.begin(), whole.end() - 1), c.old_bytes},
      {"no journal", false, {}, c.old_bytes},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, c.old_bytes);
    if (k.has_journal) memory.put_file(JOURNAL, k.journal);
    {
      FaultyFileIo below(memory);
      JournaledFileIo io(below, {FILE_NAME});
      int handle = io.open_read_only(FILE_NAME);
      if (!k.has_journal) {
        ASSERT_GT(handle, 0);
        EXPECT_EQ(c.old_bytes, read_whole(io, handle));
      }
      for (IoCall kind : ALL_IO_CALLS) {
        if (io_call_for_writing(kind)) {
          EXPECT_EQ(0, below.count(kind)) << io_call_name(kind);
        }
      }
      if (k.has_journal) {
        EXPECT_EQ(-1, handle);
      } else {
        EXPECT_EQ(-1, io.write_at(handle, 0, "x", 1));
        io.close_file(handle);
      }
    }
    EXPECT_EQ(0u, memory.open_handles());
    EXPECT_EQ(c.old_bytes, memory.file_bytes(FILE_NAME));
    EXPECT_EQ(k.has_journal, memory.has_file(JOURNAL));
    EXPECT_EQ(k.journal, memory.file_bytes(JOURNAL));
    EXPECT_EQ(k.after_reopen, reopen(memory));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, JournaledCommitTest, testing::Values(GROWING, INSIDE),
                         commit_case_name);

// A journal built by hand with a good checksum and mark, so that only what
// it claims decides: `new_length`, and regions of `position, length` whose
// bytes are a pattern.
struct CraftedRegion {
  uint64_t position;
  uint32_t length;
};

void put_le(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes crafted_journal(uint64_t new_length, const std::vector<CraftedRegion>& regions) {
  const std::string magic = "SVNJRNL1";
  Bytes journal(magic.begin(), magic.end());
  put_le(journal, new_length, 8);
  put_le(journal, regions.size(), 4);
  for (const CraftedRegion& r : regions) {
    put_le(journal, r.position, 8);
    put_le(journal, r.length, 4);
    Bytes bytes = pattern(r.length, static_cast<uint32_t>(r.position) + 7);
    journal.insert(journal.end(), bytes.begin(), bytes.end());
  }
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t b : journal) hash = (hash ^ b) * 1099511628211ull;
  put_le(journal, hash, 8);
  const std::string mark = "COMMITOK";
  journal.insert(journal.end(), mark.begin(), mark.end());
  return journal;
}

// The journals of earlier versions, which name no old length and no old
// bytes, left by a crash just before an upgrade: replayed only where they
// keep every rule that can be checked without them.
TEST(JournaledFileIoJournalTest, AnEarlierJournalIsReplayedOnlyWhenACommitCouldHaveWrittenIt) {
  // Beside a file of 5000 bytes: ten blocks, the last one 392 bytes long.
  const Bytes old_bytes = pattern(5000, 3);
  struct Case {
    const char* what;
    uint64_t new_length;
    std::vector<CraftedRegion> regions;
    bool replayed;
  };
  const Case cases[] = {
      {"regions inside the file, its length kept", 5000, {{0, 512}, {2048, 1024}}, true},
      {"the last block changed", 5000, {{1024, 512}, {4608, 392}}, true},
      {"the file made longer", 6000, {{4608, 1392}}, true},
      {"a longer file with the end not logged", 6000, {{0, 512}}, false},
      {"a shorter file", 4000, {{0, 512}}, false},
      {"a shorter file, its last region ending there", 4000, {{3584, 416}}, false},
      {"a longer file with a hole before the end", 6000, {{5120, 880}}, false},
      {"a region just under 32-bit positions past a hole",
       uint64_t{INT32_MAX},
       {{uint64_t{INT32_MAX} / 512 * 512, INT32_MAX % 512}},
       false},
      {"a length no 32-bit position reaches",
       uint64_t{1} << 40,
       {{(uint64_t{1} << 40) - 512, 512}},
       false},
      {"just past 32-bit positions", uint64_t{1} << 31, {{(uint64_t{1} << 31) - 512, 512}}, false},
      {"no region", 5000, {}, false},
      {"a region off the block grid", 5000, {{100, 512}}, false},
      {"a region ending inside a block", 5000, {{0, 300}}, false},
      {"regions that touch", 5000, {{0, 512}, {512, 512}}, false},
      {"regions out of order", 5000, {{2048, 512}, {0, 512}}, false},
      {"a region past the new length", 5000, {{4608, 512}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes journal = crafted_journal(c.new_length, c.regions);
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, old_bytes);
    memory.put_file(JOURNAL, journal);
    EXPECT_EQ(c.replayed ? JournalState::COMPLETE : JournalState::FOREIGN,
              journal_state(memory, FILE_NAME));
    JournaledFileIo io(memory, {FILE_NAME});
    int handle = io.open_file(FILE_NAME);
    if (c.replayed) {
      Bytes expected = old_bytes;
      for (const CraftedRegion& r : c.regions)
        model_write(expected, {static_cast<int64_t>(r.position), r.length},
                    pattern(r.length, static_cast<uint32_t>(r.position) + 7));
      EXPECT_GT(handle, 0);
      EXPECT_EQ(expected, memory.file_bytes(FILE_NAME));
      EXPECT_FALSE(memory.has_file(JOURNAL));
    } else {
      // Refused: nothing written, the journal left for the user to see.
      EXPECT_EQ(-1, handle);
      EXPECT_EQ(old_bytes, memory.file_bytes(FILE_NAME));
      EXPECT_EQ(journal, memory.file_bytes(JOURNAL));
    }
    if (handle > 0) io.close_file(handle);
    EXPECT_EQ(0u, memory.open_handles());
  }
}

// A journal that says it is gigabytes long (a sparse file): it reads as
// zeros, but for `head` at its start and `tail` at its end; every byte read
// of it is counted.
class HugeJournalFileIo : public ForwardingFileIo {
 public:
  HugeJournalFileIo(FileIo& inner, int64_t length, Bytes head = {}, Bytes tail = {})
      : ForwardingFileIo(inner), length_(length), head_(std::move(head)), tail_(std::move(tail)) {}
  int open_file(const char* name) override { return note(name, inner().open_file(name)); }
  int open_read_only(const char* name) override { return note(name, inner().open_read_only(name)); }
  int64_t file_length(int handle) override {
    return handle == journal_ ? length_ : inner().file_length(handle);
  }
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    if (handle != journal_) return inner().read_at(handle, position, buffer, n);
    if (position >= length_) return 0;
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), length_ - position));
    journal_bytes_read += static_cast<int64_t>(n);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < n; ++i) {
      int64_t at = position + static_cast<int64_t>(i);
      int64_t from_end = length_ - at;
      out[i] = at < static_cast<int64_t>(head_.size()) ? head_[static_cast<size_t>(at)]
               : from_end <= static_cast<int64_t>(tail_.size())
                   ? tail_[tail_.size() - static_cast<size_t>(from_end)]
                   : 0;
    }
    return static_cast<long>(n);
  }
  int64_t journal_bytes_read = 0;

 private:
  int note(const char* name, int handle) {
    if (JOURNAL == name) journal_ = handle;
    return handle;
  }
  int64_t length_;
  Bytes head_, tail_;
  int journal_ = -1;
};

TEST(JournaledFileIoJournalTest, AJournalLongerThanAnyCommitWritesIsJudgedByItsSizeAlone) {
  for (int64_t length : {int64_t{5} << 30, int64_t{16} << 30}) {
    SCOPED_TRACE(length);
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, pattern(5000, 3));
    memory.put_file(JOURNAL, Bytes(64, 0));
    HugeJournalFileIo huge(memory, length);
    EXPECT_EQ(JournalState::FOREIGN, journal_state(huge, FILE_NAME));
    JournaledFileIo io(huge, {FILE_NAME});
    EXPECT_EQ(-1, io.open_file(FILE_NAME));
    EXPECT_EQ(0, huge.journal_bytes_read);
    EXPECT_TRUE(memory.has_file(JOURNAL));
  }
}

// A journal just under the size cap costs a few reads, not a pass over its
// gigabytes: one without the commit mark at its end or the magic at its
// start was never written whole, and one whose head allows no journal of
// its size cannot be.
TEST(JournaledFileIoJournalTest, AJournalJustUnderTheSizeCapIsJudgedFromAFewBytes) {
  const int64_t length = int64_t{INT32_MAX};
  const std::string mark = "COMMITOK";
  const Bytes tail(mark.begin(), mark.end());
  Bytes small_head = {'S', 'V', 'N', 'J', 'R', 'N', 'L', '2'};
  put_le(small_head, 0, 8);     // old length
  put_le(small_head, 5000, 8);  // new length
  put_le(small_head, 0, 8);     // first block's digest
  put_le(small_head, 1, 4);     // one region
  struct Case {
    const char* what;
    Bytes head, tail;
  };
  const Case cases[] = {
      {"zeros", {}, {}},
      {"the mark but no magic", {}, tail},
      {"a head that allows a few kilobytes", small_head, tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileIo memory;
    memory.put_file(FILE_NAME, pattern(5000, 3));
    memory.put_file(JOURNAL, Bytes(64, 0));
    HugeJournalFileIo huge(memory, length, c.head, c.tail);
    EXPECT_EQ(JournalState::TORN, journal_state(huge, FILE_NAME));
    EXPECT_LE(huge.journal_bytes_read, 64);
  }
}

TEST(JournaledFileIoTest, NoWriteReachesPastWhat32BitPositionsAddress) {
  MemoryFileIo memory;
  memory.put_file(FILE_NAME, pattern(100, 3));
  JournaledFileIo io(memory, {FILE_NAME});
  int handle = io.open_file(FILE_NAME);
  ASSERT_GT(handle, 0);
  EXPECT_EQ(-1, io.write_at(handle, MAX_JOURNALED_LENGTH, "x", 1));
  EXPECT_EQ(-1, io.write_at(handle, MAX_JOURNALED_LENGTH - 1, "xy", 2));
  EXPECT_EQ(-1, io.write_at(handle, int64_t{1} << 40, "x", 1));
  EXPECT_EQ(100, io.file_length(handle));
  io.close_file(handle);
}

// A commit that grows the file by megabytes (an import of many notes) holds
// no second copy of its changes for the journal: the journal goes out in
// pieces of at most 64 KiB, and so do the changes into the file. Cut short
// once the journal is written, the journal is whole and replays them.
TEST(JournaledFileIoTest, ALargeCommitIsJournaledAndWrittenAPieceAtATime) {
  const std::vector<Write> writes = {{2000, 4 << 20}, {100, 50}};
  auto commit = [&](MemoryFileIo& memory, long fail_from_write, long& journal_writes,
                    int64_t& largest_journal, int64_t& largest_file) {
    FaultyFileIo below(memory);
    JournaledFileIo io(below, {FILE_NAME});
    int handle = io.open_file(FILE_NAME);
    Bytes model = memory.file_bytes(FILE_NAME);
    write_all(io, handle, writes, model, 7);
    below.reset_counts();
    if (fail_from_write > 0)
      below.inject(IoCall::WRITE, fail_from_write, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
    bool committed = io.sync_file(handle);
    for (const IoCallRecord& call : below.log()) {
      if (call.kind != IoCall::WRITE) continue;
      int64_t size = static_cast<int64_t>(call.size);
      if (call.handle == handle) {
        largest_file = std::max(largest_file, size);
      } else {
        ++journal_writes;
        largest_journal = std::max(largest_journal, size);
      }
    }
    io.close_file(handle);
    return std::make_pair(committed, model);
  };
  MemoryFileIo whole;
  whole.put_file(FILE_NAME, pattern(3000, 1));
  long journal_writes = 0;
  int64_t largest_journal = 0, largest_file = 0;
  auto [committed, model] = commit(whole, 0, journal_writes, largest_journal, largest_file);
  ASSERT_TRUE(committed);
  EXPECT_EQ(model, whole.file_bytes(FILE_NAME));
  EXPECT_GT(journal_writes, 60);
  EXPECT_LE(largest_journal, 64 * 1024);
  EXPECT_GT(largest_file, 0);
  EXPECT_LE(largest_file, 64 * 1024);

  MemoryFileIo cut;
  cut.put_file(FILE_NAME, pattern(3000, 1));
  long unused = 0;
  int64_t unused_size = 0;
  auto [cut_committed, cut_model] =
      commit(cut, journal_writes + 1, unused, unused_size, unused_size);
  EXPECT_FALSE(cut_committed);
  EXPECT_EQ(pattern(3000, 1), cut.file_bytes(FILE_NAME));
  EXPECT_EQ(JournalState::COMPLETE, journal_state(cut, FILE_NAME));
  EXPECT_EQ(cut_model, reopen(cut));
}

// ---- The real file system ------------------------------------------------

TEST(JournaledFileIoPosixTest, TheJournalLiesBesideTheFileAndIsReplayedAfterACrash) {
  std::string pattern_dir = testing::TempDir() + "journal_test_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern_dir.data()));
  std::filesystem::path dir = pattern_dir;
  std::filesystem::create_directory(dir / "data");
  std::string name = (dir / "data" / FILE_NAME).string();
  std::string journal = journal_name_of(name);
  auto on_disk = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  };

  const CommitCase& c = GROWING;
  FaultyFileIo below(posix_file_io());
  {
    JournaledFileIo io(below, {FILE_NAME});
    int handle = io.create_file(name.c_str());
    ASSERT_GT(handle, 0);
    long size = static_cast<long>(c.old_bytes.size());
    ASSERT_EQ(size, io.write_at(handle, 0, c.old_bytes.data(), c.old_bytes.size()));
    ASSERT_TRUE(io.sync_file(handle));
    EXPECT_EQ(c.old_bytes, on_disk(name));
    EXPECT_FALSE(std::filesystem::exists(journal));

    Bytes model = c.old_bytes;
    write_all(io, handle, c.writes, model, 50);
    ASSERT_EQ(c.new_bytes, model);
    // The process dies in its first write into the file itself, after the
    // journal's create, write, sync, close and directory sync.
    below.reset_counts();
    below.inject_crash_at(IoCall::WRITE, 2, FaultMode::SHORTEN);
    EXPECT_FALSE(io.sync_file(handle));
    EXPECT_EQ(IoCall::WRITE, below.first_fault().kind);
    EXPECT_EQ(handle, below.first_fault().handle);
    below.clear_fault();
    below.close_all_open();
  }
  ASSERT_TRUE(std::filesystem::exists(dir / "data" / (std::string(FILE_NAME) + "-journal")));
  EXPECT_EQ(JournalState::COMPLETE, journal_state(posix_file_io(), name.c_str()));
  EXPECT_NE(c.new_bytes, on_disk(name));

  JournaledFileIo restarted(posix_file_io(), {FILE_NAME});
  int handle = restarted.open_file(name.c_str());
  ASSERT_GT(handle, 0);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(c.new_bytes, on_disk(name));
  EXPECT_EQ(c.new_bytes, read_whole(restarted, handle));
  restarted.close_file(handle);
  std::filesystem::remove_all(dir);
}

// ---- The twins' crash and power cut ------------------------------------------------------

TEST(FaultyFileIoCrashTest, EveryCallFromTheCrashOnFailsAndOnlyTheFirstCanBeTorn) {
  MemoryFileIo memory;
  FaultyFileIo faulty(memory);
  int handle = faulty.create_file("f");
  faulty.inject_crash(2, FaultMode::SHORTEN);
  EXPECT_EQ(8, faulty.write_at(handle, 0, "abcdefgh", 8));
  EXPECT_EQ(2, faulty.write_at(handle, 8, "ijkl", 4));
  EXPECT_EQ(-1, faulty.write_at(handle, 10, "mn", 2));
  EXPECT_FALSE(faulty.sync_file(handle));
  EXPECT_FALSE(faulty.file_exists("f"));
  EXPECT_EQ(-1, faulty.open_file("f"));
  EXPECT_EQ(5, faulty.faults_delivered());
  EXPECT_EQ(IoCall::WRITE, faulty.first_fault().kind);
  EXPECT_EQ(10, static_cast<long>(memory.file_bytes("f").size()));
  faulty.clear_fault();
  EXPECT_TRUE(faulty.file_exists("f"));
}

TEST(PowerCutFileIoTest, ACutLeavesWhatWasSyncedAndTheChosenPartOfTheRest) {
  auto run = [](CutKeeps keeps) {
    PowerCutFileIo files;
    files.put_file("d/kept", {1, 2, 3});
    files.put_file("d/removed", {4});
    files.put_file("d/cut", {1, 2});
    int handle = files.open_file("d/kept");
    files.write_at(handle, 0, "\x09", 1);  // synced below
    files.sync_file(handle);
    files.write_at(handle, 1, "\x08", 1);  // the three changes not synced
    files.write_at(handle, 2, "\x07", 1);
    files.write_at(handle, 3, "\x06", 1);
    int made = files.create_file("d/made");
    files.sync_file(made);  // its data, but not its name
    files.remove_file("d/removed");
    files.create_file("d/cut");  // truncated, not synced
    // Another directory's sync makes only its own names stable.
    int other = files.create_file("e/other");
    files.write_at(other, 0, "\x05", 1);
    files.sync_file(other);
    files.sync_directory_of("e/other");
    files.power_cut(keeps);
    EXPECT_EQ(0u, files.open_handles());
    EXPECT_EQ(Bytes{5}, files.file_bytes("e/other"));
    return std::make_tuple(files.file_bytes("d/kept"), files.has_file("d/made"),
                           files.has_file("d/removed"), files.file_bytes("d/cut"));
  };
  EXPECT_EQ(std::make_tuple(Bytes{9, 2, 3}, false, true, Bytes{1, 2}), run(CutKeeps::NOTHING));
  EXPECT_EQ(std::make_tuple(Bytes{9, 8, 7, 6}, true, false, Bytes{}), run(CutKeeps::EVERYTHING));
  // Every other change: of the file's writes the first and third, of the
  // directory's the creation but not the removal.
  EXPECT_EQ(std::make_tuple(Bytes{9, 8, 3, 6}, true, true, Bytes{}), run(CutKeeps::EVERY_OTHER));
}

}  // namespace
