// Fault injection into the index file seam. For an insertion that grows the
// root, a deletion that collapses it, a deletion whose successor replacement
// splits nodes, a close with changed nodes, and opening and creating, every
// read and write of the operation in turn is made to fail or come back short
// (and every length, sync and close call to fail), enumerating N from 1 until
// the operation completes without reaching the fault. Each fault must end the
// run with exactly the report line for that call and status 1; the file left
// behind must then open with the real seam, or give a report line, without a
// crash or hang, however far the operation had got.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "index/index.h"
#include "index/index_check.h"
#include "index/index_internal.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/index_screen_report.h"

namespace {

namespace fs = std::filesystem;

// ---- The seam itself ------------------------------------------------------

TEST(FaultyFileIoTest, FailsOrShortensTheNthCallOfAKindOnceOrFromThenOn) {
  MemoryFileIo memory;
  FaultyFileIo faulty(memory);
  int handle = faulty.create_file("f");
  ASSERT_GT(handle, 0);
  char block[8] = "abcdefg";
  ASSERT_EQ(faulty.write_at(handle, 0, block, 8), 8);

  faulty.inject(IoCall::READ, 2, FaultMode::FAIL, FaultSpan::ONCE);
  char in[8];
  EXPECT_EQ(faulty.read_at(handle, 0, in, 8), 8);
  EXPECT_EQ(faulty.read_at(handle, 0, in, 8), -1);
  EXPECT_EQ(faulty.read_at(handle, 0, in, 8), 8);
  EXPECT_EQ(faulty.faults_delivered(), 1);
  EXPECT_EQ(faulty.first_fault().position, 0);

  faulty.inject(IoCall::WRITE, 1, FaultMode::SHORTEN, FaultSpan::FROM_THEN_ON);
  EXPECT_EQ(faulty.write_at(handle, 8, "12345678", 8), 4);
  EXPECT_EQ(faulty.write_at(handle, 12, "xy", 2), 1);
  EXPECT_EQ(faulty.faults_delivered(), 2);
  EXPECT_EQ(faulty.first_fault().position, 8);
  EXPECT_EQ(faulty.file_length(handle), 13);  // only the shortened bytes arrived
  EXPECT_EQ(faulty.count(IoCall::WRITE), 3);
  EXPECT_EQ(faulty.count(IoCall::READ), 3);

  faulty.inject(IoCall::CLOSE, 1, FaultMode::FAIL);
  EXPECT_FALSE(faulty.close_file(handle));
  EXPECT_EQ(faulty.open_handles().size(), 1u);
  faulty.close_all_open();
  EXPECT_EQ(memory.open_handles(), 0u);
  // Handles are reused lowest first, as the operating system does.
  EXPECT_EQ(faulty.open_file("f"), handle);
  EXPECT_EQ(faulty.open_file("missing"), -1);
}

// ---- Workloads ------------------------------------------------------------

struct Op {
  enum Kind { CREATE, OPEN, INSERT, DELETE, CLOSE } kind;
  std::string key;
  int32_t rec_pos = 0;
};

std::string describe(const Op& op) {
  static const char* const names[] = {"create", "open", "insert", "delete", "close"};
  std::string text = names[op.kind];
  if (op.kind == Op::INSERT || op.kind == Op::DELETE)
    text +=
        " key of " + std::to_string(op.key.size()) + " bytes, rec " + std::to_string(op.rec_pos);
  return text;
}

// Random inserts of keys of every length from min_length, a fifth of them
// repeats, then
// deletions of stored entries in random order, or shortest key first (a short
// entry replaced by a longer successor is what makes a deletion split).
std::vector<Op> random_workload(uint32_t seed, int inserts, int deletes,
                                bool shortest_first = false, size_t min_length = 1) {
  std::mt19937 rng(seed);
  std::vector<Op> ops{{Op::CREATE, "", 0}};
  std::vector<std::pair<std::string, int32_t>> stored;
  for (int i = 0; i < inserts; ++i) {
    std::string key;
    if (!stored.empty() && rng() % 5 == 0) {
      key = stored[rng() % stored.size()].first;
    } else {
      size_t length = min_length + rng() % (MAX_KEY_LENGTH + 1 - min_length);
      for (size_t c = 0; c < length; ++c) key += static_cast<char>('A' + rng() % 26);
    }
    ops.push_back({Op::INSERT, key, i * 25});
    stored.emplace_back(key, i * 25);
  }
  for (int i = 0; i < deletes && !stored.empty(); ++i) {
    size_t pick = rng() % stored.size();
    ops.push_back({Op::DELETE, stored[pick].first, stored[pick].second});
    stored.erase(stored.begin() + static_cast<long>(pick));
  }
  if (shortest_first)
    std::stable_sort(ops.begin() + 1 + inserts, ops.end(),
                     [](const Op& a, const Op& b) { return a.key.size() < b.key.size(); });
  return ops;
}

IndexEntry entry_of(const Op& op) {
  IndexEntry entry;
  std::memcpy(entry.key, op.key.c_str(), op.key.size() + 1);
  entry.rec_pos = op.rec_pos;
  return entry;
}

void apply(const Op& op, KeyIndex& index, const std::string& path) {
  IndexEntry entry = entry_of(op);
  switch (op.kind) {
    case Op::CREATE:
      index_create(path.c_str(), index, 1);
      break;
    case Op::OPEN:
      index_open(path.c_str(), index, 1);
      break;
    case Op::INSERT:
      index_insert(entry, index);
      break;
    case Op::DELETE:
      index_delete(entry, index);
      break;
    case Op::CLOSE:
      index_close(index);
      break;
  }
}

// The positions on the free list as the file holds it: freed nodes are
// written at once, so the chain on disk is current while the index is open.
std::set<int64_t> free_positions(const std::string& path, int32_t free_head) {
  std::set<int64_t> positions;
  std::ifstream in(path, std::ios::binary);
  for (int32_t at = free_head; at != NO_NODE && positions.insert(at).second;) {
    in.seekg(at);
    if (!in.read(reinterpret_cast<char*>(&at), sizeof at)) break;
  }
  return positions;
}

// What the clean run saw of each operation.
struct OpTrace {
  int height_before = 0;
  int height_after = 0;
  int64_t length_before = 0;
  std::set<int64_t> free_before;
  std::vector<IoCallRecord> calls;
};

// A new node written: beyond the old end of the file or on the old free list.
bool allocates(const OpTrace& trace) {
  for (const IoCallRecord& call : trace.calls)
    if (call.kind == IoCall::WRITE && call.size == NODE_SIZE &&
        (call.position >= trace.length_before || trace.free_before.count(call.position)))
      return true;
  return false;
}

// A node that was already in the file written back during the operation.
bool writes_back(const OpTrace& trace) {
  for (const IoCallRecord& call : trace.calls)
    if (call.kind == IoCall::WRITE && call.position >= HEADER_SIZE &&
        call.position < trace.length_before && !trace.free_before.count(call.position))
      return true;
  return false;
}

long calls_of(const OpTrace& trace, IoCall kind) {
  long n = 0;
  for (const IoCallRecord& call : trace.calls) n += call.kind == kind;
  return n;
}

// ---- Fixture --------------------------------------------------------------

struct Fault {
  IoCall kind;
  FaultMode mode;
};

const Fault EVERY_FAULT[] = {
    {IoCall::READ, FaultMode::FAIL},   {IoCall::READ, FaultMode::SHORTEN},
    {IoCall::WRITE, FaultMode::FAIL},  {IoCall::WRITE, FaultMode::SHORTEN},
    {IoCall::LENGTH, FaultMode::FAIL}, {IoCall::SYNC, FaultMode::FAIL},
    {IoCall::CLOSE, FaultMode::FAIL},  {IoCall::OPEN, FaultMode::FAIL},
    {IoCall::CREATE, FaultMode::FAIL},
};

std::string report_line(const char* message, int64_t position) {
  return "\r\n  " + std::string(message) + " - Record Number " + std::to_string(position) + "\r\n";
}

// The report lines standard output may carry for a fault on the first faulted
// call of `calls`. A failed length is a read error at the node being read
// when it came (the last read before it), or at 0 when the file was to grow.
std::vector<std::string> expected_reports(const std::vector<IoCallRecord>& calls) {
  const char* const READING = "ERROR WHILE READING FILE";
  const char* const WRITING = "ERROR WHILE WRITING FILE";
  for (size_t i = 0; i < calls.size(); ++i) {
    const IoCallRecord& call = calls[i];
    if (!call.faulted) continue;
    switch (call.kind) {
      case IoCall::OPEN:
      case IoCall::CREATE:
        return {report_line("ERROR - CANNOT OPEN/CLOSE FILE", 0)};
      case IoCall::READ:
        return {report_line(READING, call.position)};
      case IoCall::WRITE:
        return {report_line(WRITING, call.position)};
      case IoCall::SYNC:
      case IoCall::CLOSE:
        return {report_line(WRITING, 0)};
      case IoCall::LENGTH: {
        std::vector<std::string> lines{report_line(READING, 0)};
        for (size_t j = i; j-- > 0;)
          if (calls[j].kind == IoCall::READ) {
            lines.push_back(report_line(READING, calls[j].position));
            break;
          }
        return lines;
      }
      case IoCall::EXISTS:
      case IoCall::REMOVE:
      case IoCall::SYNC_DIR:
      case IoCall::LOCK:
      case IoCall::OPEN_READ_ONLY:
        break;  // the index makes none of these calls (only its checker opens read-only)
    }
  }
  return {};
}

class IndexFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "index_fault_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    path_ = (fs::path(folder_) / "faults.idx").string();
    file_io_install(nullptr);
    index_reset_module();
  }
  void TearDown() override {
    faulty_.close_all_open();
    file_io_install(nullptr);
    index_reset_module();
    fs::remove_all(folder_);
  }

  // Runs ops[0 .. target) cleanly and then ops[target] with the fault armed.
  // Returns the exit status, or nothing when the target completed.
  std::optional<int> replay(const std::vector<Op>& ops, size_t target, const Fault& fault,
                            long nth) {
    faulty_.close_all_open();
    index_reset_module();
    file_io_install(&faulty_);
    faulty_.reset_counts();
    platform_->stdout_bytes.clear();
    try {
      for (size_t i = 0; i < target; ++i) apply(ops[i], index_, path_);
    } catch (const ProcessExit&) {
      ADD_FAILURE() << "the run before the faulted operation ended: " << platform_->stdout_bytes;
      return std::nullopt;
    }
    faulty_.reset_counts();
    faulty_.inject(fault.kind, nth, fault.mode);
    try {
      apply(ops[target], index_, path_);
    } catch (const ProcessExit& exit) {
      return exit.status;
    }
    return std::nullopt;
  }

  // One clean run of the whole workload, tracing every operation.
  std::vector<OpTrace> trace(const std::vector<Op>& ops) {
    std::vector<OpTrace> traces;
    faulty_.close_all_open();
    index_reset_module();
    file_io_install(&faulty_);
    for (const Op& op : ops) {
      OpTrace t;
      if (op.kind != Op::CREATE) {
        t.height_before = index_.header.height;
        t.length_before = static_cast<int64_t>(fs::file_size(path_));
        t.free_before = free_positions(path_, index_.header.free_head);
      }
      faulty_.reset_counts();
      apply(op, index_, path_);
      t.height_after = index_.header.height;
      t.calls = faulty_.log();
      traces.push_back(std::move(t));
    }
    return traces;
  }

  // The file left by a fault, opened with the real seam after a module reset,
  // walked, searched and changed: it must work or end with one report line.
  void reopen_after_fault(const std::vector<Op>& ops, size_t target) {
    faulty_.close_all_open();
    file_io_install(nullptr);
    index_reset_module();
    platform_->stdout_bytes.clear();
    KeyIndex index;
    size_t bound = (fs::file_size(path_) / NODE_SIZE + 1) * (ENTRY_SPACE / ENTRY_OVERHEAD + 1);
    try {
      index_open(path_.c_str(), index, 1);
      index_go_first(index);
      IndexEntry entry;
      size_t walked = 0;
      while (index_next(entry, index) == 1) {
        ASSERT_LT(strnlen(entry.key, KEY_CAPACITY), size_t(KEY_CAPACITY));
        ASSERT_LE(++walked, bound) << "the walk of the reopened file does not end";
      }
      for (size_t i = target; i > 0 && i + 8 > target; --i) {
        IndexEntry probe = entry_of(ops[i]);
        index_find(probe, index);
      }
      IndexEntry extra = entry_of({Op::INSERT, std::string(MAX_KEY_LENGTH, 'R'), 7});
      index_insert(extra, index);
      index_delete(extra, index);
      index_close(index);
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, 1);
      static const std::regex report(
          "\r\n  (ERROR WHILE READING FILE|ERROR WHILE WRITING FILE|ERROR - CANNOT OPEN/CLOSE FILE)"
          " - Record Number -?[0-9]+\r\n");
      EXPECT_TRUE(std::regex_match(platform_->stdout_bytes, report))
          << "reopening gave: " << platform_->stdout_bytes;
      // The run ended with its file open, as a process exit would leave it.
      if (index.handle > 2) file_io().close_file(index.handle);
    }
    index_reset_module();
    // The checker reads any file to its end without trouble.
    index_check(path_.c_str());
  }

  // Makes each call of each kind of ops[target] misbehave in turn.
  void fault_every_call(const std::vector<Op>& ops, size_t target, const OpTrace& clean) {
    SCOPED_TRACE("operation " + std::to_string(target) + ": " + describe(ops[target]));
    for (const Fault& fault : EVERY_FAULT) {
      long expected_calls = calls_of(clean, fault.kind);
      long n = 1;
      for (;; ++n) {
        SCOPED_TRACE(std::string(io_call_name(fault.kind)) +
                     (fault.mode == FaultMode::SHORTEN ? " shortened" : " failed") + " at call " +
                     std::to_string(n));
        std::optional<int> status = replay(ops, target, fault, n);
        if (!status) {
          ASSERT_EQ(faulty_.faults_delivered(), 0) << "a faulted call was taken as success";
          break;
        }
        ASSERT_EQ(*status, 1);
        ASSERT_EQ(faulty_.faults_delivered(), 1);
        std::vector<std::string> allowed = expected_reports(faulty_.log());
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), platform_->stdout_bytes), allowed.end())
            << "report: " << platform_->stdout_bytes << "expected: " << allowed.front();
        reopen_after_fault(ops, target);
        if (HasFatalFailure()) return;
      }
      EXPECT_EQ(n - 1, expected_calls) << io_call_name(fault.kind) << " calls of the operation";
    }
  }

  // The first operation of the workload that the predicate picks.
  size_t find_target(const std::vector<OpTrace>& traces, const std::vector<Op>& ops,
                     bool (*pick)(const Op&, const OpTrace&)) {
    for (size_t i = 0; i < ops.size(); ++i)
      if (pick(ops[i], traces[i])) return i;
    return ops.size();
  }

  static FileIo& posix_io() {
    file_io_install(nullptr);
    return file_io();
  }

  ScopedFakePlatform platform_;
  ScopedIndexFatalHandler fatal_handler_;
  FaultyFileIo faulty_{posix_io()};
  KeyIndex index_;
  std::string folder_;
  std::string path_;
};

constexpr uint32_t SEED = 20240611;

TEST_F(IndexFaultTest, EveryCallOfAnInsertionThatGrowsTheRootAndWritesBack) {
  // Long keys make a deep tree from few entries.
  std::vector<Op> ops = random_workload(SEED, 900, 0, false, 80);
  std::vector<OpTrace> traces = trace(ops);
  size_t target = find_target(traces, ops, [](const Op& op, const OpTrace& t) {
    return op.kind == Op::INSERT && t.height_before >= 3 && t.height_after > t.height_before &&
           writes_back(t);
  });
  ASSERT_LT(target, ops.size()) << "no insertion growing a third level, seed " << SEED;
  // Three splits write their right halves and the root's left half at once.
  EXPECT_GE(calls_of(traces[target], IoCall::WRITE), 4);
  fault_every_call(ops, target, traces[target]);
}

TEST_F(IndexFaultTest, EveryCallOfADeletionThatCollapsesTheRoot) {
  std::vector<Op> ops = random_workload(SEED + 1, 900, 900, false, 80);
  std::vector<OpTrace> traces = trace(ops);
  size_t target = find_target(traces, ops, [](const Op& op, const OpTrace& t) {
    return op.kind == Op::DELETE && t.height_before >= 4 && t.height_after < t.height_before;
  });
  ASSERT_LT(target, ops.size()) << "no deletion collapsing a fourth level, seed " << SEED + 1;
  fault_every_call(ops, target, traces[target]);
}

TEST_F(IndexFaultTest, EveryCallOfADeletionWhoseReplacementSplits) {
  // Such deletions are rare; the first of a few fixed seeds that has one.
  for (uint32_t seed = SEED; seed < SEED + 10; ++seed) {
    std::vector<Op> ops = random_workload(seed, 300, 300, true);
    std::vector<OpTrace> traces = trace(ops);
    size_t target = find_target(traces, ops, [](const Op& op, const OpTrace& t) {
      return op.kind == Op::DELETE && allocates(t);
    });
    if (target == ops.size()) continue;
    SCOPED_TRACE("seed " + std::to_string(seed));
    fault_every_call(ops, target, traces[target]);
    return;
  }
  FAIL() << "no splitting deletion for seeds " << SEED << " to " << SEED + 9;
}

TEST_F(IndexFaultTest, EveryCallOfACloseThatWritesChangedNodes) {
  std::vector<Op> ops = random_workload(SEED + 3, 200, 60);
  ops.push_back({Op::CLOSE, "", 0});
  std::vector<OpTrace> traces = trace(ops);
  const OpTrace& close = traces.back();
  EXPECT_GE(calls_of(close, IoCall::WRITE), 4) << "the header and several dirty nodes";
  fault_every_call(ops, ops.size() - 1, close);
}

TEST_F(IndexFaultTest, EveryCallOfCreateAndOpen) {
  std::vector<Op> ops = random_workload(SEED + 4, 30, 0);
  ops.push_back({Op::CLOSE, "", 0});
  ops.push_back({Op::OPEN, "", 0});
  std::vector<OpTrace> traces = trace(ops);
  fault_every_call(ops, ops.size() - 1, traces.back());
  fault_every_call(ops, 0, traces.front());
}

}  // namespace
