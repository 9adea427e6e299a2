// The sort index over the copy of the register: whatever order its entries
// are put in, a walk of it must give exactly what inserting the copy's
// records one by one in file order gives, the order the report lists. The
// register here is large enough for a tree of three levels, with a few
// issue months shared by thousands of notes and keys from damaged records.
#include "valuation/reports/sort_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"
#include "notes/register/note_order.h"
#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "support/file_io_twins.h"
#include "valuation/reports/report_fixture.h"

namespace {

using Walk = std::vector<std::pair<std::string, int32_t>>;

Walk walk_of(KeyIndex& index) {
  Walk walk;
  IndexEntry entry;
  index_go_first(index);
  while (index_next(entry, index) == 1) walk.emplace_back(entry.key, entry.rec_pos);
  return walk;
}

// The register's notes: most in three issue months, the rest spread over
// every month, and some with texts no entry writes (a year without its NUL,
// lower case, an empty month).
void fill_register(int notes) {
  std::mt19937 rng(1968);
  NoteRecord& note = note_register().note_buffer;
  for (int i = 0; i < notes; ++i) {
    std::memset(&note, 0, sizeof note);
    // Random, so that the file order of one month's notes is no order of
    // theirs, and unique.
    std::snprintf(note.serial, sizeof note.serial, "S%06u%05u",
                  static_cast<unsigned>(rng() % 1000000), static_cast<unsigned>(i) % 100000u);
    std::strcpy(note.face_value, "100");
    switch (rng() % 10) {
      case 0:
        std::memcpy(note.issue_year, "69x", 3);  // no NUL
        std::strcpy(note.issue_month, "1");
        break;
      case 1:
        std::strcpy(note.issue_year, "6a");
        std::strcpy(note.issue_month, rng() % 2 ? "" : "1x");
        break;
      case 2:
      case 3:
        std::snprintf(note.issue_year, sizeof note.issue_year, "%d", 67 + int(rng() % 4));
        std::snprintf(note.issue_month, sizeof note.issue_month, "%d", 1 + int(rng() % 12));
        break;
      default:
        std::strcpy(note.issue_year, rng() % 2 ? "68" : "70");
        std::strcpy(note.issue_month, rng() % 2 ? "12" : "5");
        break;
    }
    ASSERT_EQ(register_append_uncommitted(note), NoteChange::MADE);
  }
}

TEST_F(ReportTest, TheSortIndexWalksAsTheCopyInsertedInFileOrderWould) {
  fill_register(6000);
  build_sort_data_file();
  build_sort_index();
  SortFiles& s = sort_files();
  ASSERT_GT(s.sort_file, 0);
  ASSERT_TRUE(s.sort_index_open);
  Walk walked = walk_of(s.sort_index);

  // The reference: every record of the copy, in file order, into an index
  // of its own.
  KeyIndex reference;
  index_create("reference.idx", reference, 1);
  NoteRecord record;
  IndexEntry entry;
  for (int32_t position = 0; read_note_record(s.sort_file, position, record);
       position += NOTE_RECORD_SIZE) {
    make_sort_key(record, entry.key);
    entry.rec_pos = position;
    ASSERT_EQ(index_insert(entry, reference), 1);
  }
  ASSERT_GE(reference.header.height, 3) << "a tree deep enough to split at every level";
  ASSERT_GE(s.sort_index.header.height, 3);
  Walk expected = walk_of(reference);
  index_close(reference);

  ASSERT_EQ(walked.size(), 6000u);
  ASSERT_EQ(walked.size(), expected.size());
  for (size_t i = 0; i < walked.size(); ++i)
    ASSERT_EQ(walked[i], expected[i]) << "entry " << i << " of the walk";
}

// A disk that fills while the sort index is built: the index's report is
// as it always was, naming the node that could not be written, and a line
// after it says the disk is full, which file, and that the register is
// unharmed, which its files show. Another failure adds no line.
void build_sort_index_on_failing_writes(ReportPlatform& fake, MemoryFileIo& files,
                                        FileFailure failure,
                                        const std::vector<std::string>& notices) {
  fill_register(2000);
  commit_note_files();
  build_sort_data_file();
  const std::vector<uint8_t> data = files.file_bytes(NOTE_DATA_FILE);
  const std::vector<uint8_t> index = files.file_bytes(NOTE_INDEX_FILE);
  FaultyFileIo faulty(files);
  faulty.set_fault_failure(failure);
  // Past the new file's header and its first nodes.
  faulty.inject(IoCall::WRITE, 20, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
  file_io_install(&faulty);
  int status = -1;
  try {
    build_sort_index();
  } catch (const ProcessExit& exit) {
    status = exit.status;
  }
  file_io_install(&files);
  ASSERT_EQ(status, 1);
  ASSERT_GT(faulty.first_fault().position, 0) << "a node of nsort.idx";
  EXPECT_EQ(fake.stdout_bytes, "\r\n  ERROR WHILE WRITING FILE - Record Number " +
                                   std::to_string(faulty.first_fault().position) + "\r\n");
  EXPECT_EQ(fake.exit_notices, notices);
  EXPECT_EQ(files.file_bytes(NOTE_DATA_FILE), data);
  EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE), index);
  // The run has ended; what it left open is nobody's.
  sort_files_reset();
  index_reset_module();
}

TEST_F(ReportTest, AFullDiskUnderTheSortIndexSaysSoBesideTheReport) {
  build_sort_index_on_failing_writes(
      fake, register_files.files, FileFailure::DISK_FULL,
      {"savnotes: the disk is full: nsort.idx could not be written; the register (notes.dat and "
       "notes.idx) is unharmed"});
}

TEST_F(ReportTest, AnotherWriteFailureUnderTheSortIndexIsToldAsBefore) {
  build_sort_index_on_failing_writes(fake, register_files.files, FileFailure::OTHER, {});
}

}  // namespace
