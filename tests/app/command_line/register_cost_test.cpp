// What the check and the export cost, in bytes read from notes.dat and in
// memory: bounded by the entries of the index and the records they name,
// not by the length of notes.dat. A notes.dat of 4 GiB (a sparse file, as
// `truncate -s 4G` leaves) beside an index of four notes is read and held
// in a few pieces; a register of notes in about as many records is read
// about once. And what an import holds of a file with a line of a gibibyte:
// a row's worth, not the line.
//
// Memory is counted by this program's own operator new, which keeps each
// block's size in front of it: the live bytes and the highest they reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line/csv_export.h"
#include "app/command_line/csv_import.h"
#include "app/command_line/csv_reader.h"
#include "app/command_line/register_check.h"
#include "index/index.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "support/file_io_twins.h"
#include "support/note_bytes.h"
#include "support/register_reset.h"
#include "valuation/values/register_totals.h"

namespace {

size_t live_bytes = 0;
size_t peak_bytes = 0;
// Room in front of each block for its size; keeps the block 16-aligned.
constexpr size_t BLOCK_HEADER = 16;

void* counted_new(size_t n) {
  void* block = std::malloc(n + BLOCK_HEADER);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<size_t*>(block) = n;
  live_bytes += n;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  return static_cast<char*>(block) + BLOCK_HEADER;
}

void counted_delete(void* p) {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - BLOCK_HEADER;
  live_bytes -= *static_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t n) { return counted_new(n); }
void* operator new[](size_t n) { return counted_new(n); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, size_t) noexcept { counted_delete(p); }
// The library's temporary buffers (std::stable_sort's) come from these and go
// back through the sized delete above, so they are counted blocks too.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_delete(p); }

namespace {

// The most memory that was live at once during `run`, above what was live
// before it.
template <typename Run>
size_t peak_memory_of(Run run) {
  size_t before = live_bytes;
  peak_bytes = live_bytes;
  run();
  return peak_bytes - before;
}

// notes.dat as a sparse file over a register in memory: as long as it is
// told to be, its holes reading as zeros and its records where they were
// put; every byte read from it is counted. notes.dat itself must be in the
// files below (empty), for its name, its handle and its lock.
class SparseDataFile : public ForwardingFileIo {
 public:
  SparseDataFile(MemoryFileIo& below, int64_t length) : ForwardingFileIo(below), length_(length) {}

  void put_record(int64_t position, const std::vector<uint8_t>& bytes) {
    records_[position] = bytes;
  }
  int64_t bytes_read() const { return bytes_read_; }

  int64_t index_bytes_read() const { return index_bytes_read_; }

  // The register opened in full, as the notes list opens it.
  int open_file(const char* name) override {
    int handle = ForwardingFileIo::open_file(name);
    if (std::strcmp(name, NOTE_DATA_FILE) == 0) data_handle_ = handle;
    return handle;
  }
  int open_read_only(const char* name) override {
    int handle = ForwardingFileIo::open_read_only(name);
    if (std::strcmp(name, NOTE_DATA_FILE) == 0) data_handle_ = handle;
    if (std::strcmp(name, NOTE_INDEX_FILE) == 0) index_handles_.push_back(handle);
    return handle;
  }
  bool close_file(int handle) override {
    index_handles_.erase(std::remove(index_handles_.begin(), index_handles_.end(), handle),
                         index_handles_.end());
    return ForwardingFileIo::close_file(handle);
  }
  int64_t file_length(int handle) override {
    return handle == data_handle_ ? length_ : ForwardingFileIo::file_length(handle);
  }
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    if (handle != data_handle_) {
      long got = ForwardingFileIo::read_at(handle, position, buffer, n);
      if (got > 0 && std::count(index_handles_.begin(), index_handles_.end(), handle) > 0)
        index_bytes_read_ += got;
      return got;
    }
    if (position >= length_) return 0;
    size_t got =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), length_ - position));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    std::memset(out, 0, got);
    // From the last record that starts at or before `position`.
    auto first = records_.upper_bound(position);
    if (first != records_.begin()) --first;
    for (auto it = first; it != records_.end() && it->first < position + static_cast<int64_t>(got);
         ++it) {
      const auto& [at, bytes] = *it;
      int64_t from = std::max(at, position);
      int64_t to =
          std::min(at + static_cast<int64_t>(bytes.size()), position + static_cast<int64_t>(got));
      if (from < to)
        std::memcpy(out + (from - position), bytes.data() + (from - at),
                    static_cast<size_t>(to - from));
    }
    bytes_read_ += static_cast<int64_t>(got);
    return static_cast<long>(got);
  }

 private:
  int64_t length_;
  std::map<int64_t, std::vector<uint8_t>> records_;
  int data_handle_ = -1;
  std::vector<int> index_handles_;
  int64_t bytes_read_ = 0;
  int64_t index_bytes_read_ = 0;
};

constexpr int64_t FOUR_GIB = int64_t{4} << 30;

class RegisterCostTest : public ::testing::Test {
 protected:
  // notes.dat of `length` bytes holding a note at each position given,
  // beside an index of exactly those notes.
  void lay_out(int64_t length, const std::vector<std::pair<std::string, int64_t>>& notes) {
    files_.put_file(NOTE_DATA_FILE, {});
    sparse_ = std::make_unique<SparseDataFile>(files_, length);
    KeyIndex index;
    index_create(NOTE_INDEX_FILE, index, 1);
    for (const auto& [serial, position] : notes) {
      sparse_->put_record(position, record_bytes({serial.c_str(), "100", "67", "1"}));
      IndexEntry entry;
      std::snprintf(entry.key, sizeof entry.key, "%s", serial.c_str());
      entry.rec_pos = static_cast<int32_t>(position);
      ASSERT_EQ(index_insert(entry, index), 1);
    }
    index_close(index);
    file_io_install(sparse_.get());
  }
  void TearDown() override { file_io_install(&files_); }

  InMemoryRegister memory_;
  MemoryFileIo& files_ = memory_.files;
  std::unique_ptr<SparseDataFile> sparse_;
};

// Three notes at the start and one near 2 GiB, the furthest a position
// reaches, in a notes.dat of 4 GiB.
const std::vector<std::pair<std::string, int64_t>> SPREAD_NOTES = {
    {"A1", 0}, {"B2", 25}, {"C3", 50}, {"Z9", 2'000'000'000}};

TEST_F(RegisterCostTest, TheCheckOfAHugeSparseDataFileCostsWhatItsEntriesName) {
  ASSERT_NO_FATAL_FAILURE(lay_out(FOUR_GIB, SPREAD_NOTES));
  RegisterCheck result;
  size_t peak = peak_memory_of([&] { result = register_check(); });
  EXPECT_EQ(result.status, 0) << ::testing::PrintToString(result.lines);
  ASSERT_GE(result.lines.size(), 4u);
  EXPECT_EQ(result.lines[result.lines.size() - 4], "notes registered: 4");
  EXPECT_EQ(result.lines[result.lines.size() - 2],
            "records named by no entry (deleted or replaced notes): 171798687");
  EXPECT_LE(sparse_->bytes_read(), 256 * 1024);
  EXPECT_LE(peak, size_t{1} << 20);
}

TEST_F(RegisterCostTest, TheExportOfAHugeSparseDataFileCostsWhatItsEntriesName) {
  ASSERT_NO_FATAL_FAILURE(lay_out(FOUR_GIB, SPREAD_NOTES));
  std::ostringstream out;
  std::string refusal;
  int status = -1;
  size_t peak =
      peak_memory_of([&] { status = csv_export(CalendarMonth::of(1991, 11), out, refusal); });
  EXPECT_EQ(status, 0) << refusal;
  const std::string row = ",100,1967,1,Nov 1991,443.08,81.00,362.08,447.01,,,yes,6.96\r\n";
  EXPECT_EQ(out.str(),
            CSV_EXPORT_HEADER + ("Z9" + row) + ("C3" + row) + ("B2" + row) + ("A1" + row));
  EXPECT_LE(sparse_->bytes_read(), 512 * 1024);
  EXPECT_LE(peak, size_t{1} << 20);
}

// The last record an entry can name starts at the last multiple of 25 below
// 2^31 and ends past it. In a notes.dat long enough to hold it whole, the
// check, the export and the register's totals all take it as the note it is.
TEST_F(RegisterCostTest, TheRecordAtTheLastPositionAnEntryReachesIsWholeToEveryReader) {
  constexpr int64_t LAST = int64_t{INT32_MAX} / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE;
  ASSERT_NO_FATAL_FAILURE(lay_out(FOUR_GIB, {{"A1", 0}, {"Z9", LAST}}));
  RegisterCheck result = register_check();
  EXPECT_EQ(result.status, 0) << ::testing::PrintToString(result.lines);

  std::ostringstream out;
  std::string refusal;
  EXPECT_EQ(csv_export(CalendarMonth::of(1991, 11), out, refusal), 0) << refusal;
  const std::string row = ",100,1967,1,Nov 1991,443.08,81.00,362.08,447.01,,,yes,6.96\r\n";
  EXPECT_EQ(out.str(), CSV_EXPORT_HEADER + ("Z9" + row) + ("A1" + row));

  open_note_files();
  RegisterTotals totals = register_totals(CalendarMonth::of(1991, 11));
  close_note_files();
  EXPECT_EQ(totals.notes, 2);
  EXPECT_EQ(totals.valued.note_count, 2);
  EXPECT_EQ(totals.left_out, 0);
}

// A register of notes in as many records, as the program leaves it: the
// check reads notes.dat and notes.idx once each, the export notes.dat once
// and notes.idx twice (the judging walk, then the rows'), in large pieces,
// however many notes there are: more than the 65,536 entries a slice of
// the entry-by-entry reading holds, each slice of which reads about the
// whole of notes.dat again.
TEST_F(RegisterCostTest, ARegisterOfNotesInAsManyRecordsIsReadOnce) {
  for (int count : {20000, 150000}) {
    SCOPED_TRACE(count);
    std::vector<std::pair<std::string, int64_t>> notes;
    for (int n = 0; n < count; ++n) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "Q%07d", static_cast<int>((int64_t{n} * 7919) % count));
      notes.push_back({serial, int64_t{n} * NOTE_RECORD_SIZE});
    }
    const int64_t length = int64_t{count} * NOTE_RECORD_SIZE;
    ASSERT_NO_FATAL_FAILURE(lay_out(length, notes));
    const int64_t index_length = static_cast<int64_t>(files_.file_size(NOTE_INDEX_FILE));
    EXPECT_EQ(register_check().status, 0);
    EXPECT_LE(sparse_->bytes_read(), length + 64 * 1024) << "the check";
    EXPECT_LE(sparse_->index_bytes_read(), index_length) << "the check";
    int64_t data_by_check = sparse_->bytes_read();
    int64_t index_by_check = sparse_->index_bytes_read();
    std::ostringstream out;
    std::string refusal;
    EXPECT_EQ(csv_export(CalendarMonth::of(1991, 11), out, refusal), 0) << refusal;
    EXPECT_LE(sparse_->bytes_read() - data_by_check, length + 64 * 1024) << "the export";
    // And the byte that shows notes.idx can be read at all.
    EXPECT_LE(sparse_->index_bytes_read() - index_by_check, 2 * index_length + 1) << "the export";
    file_io_install(&files_);
  }
}

// The file: a header, a good row, then a line of `line_bytes` letters, in
// pieces as a pipe gives them.
class LongLineSource : public ImportSource {
 public:
  explicit LongLineSource(size_t line_bytes) : left_(line_bytes) {}
  long read(void* buffer, size_t n) override {
    char* out = static_cast<char*>(buffer);
    if (!header_sent_) {
      header_sent_ = true;
      const char* start = "Serial,Face value,Issue year,Issue month\nA1,25,67,1\n";
      size_t length = std::strlen(start);
      std::memcpy(out, start, length);
      return static_cast<long>(length);
    }
    if (left_ == 0) {
      if (ended_) return 0;
      ended_ = true;
      out[0] = '\n';
      return 1;
    }
    size_t count = std::min({n, left_, size_t{64} << 10});
    std::memset(out, 'x', count);
    left_ -= count;
    return static_cast<long>(count);
  }

 private:
  bool header_sent_ = false;
  bool ended_ = false;
  size_t left_;
};

TEST_F(RegisterCostTest, AnImportOfALineOfAGibibyteHoldsARowsWorth) {
  LongLineSource source(size_t{1} << 30);
  ImportOptions options;
  options.file_name = "long.csv";
  ImportResult result;
  size_t peak = peak_memory_of([&] { result = csv_import(source, options); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors.front(), "long.csv:3: Serial: the row is longer than 1 MiB");
  // The reading buffer and a row at the limit, each of a mebibyte, and
  // what their growth holds for a moment.
  EXPECT_LT(peak, 5 * CSV_ROW_LIMIT);
}

}  // namespace
