// A disk that fills while a change is saved, played by write or sync faults
// that say the disk is full, on the journaled layer the program runs on:
// the fatal report stays as it always was, one line after it says that the
// disk is full, which file and what was left of the register, and a new run
// on the files left behind finds the register as that line said.
#include <string>
#include <vector>

#include "notes/notes_fixture.h"
#include "platform/journaled_file_io.h"

namespace {

const char* const SAVE_FAILED =
    "savnotes: the disk is full: notes.idx could not be written; the register is unharmed and "
    "holds every change confirmed so far";
const char* const DATA_SYNC_FAILED =
    "savnotes: the disk is full: notes.dat could not be written; the register is unharmed and "
    "holds every change confirmed so far";
const char* const JOURNAL_KEPT =
    "savnotes: the disk is full: notes.idx could not be written; the change being saved is whole "
    "in notes.idx-journal, and the next start finishes it once the disk has room";
const char* const INDEX_WRITE_REPORT = "\r\n  ERROR WHILE WRITING FILE - Record Number 0\r\n";

// Where the disk fills during the save of one new note.
enum class FillsAt {
  RECORD_WRITE,    // the record's write, so the journal's write fails too
  DATA_SYNC,       // the sync of notes.dat
  INDEX_IN_PLACE,  // notes.idx's own write, after the journal is whole
  // That write alone: the calls after it would go through, so a look at
  // the journal that finished it would be seen.
  INDEX_IN_PLACE_ONCE,
};

struct FullDiskCase {
  const char* name;
  FillsAt at;
  FileFailure failure;  // what the faults say they met
  const char* report;   // on standard output
  std::vector<std::string> notices;
  bool saved;  // the new note is there at the next start
};

const FullDiskCase CASES[] = {
    {"record_write",
     FillsAt::RECORD_WRITE,
     FileFailure::DISK_FULL,
     INDEX_WRITE_REPORT,
     {SAVE_FAILED},
     false},
    {"data_sync",
     FillsAt::DATA_SYNC,
     FileFailure::DISK_FULL,
     "Unable to write notefile\r\n",
     {DATA_SYNC_FAILED},
     false},
    {"index_in_place",
     FillsAt::INDEX_IN_PLACE,
     FileFailure::DISK_FULL,
     INDEX_WRITE_REPORT,
     {JOURNAL_KEPT},
     true},
    {"index_in_place_once",
     FillsAt::INDEX_IN_PLACE_ONCE,
     FileFailure::DISK_FULL,
     INDEX_WRITE_REPORT,
     {JOURNAL_KEPT},
     true},
    // Any other failure is told as it always was, with nothing added.
    {"record_write_not_full",
     FillsAt::RECORD_WRITE,
     FileFailure::OTHER,
     INDEX_WRITE_REPORT,
     {},
     false},
    {"data_sync_not_full",
     FillsAt::DATA_SYNC,
     FileFailure::OTHER,
     "Unable to write notefile\r\n",
     {},
     false},
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class FullDiskTest : public ::testing::TestWithParam<FullDiskCase> {
 protected:
  void SetUp() override {
    reset_register_modules();
    file_io_install(&baseline);
    open_note_files();
    add_note("AAA", "25", "67", "1");
    add_note("BBB", "50", "68", "2");
    close_note_files();
    reset_register_modules();
    file_io_install(nullptr);
  }
  void TearDown() override {
    reset_register_modules();
    file_io_install(nullptr);
  }

  // The register of the baseline's files as a new run opens it, through
  // the journaled layer: its entries by key.
  std::vector<std::string> keys_at_next_start(MemoryFileIo& memory) {
    memory.close_all();
    reset_register_modules();
    JournaledFileIo journal(memory, {NOTE_INDEX_FILE});
    file_io_install(&journal);
    std::vector<std::string> keys;
    {
      ScopedFakePlatform fake;
      open_note_files();
      for (const Registered& r : registered_notes(memory)) keys.push_back(r.key);
      close_note_files();
    }
    reset_register_modules();
    file_io_install(nullptr);
    return keys;
  }

  // The number of the first write to notes.idx itself in the save of NEW,
  // found by a save with no fault.
  long first_index_write() {
    MemoryFileIo memory = copy_of_baseline();
    FaultyFileIo faulty(memory);
    JournaledFileIo journal(faulty, {NOTE_INDEX_FILE});
    file_io_install(&journal);
    ScopedFakePlatform fake;
    open_note_files();
    faulty.reset_counts();
    save_new_note();
    long writes = 0;
    for (const IoCallRecord& call : faulty.log()) {
      if (call.kind != IoCall::WRITE) continue;
      ++writes;
      if (call.handle == note_register().note_index.handle) break;
    }
    close_note_files();
    reset_register_modules();
    file_io_install(nullptr);
    return writes;
  }

  MemoryFileIo copy_of_baseline() {
    MemoryFileIo memory;
    memory.put_file(NOTE_DATA_FILE, baseline.file_bytes(NOTE_DATA_FILE));
    memory.put_file(NOTE_INDEX_FILE, baseline.file_bytes(NOTE_INDEX_FILE));
    return memory;
  }

  static void save_new_note() {
    NoteRecord& note = note_register().note_buffer;
    fill_field(note.serial, "NEW");
    fill_field(note.face_value, "100");
    fill_field(note.issue_year, "69");
    fill_field(note.issue_month, "3");
    register_append(note);
  }

  MemoryFileIo baseline;
};

TEST_P(FullDiskTest, TheReportStaysAndALineSaysWhatTheFullDiskLeft) {
  const FullDiskCase& c = GetParam();
  bool in_place = c.at == FillsAt::INDEX_IN_PLACE || c.at == FillsAt::INDEX_IN_PLACE_ONCE;
  long index_write = in_place ? first_index_write() : 0;
  MemoryFileIo memory = copy_of_baseline();
  FaultyFileIo faulty(memory);
  JournaledFileIo journal(faulty, {NOTE_INDEX_FILE});
  file_io_install(&journal);
  reset_register_modules();
  {
    ScopedFakePlatform fake;
    open_note_files();
    faulty.reset_counts();
    faulty.set_fault_failure(c.failure);
    switch (c.at) {
      case FillsAt::RECORD_WRITE:
        faulty.inject(IoCall::WRITE, 1, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
        break;
      case FillsAt::DATA_SYNC:
        faulty.inject(IoCall::SYNC, 1, FaultMode::FAIL);
        break;
      case FillsAt::INDEX_IN_PLACE:
        ASSERT_GT(index_write, 1);
        faulty.inject(IoCall::WRITE, index_write, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
        break;
      case FillsAt::INDEX_IN_PLACE_ONCE:
        ASSERT_GT(index_write, 1);
        faulty.inject(IoCall::WRITE, index_write, FaultMode::FAIL);
        break;
    }
    int status = -1;
    try {
      save_new_note();
    } catch (const ProcessExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 1) << "the save ended the run";
    EXPECT_EQ(fake->stdout_bytes, c.report);
    EXPECT_EQ(fake->exit_notices, c.notices);
  }
  // Telling the user finished nothing: the journal waits for the next start.
  if (in_place) {
    EXPECT_TRUE(memory.has_file("notes.idx-journal"));
  }
  file_io_install(nullptr);
  std::vector<std::string> expected = {"AAA", "BBB"};
  if (c.saved) expected.push_back("NEW");
  EXPECT_EQ(keys_at_next_start(memory), expected);
}

INSTANTIATE_TEST_SUITE_P(Saves, FullDiskTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
