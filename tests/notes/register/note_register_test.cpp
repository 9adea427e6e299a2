// The register's files: opening or creating them at start, the refusals
// that keep an existing register whole, appending a note and taking it back
// when its record cannot be written, and loading a record.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "notes/notes_fixture.h"
#include "platform/journaled_file_io.h"
#include "support/leftover_journal.h"

namespace {

// A register of two notes, committed and closed, as a previous run leaves it.
void make_register_of_two(MemoryFileIo& files) {
  open_note_files();
  add_note("AAA", "25", "67", "1");
  add_note("BBB", "50", "68", "2");
  close_note_files();
  reset_register_modules();
  ASSERT_EQ(files.open_handles(), 0u);
}

// Start-up on its own: no windows are needed until a dialog runs.
class RegisterOpenTest : public ::testing::Test {
 protected:
  // The exit status, or -1 when open_note_files returned.
  int open_status() {
    try {
      open_note_files();
    } catch (const ProcessExit& exit) {
      return exit.status;
    }
    return -1;
  }

  InMemoryRegister register_files;
  ScopedFakePlatform fake;
  MemoryFileIo& files = register_files.files;
};

TEST_F(RegisterOpenTest, FirstStartCreatesAnEmptyDataFileAndAnEmptyCommittedIndex) {
  ASSERT_EQ(open_status(), -1);
  EXPECT_TRUE(files.has_file(NOTE_DATA_FILE));
  EXPECT_TRUE(data_bytes(files).empty());
  EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE).size(), static_cast<size_t>(HEADER_SIZE))
      << "the empty index is on disk before the first note";
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
  EXPECT_TRUE(registered_notes(files).empty());
  close_note_files();
}

TEST_F(RegisterOpenTest, ARegisterOpensAgainWithEveryNoteAndItsLockGoesWithTheClose) {
  make_register_of_two(files);
  std::vector<uint8_t> data = data_bytes(files);
  ASSERT_EQ(open_status(), -1);
  EXPECT_EQ(registered_notes(files),
            (std::vector<Registered>{{"AAA", 0, {"AAA", "25", "67", "1"}},
                                     {"BBB", 25, {"BBB", "50", "68", "2"}}}));
  EXPECT_EQ(data_bytes(files), data);
  close_note_files();
  reset_register_modules();
  EXPECT_EQ(open_status(), -1) << "a closed register is not locked";
  close_note_files();
}

// notes.dat moved away or lost beside its index: a new register over it
// would empty the index of every note, so the start refuses and changes
// nothing, whatever about the index keeps it from being one of no notes. A
// journal beside is found before the journaled layer could finish it.
TEST_F(RegisterOpenTest, AMissingDataFileBesideAnIndexThatMayHoldNotesIsRefused) {
  const std::string refusal =
      "savnotes: notes.dat is missing but notes.idx is not an empty index; put notes.dat back, "
      "or remove notes.idx to start a new register";
  make_register_of_two(files);
  ASSERT_TRUE(files.remove_file(NOTE_DATA_FILE));
  const std::vector<uint8_t> two_notes = files.file_bytes(NOTE_INDEX_FILE);
  std::vector<uint8_t> damaged = two_notes;
  damaged[4] = 0x7F;  // the root's `used`, beyond the entries it holds
  struct Case {
    const char* name;
    std::function<void()> lay_out;
  };
  const Case cases[] = {
      {"an index of two notes", [&] { files.put_file(NOTE_INDEX_FILE, two_notes); }},
      {"an index that fails its checks", [&] { files.put_file(NOTE_INDEX_FILE, damaged); }},
      {"an index cut short of its header",
       [&] {
         files.put_file(NOTE_INDEX_FILE,
                        std::vector<uint8_t>(two_notes.begin(), two_notes.begin() + 100));
       }},
      {"an empty index with a journal of a save cut short",
       [&] {
         files.put_file(NOTE_INDEX_FILE, two_notes);
         leave_journal_of_notes_index(files, damaged);
         KeyIndex index;
         index_create(NOTE_INDEX_FILE, index, 1);
         index_close(index);
       }},
      // Last: the name stays unopenable.
      {"an index that cannot be opened", [&] { files.put_unopenable(NOTE_INDEX_FILE); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.remove_file(NOTE_INDEX_FILE);
    files.remove_file("notes.idx-journal");
    c.lay_out();
    const std::vector<uint8_t> index = files.file_bytes(NOTE_INDEX_FILE);
    const std::vector<uint8_t> journal = files.file_bytes("notes.idx-journal");
    const bool had_journal = files.has_file("notes.idx-journal");
    (*fake).exit_notices.clear();
    // As the full-screen program has it: the journaled layer over the files.
    FaultyFileIo below(files);
    JournaledFileIo layer(below, {NOTE_INDEX_FILE});
    {
      SeamSwap seam(layer, files);
      EXPECT_EQ(open_status(), 1);
    }
    EXPECT_EQ((*fake).exit_notices, std::vector<std::string>{refusal});
    for (IoCall kind : ALL_IO_CALLS)
      if (io_call_for_writing(kind)) {
        EXPECT_EQ(below.count(kind), 0) << io_call_name(kind);
      }
    EXPECT_FALSE(files.has_file(NOTE_DATA_FILE));
    EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE), index);
    EXPECT_EQ(files.has_file("notes.idx-journal"), had_journal);
    EXPECT_EQ(files.file_bytes("notes.idx-journal"), journal);
    EXPECT_EQ(files.open_handles(), 0u);
    reset_register_modules();
  }
}

// An index that holds no note loses nothing: beside a missing notes.dat it
// is made afresh, as at a first start. A sound one whose notes were all
// deleted keeps free nodes, and only its walk shows it empty.
TEST_F(RegisterOpenTest, AMissingDataFileBesideAnIndexOfNoNotesStartsANewRegister) {
  KeyIndex index;
  index_create(NOTE_INDEX_FILE, index, 1);
  for (int n = 0; n < 200; ++n) {
    IndexEntry entry;
    std::snprintf(entry.key, sizeof entry.key, "Q%06d", n);
    entry.rec_pos = n * NOTE_RECORD_SIZE;
    ASSERT_EQ(index_insert(entry, index), 1);
  }
  for (int n = 0; n < 200; ++n) {
    IndexEntry entry;
    std::snprintf(entry.key, sizeof entry.key, "Q%06d", n);
    entry.rec_pos = n * NOTE_RECORD_SIZE;
    ASSERT_EQ(index_delete(entry, index), 1);
  }
  index_close(index);
  const std::vector<uint8_t> emptied = files.file_bytes(NOTE_INDEX_FILE);
  ASSERT_GT(emptied.size(), static_cast<size_t>(HEADER_SIZE)) << "free nodes are kept";
  ASSERT_TRUE(index_check(NOTE_INDEX_FILE).empty());
  for (bool zero_bytes : {false, true}) {
    SCOPED_TRACE(zero_bytes ? "an index of 0 bytes" : "a sound index of no entries");
    files.put_file(NOTE_INDEX_FILE, zero_bytes ? std::vector<uint8_t>{} : emptied);
    reset_register_modules();
    ASSERT_EQ(open_status(), -1);
    EXPECT_TRUE(data_bytes(files).empty());
    EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
    EXPECT_TRUE(registered_notes(files).empty());
    close_note_files();
    files.remove_file(NOTE_DATA_FILE);
  }
}

TEST_F(RegisterOpenTest, AnEmptyDataFileWithoutItsIndexGetsAFreshIndex) {
  // A first start that ended before its index was on disk.
  files.put_file(NOTE_DATA_FILE, {});
  ASSERT_EQ(open_status(), -1);
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
  EXPECT_TRUE(registered_notes(files).empty());
  close_note_files();
}

// The names the register makes and the names whose directory entries it
// makes stable, in order.
class NameRecorder : public ForwardingFileIo {
 public:
  using ForwardingFileIo::ForwardingFileIo;
  int create_file(const char* name) override {
    calls.push_back(std::string("create ") + name);
    return ForwardingFileIo::create_file(name);
  }
  int create_new_file(const char* name) override {
    calls.push_back(std::string("create ") + name);
    return ForwardingFileIo::create_new_file(name);
  }
  bool sync_directory_of(const char* name) override {
    calls.push_back(std::string("sync directory of ") + name);
    return ForwardingFileIo::sync_directory_of(name);
  }
  std::vector<std::string> calls;
};

// Each file a start makes has its directory entry made stable under its
// own name before the start returns, where the seam can follow a link the
// user put in its place to the directory the file is really made in.
TEST_F(RegisterOpenTest, EveryFileAStartMakesHasItsNameSynced) {
  const std::vector<std::string> both = {"create notes.dat", "sync directory of notes.dat",
                                         "create notes.idx", "sync directory of notes.idx"};
  const std::vector<std::string> index_only = {"create notes.idx", "sync directory of notes.idx"};
  for (bool data_there : {false, true}) {
    SCOPED_TRACE(data_there ? "an empty notes.dat without its index" : "the first start");
    reset_register_modules();
    MemoryFileIo memory;
    if (data_there) memory.put_file(NOTE_DATA_FILE, {});
    NameRecorder recorder(memory);
    SeamSwap seam(recorder, files);
    ASSERT_EQ(open_status(), -1);
    EXPECT_EQ(recorder.calls, data_there ? index_only : both);
    close_note_files();
  }
}

TEST_F(RegisterOpenTest, NotesWithoutTheirIndexEndTheRunAndStayAsTheyWere) {
  make_register_of_two(files);
  std::vector<uint8_t> data = data_bytes(files);
  ASSERT_TRUE(files.remove_file(NOTE_INDEX_FILE));
  EXPECT_EQ(open_status(), 1);
  EXPECT_NE((*fake).stdout_bytes.find("CANNOT OPEN/CLOSE FILE"), std::string::npos)
      << (*fake).stdout_bytes;
  EXPECT_EQ(data_bytes(files), data);
  EXPECT_FALSE(files.has_file(NOTE_INDEX_FILE)) << "no index is made up for notes";
}

TEST_F(RegisterOpenTest, ADataFileThatCannotBeOpenedIsNeverEmptied) {
  make_register_of_two(files);
  std::vector<uint8_t> data = data_bytes(files);
  std::vector<uint8_t> index = files.file_bytes(NOTE_INDEX_FILE);

  // Open fails once (a passing failure; creating the file would succeed).
  FaultyFileIo faulty(files);
  {
    SeamSwap seam(faulty, files);
    faulty.inject(IoCall::OPEN, 1, FaultMode::FAIL);
    EXPECT_EQ(open_status(), 1);
  }
  EXPECT_EQ(faulty.count(IoCall::CREATE), 0);
  EXPECT_EQ(faulty.count(IoCall::WRITE), 0);
  EXPECT_EQ((*fake).stdout_bytes, "Unable to open notefile\r\n");
  EXPECT_EQ(data_bytes(files), data);
  EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE), index);

  // A name that can be neither opened nor created (a directory).
  reset_register_modules();
  (*fake).stdout_bytes.clear();
  files.put_unopenable(NOTE_DATA_FILE);
  EXPECT_EQ(open_status(), 1);
  EXPECT_EQ((*fake).stdout_bytes, "Unable to open notefile\r\n");
  EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE), index);
}

TEST_F(RegisterOpenTest, ASecondOpenOfALockedRegisterIsRefusedAndChangesNothing) {
  for (bool empty_data : {false, true}) {
    SCOPED_TRACE(empty_data ? "empty register" : "register of two");
    if (empty_data) {
      ASSERT_EQ(open_status(), -1);
    } else {
      make_register_of_two(files);
      ASSERT_EQ(open_status(), -1);
    }
    std::vector<uint8_t> data = data_bytes(files);
    std::vector<uint8_t> index = files.file_bytes(NOTE_INDEX_FILE);

    // A second copy: its own register objects, the first copy's handle still
    // open and locked.
    note_register_reset();
    FaultyFileIo faulty(files);
    {
      SeamSwap seam(faulty, files);
      EXPECT_EQ(open_status(), 1);
    }
    EXPECT_EQ(faulty.count(IoCall::CREATE), 0);
    EXPECT_EQ(faulty.count(IoCall::WRITE), 0);
    ASSERT_EQ((*fake).exit_notices.size(), 1u);
    EXPECT_NE((*fake).exit_notices[0].find("in use"), std::string::npos);
    EXPECT_TRUE((*fake).stdout_bytes.empty()) << "nothing shows on the screen";
    EXPECT_EQ(data_bytes(files), data);
    EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE), index);

    files.close_all();
    reset_register_modules();
    files.remove_file(NOTE_DATA_FILE);
    files.remove_file(NOTE_INDEX_FILE);
    (*fake).exit_notices.clear();
  }
}

// ---- Appending ----------------------------------------------------------

class AppendTest : public NotesTest {};

TEST_F(AppendTest, RecordsGoOneAfterAnotherAndARepeatedSerialGetsItsOwnEntry) {
  add_note("abc-1", "25", "67", "1");
  add_note("ZED", "50", "68", "2");
  add_note("ABC-1", "75", "69", "3");
  EXPECT_EQ(data_length(), 75u);
  // The key is upper-cased; the record keeps the serial as the buffer held
  // it. Equal keys are walked newest first.
  EXPECT_EQ(notes(), (std::vector<Registered>{{"ABC-1", 50, {"ABC-1", "75", "69", "3"}},
                                              {"ABC-1", 0, {"abc-1", "25", "67", "1"}},
                                              {"ZED", 25, {"ZED", "50", "68", "2"}}}));
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
}

TEST_F(AppendTest, ARecordThatCannotBeWrittenWholeTakesItsKeyBackOut) {
  add_note("AAA", "25", "67", "1");
  const std::vector<Registered> before = notes();

  for (FaultMode mode : {FaultMode::FAIL, FaultMode::SHORTEN}) {
    SCOPED_TRACE(mode == FaultMode::FAIL ? "failed write" : "short write");
    FaultyFileIo faulty(files());
    SeamSwap seam(faulty, files());
    NoteRecord& note = note_register().note_buffer;
    std::strcpy(note.serial, "LOST");
    faulty.inject(IoCall::WRITE, 1, mode);
    EXPECT_EQ(register_append(note), NoteChange::NOT_WRITTEN);
    ASSERT_EQ(faulty.faults_delivered(), 1);
    EXPECT_EQ(faulty.first_fault().size, static_cast<size_t>(NOTE_RECORD_SIZE))
        << "the fault hit the record, not the index";
    EXPECT_EQ(notes(), before);
    EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
  }

  // The next note goes after whatever a short write left at the end, at a
  // whole-record position, and the earlier note is untouched.
  add_note("NEXT", "100", "70", "12");
  std::vector<Registered> after = notes();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1].key, "NEXT");
  EXPECT_EQ(after[1].rec_pos % NOTE_RECORD_SIZE, 0);
  EXPECT_EQ(after[1].note, (NoteFields{"NEXT", "100", "70", "12"}));
}

// A change's commit syncs notes.dat only when a record was written since
// the last one: the sync is what makes a new record durable before its
// entry, and a delete writes none.
TEST_F(AppendTest, ACommitSyncsTheDataFileOnlyAfterARecordWasWritten) {
  add_note("AAA", "25", "67", "1");
  add_note("BBB", "50", "68", "2");
  auto data_syncs = [](const FaultyFileIo& faulty) {
    return std::count_if(faulty.log().begin(), faulty.log().end(), [](const IoCallRecord& call) {
      return call.kind == IoCall::SYNC && call.handle == note_register().note_file;
    });
  };
  FaultyFileIo faulty(files());
  SeamSwap seam(faulty, files());

  IndexEntry entry{};
  std::strcpy(entry.key, "AAA");
  entry.rec_pos = 0;
  ASSERT_EQ(register_delete(entry), NoteChange::MADE);
  EXPECT_EQ(data_syncs(faulty), 0) << "a delete wrote no record";
  EXPECT_GT(faulty.count(IoCall::SYNC), 0) << "the index was committed";

  std::strcpy(note_register().note_buffer.serial, "CCC");
  ASSERT_EQ(register_append(note_register().note_buffer), NoteChange::MADE);
  EXPECT_EQ(data_syncs(faulty), 1);
  commit_note_files();
  EXPECT_EQ(data_syncs(faulty), 1) << "nothing written since the last sync";
  EXPECT_EQ(notes().size(), 2u);
}

TEST_F(AppendTest, ADataFileWhoseLengthIsUnknownAddsNothingAndSaysSo) {
  FaultyFileIo faulty(files());
  SeamSwap seam(faulty, files());
  faulty.inject(IoCall::LENGTH, 1, FaultMode::FAIL);
  std::strcpy(note_register().note_buffer.serial, "AAA");
  EXPECT_EQ(register_append(note_register().note_buffer), NoteChange::SEEK_ERROR);
  EXPECT_EQ(faulty.count(IoCall::WRITE), 0);
  EXPECT_TRUE(notes().empty());
}

TEST_F(AppendTest, ARecordIsLoadedOnlyWhenItLiesWholeInTheFile) {
  add_note("AAA", "25", "67", "1");
  add_note("BBB", "50", "68", "2");
  NoteRecord& buffer = note_register().note_buffer;
  ASSERT_TRUE(load_note(25));
  EXPECT_EQ(fields_of(buffer), (NoteFields{"BBB", "50", "68", "2"}));
  // At the end, past it, across it, and at a negative position: the buffer
  // is cleared rather than left with the note loaded before.
  for (int32_t position : {50, 1000, 40, -25}) {
    SCOPED_TRACE(position);
    ASSERT_TRUE(load_note(0));
    EXPECT_FALSE(load_note(position));
    EXPECT_EQ(fields_of(buffer), (NoteFields{}));
  }
}

}  // namespace

// ---- Many notes at once ---------------------------------------------------

// A length the data file only claims to have, so that a test can stand at
// the end of what 32-bit positions name without a file of gigabytes.
class ClaimedDataLength : public ForwardingFileIo {
 public:
  ClaimedDataLength(FileIo& inner, int64_t length) : ForwardingFileIo(inner), length_(length) {}
  int64_t file_length(int handle) override {
    return handle == note_register().note_file ? length_ : ForwardingFileIo::file_length(handle);
  }

 private:
  int64_t length_;
};

NoteRecord record_of(const char* serial, const char* face, const char* year, const char* month) {
  NoteRecord note{};
  std::strcpy(note.serial, serial);
  std::strcpy(note.face_value, face);
  std::strcpy(note.issue_year, year);
  std::strcpy(note.issue_month, month);
  return note;
}

// The records go in one after another after a torn one, the i-th note at
// the i-th place whatever order the keys go in; among keys of one serial
// the one inserted later is walked first, as when they are entered one by
// one.
TEST_F(AppendTest, ManyNotesAtOnceGoOneAfterAnotherAndTheirKeysInTheOrderGiven) {
  add_note("MMM", "25", "67", "1");
  std::vector<uint8_t> torn = data_bytes(files());
  torn.resize(torn.size() + 10, 'x');
  files().put_file(NOTE_DATA_FILE, torn);
  const std::vector<NoteRecord> batch = {
      record_of("ZZZ", "50", "68", "2"), record_of("AAA", "75", "69", "3"),
      record_of("MMM", "100", "70", "4"), record_of("AAA", "200", "70", "5")};
  ASSERT_EQ(register_append_batch(batch, {1, 3, 0, 2}), NoteChange::MADE);
  ASSERT_TRUE(note_data_synced());
  commit_note_files();
  EXPECT_EQ(notes(), (std::vector<Registered>{{"AAA", 125, {"AAA", "200", "70", "5"}},
                                              {"AAA", 75, {"AAA", "75", "69", "3"}},
                                              {"MMM", 100, {"MMM", "100", "70", "4"}},
                                              {"MMM", 0, {"MMM", "25", "67", "1"}},
                                              {"ZZZ", 50, {"ZZZ", "50", "68", "2"}}}));
  EXPECT_EQ(data_length(), 150u);
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
}

// Notes past what 32-bit positions can name are refused before anything is
// changed: here the first could go at the last position there is, the
// second could not.
TEST_F(AppendTest, ManyNotesPastThe32BitPositionsChangeNothing) {
  const std::vector<uint8_t> index = files().file_bytes(NOTE_INDEX_FILE);
  const int64_t last_record = INT32_MAX / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE - NOTE_RECORD_SIZE;
  const std::vector<NoteRecord> two = {record_of("A", "25", "67", "1"),
                                       record_of("B", "25", "67", "1")};
  for (int64_t length : {last_record, last_record - 1}) {
    SCOPED_TRACE(length);
    ClaimedDataLength claimed(files(), length);
    SeamSwap seam(claimed, files());
    FaultyFileIo counting(claimed);
    SeamSwap counted(counting, claimed);
    EXPECT_EQ(register_append_batch(two, {0, 1}), NoteChange::SEEK_ERROR);
    EXPECT_EQ(counting.count(IoCall::WRITE), 0);
  }
  EXPECT_EQ(files().file_bytes(NOTE_INDEX_FILE), index);
  EXPECT_TRUE(notes().empty());
}
