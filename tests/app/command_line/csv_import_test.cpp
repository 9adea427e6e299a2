// The CSV import on in-memory registers under the journaled layer, as the
// program runs it: what an import adds and where, a table of bad files
// that change nothing (an empty directory stays empty, a register keeps its
// bytes), the matching of the file's notes against those registered, the
// refusals, a failed write that leaves the register as it was, and the
// lines an index failure in the middle of an import is told with.
#include "app/command_line/csv_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line/csv_reader.h"
#include "app/command_line/register_check.h"
#include "index/index.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/leftover_journal.h"
#include "support/register_reset.h"
#include "support/stored_notes.h"
#include "support/text_import_source.h"

namespace {

// A source that fails after handing out its bytes.
class FailingSource : public ImportSource {
 public:
  long read(void*, size_t) override { return -1; }
};

const std::string HEADER = "Serial,Face value,Issue year,Issue month\r\n";

// The register as a user sees it: each entry's key with the texts of the
// record it names and the record's position, in index order.
struct Note {
  std::string key;
  int32_t position;
  std::string record;  // the 25 bytes
  bool operator==(const Note&) const = default;
};

std::string record_of(const char* serial, const char* face, const char* year, const char* month) {
  std::vector<uint8_t> bytes = record_bytes({serial, face, year, month});
  return std::string(bytes.begin(), bytes.end());
}

void PrintTo(const Note& note, std::ostream* os) {
  *os << note.key << "@" << note.position << ":";
  for (char c : note.record) *os << (c == '\0' ? '.' : c);
}

class CsvImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_register_modules();
    file_io_install(&layer);
  }
  void TearDown() override {
    reset_register_modules();
    file_io_install(nullptr);
  }

  // One run of `savnotes --import csv notes.csv` on the file's bytes.
  ImportResult import(const std::string& csv, bool allow_duplicates = false,
                      size_t piece = 1 << 20) {
    TextSource source(csv, piece);
    ImportOptions options;
    options.file_name = "notes.csv";
    options.allow_duplicates = allow_duplicates;
    size_t handles = files.open_handles();
    ImportResult result = csv_import(source, options);
    EXPECT_EQ(files.open_handles(), handles) << "the import left a handle open";
    reset_register_modules();
    return result;
  }

  // Notes entered one by one, each committed, as the entry dialog makes them.
  void enter(const std::vector<NoteTextsIn>& notes) {
    open_note_files();
    for (const NoteTextsIn& note : notes)
      add_note(note.serial, note.face_value, note.year, note.month);
    close_note_files();
    reset_register_modules();
  }

  std::vector<Note> notes() {
    std::vector<Note> all;
    if (note_files_open() != NoteFilesOpening::OPENED) {
      ADD_FAILURE() << "the register did not open";
      return all;
    }
    KeyIndex& index = note_register().note_index;
    index_go_first(index);
    IndexEntry entry;
    while (index_next(entry, index) == 1) {
      NoteRecord record;
      EXPECT_TRUE(read_note_record(note_register().note_file, entry.rec_pos, record));
      all.push_back({entry.key, entry.rec_pos,
                     std::string(reinterpret_cast<const char*>(&record), sizeof record)});
    }
    close_note_files();
    reset_register_modules();
    return all;
  }

  std::map<std::string, std::vector<uint8_t>> snapshot() {
    std::map<std::string, std::vector<uint8_t>> all;
    for (const char* name : {"notes.dat", "notes.idx", "notes.idx-journal"})
      if (files.has_file(name)) all[name] = files.file_bytes(name);
    return all;
  }

  void expect_sound() {
    file_io_install(&files);
    RegisterCheck check = register_check();
    file_io_install(&layer);
    EXPECT_EQ(check.status, 0) << (check.lines.empty() ? check.refusal : check.lines.back());
  }

  ScopedFakePlatform platform;
  MemoryFileIo files;
  JournaledFileIo layer{files, {NOTE_INDEX_FILE}};
};

// An export's rows as a spreadsheet might keep them: the columns in another
// order among others, a byte-order mark, LF line ends, quotes, blanks, the
// forms of each field. The records go to notes.dat in the file's order;
// the index holds them by serial.
TEST_F(CsvImportTest, AddsTheNotesOfAFileToANewRegisterInOneGo) {
  const std::string csv =
      "\xEF\xBB\xBF"
      "Issue Month,Remark,SERIAL,face value,  issue year  \n"
      "may,\"a remark, with a comma\",q100,\"$1,000.00\",1967\n"
      "12,,\"W,1\",25,70\n"
      "09,\"two\nlines\",N\xC3\xA9\xC3\x9F\xC2\xBD,10000.00,69\n"
      "Feb,,A  1,50,1968\n";
  for (size_t piece : {size_t{1} << 20, size_t{3}}) {
    SCOPED_TRACE(piece);
    files = MemoryFileIo();
    ImportResult result = import(csv, false, piece);
    ASSERT_EQ(result.status, 0) << (result.errors.empty() ? "" : result.errors.front());
    EXPECT_EQ(result.summary, "4 notes added, 0 rows skipped as already registered");
    EXPECT_TRUE(result.errors.empty());
    EXPECT_EQ(notes(), (std::vector<Note>{
                           {"A  1", 75, record_of("A  1", "50", "68", "2")},
                           {"N\x82\xE1\xAB", 50, record_of("N\x82\xE1\xAB", "10000", "69", "9")},
                           {"Q100", 0, record_of("Q100", "1000", "67", "5")},
                           {"W,1", 25, record_of("W,1", "25", "70", "12")},
                       }));
    EXPECT_EQ(files.file_size("notes.dat"), 100u);
    expect_sound();
  }
}

// A header alone is the export of an empty register: nothing to add, and
// the register it would go into is made, as a first start makes it.
TEST_F(CsvImportTest, AHeaderAloneAddsNothing) {
  ImportResult result = import(HEADER);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.summary, "0 notes added, 0 rows skipped as already registered");
  EXPECT_TRUE(notes().empty());
  EXPECT_EQ(files.file_size("notes.dat"), 0u);
  expect_sound();
}

struct BadFile {
  const char* name;
  std::string csv;
  std::vector<std::string> errors;
};

std::string rows(int count, const std::string& row) {
  std::string all;
  for (int i = 0; i < count; ++i) all += row;
  return all;
}

const BadFile BAD_FILES[] = {
    {"empty_file",
     "",
     {"notes.csv:1: header: the file holds no header row; the first row names the columns, "
      "among them Serial, Face value, Issue year and Issue month",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"empty_lines_only",
     "\n\r\n\n",
     {"notes.csv:1: header: the file holds no header row; the first row names the columns, among "
      "them Serial, Face value, Issue year and Issue month",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"header_without_issue_month",
     "Serial,Face value,Issue year,Month\r\nA1,25,1967,1\r\n",
     {"notes.csv:1: header: no Issue month column",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"header_naming_a_column_twice",
     "Serial,Face value,Issue year,Issue month,serial\r\n",
     {"notes.csv:1: header: Serial is named twice, as columns 1 and 5",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"header_that_is_not_utf8",
     "Serial,Face value,Issue year,Issue month,Valeur \xE0 l'\xE9mission\r\n",
     {"notes.csv:1: header: bytes that are not UTF-8",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"every_field_wrong",
     HEADER + "A1,25,1967,1\r\nABCDEFGHIJKLM,150,1971,13\r\n",
     {"notes.csv:3: Serial: 'ABCDEFGHIJKLM' has 13 characters; a serial has at most 12",
      "notes.csv:3: Face value: '150' is not one of the face values 25, 50, 75, 100, 200, 500, "
      "1000, 5000 and 10000 (written 100, $100 or 100.00)",
      "notes.csv:3: Issue year: '1971' is not an issue year from 1967 to 1970 (or 67 to 70)",
      "notes.csv:3: Issue month: '13' is not an issue month: 1 to 12, or the month's name or its "
      "first three letters",
      "savnotes: 4 errors in notes.csv; nothing was imported"}},
    {"a_field_missing",
     HEADER + "A1,25,,1\r\n",
     {"notes.csv:2: Issue year: empty, not an issue year from 1967 to 1970 (or 67 to 70)",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"a_character_the_register_cannot_store",
     HEADER + "\xE2\x98\xBA,25,1967,1\r\n",
     {"notes.csv:2: Serial: '\xE2\x98\xBA' holds U+263A '\xE2\x98\xBA', a character the register "
      "cannot store",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"too_few_and_too_many_fields",
     HEADER + "A1,25,1967\r\nA2,25,1967,1,extra\r\n",
     {"notes.csv:2: Issue month: the row has 3 fields, the header 4",
      "notes.csv:3: field 5: the row has 5 fields, the header 4",
      "savnotes: 2 errors in notes.csv; nothing was imported"}},
    {"too_few_fields_named_by_the_header",
     "Serial,Face value,Issue year,Issue month,Remark\r\nA1,25,1967,1\r\n",
     {"notes.csv:2: Remark: the row has 4 fields, the header 5",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"an_unterminated_quote",
     HEADER + "A1,25,1967,1\r\n\"A2,25,1967,1\r\nA3,25,1967,1\r\n",
     {"notes.csv:3: Serial: the quoted field is not closed by the end of the file",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"bytes_that_are_not_utf8",
     HEADER + "A\xE9,25,1967,1\r\n",
     {"notes.csv:2: Serial: bytes that are not UTF-8",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"bytes_that_are_not_utf8_in_another_column",
     "Serial,Face value,Issue year,Issue month,Remark\r\nA1,25,1967,1,caf\xE9\r\n",
     {"notes.csv:2: Remark: bytes that are not UTF-8",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"a_quote_inside_a_field",
     HEADER + "A\"1,25,1967,1\r\n",
     {"notes.csv:2: Serial: a quote inside a field that does not begin with one",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"a_row_of_more_than_a_mebibyte",
     HEADER + "A1,25,1967,1," + std::string(CSV_ROW_LIMIT, 'x') + "\r\nA2,25,1967,1\r\n",
     {"notes.csv:2: field 5: the row is longer than 1 MiB",
      "savnotes: 1 error in notes.csv; nothing was imported"}},
    {"an_export_row_without_the_reason_column",
     HEADER + "T1,,,\r\n",
     {"notes.csv:2: Face value: empty, not one of the face values 25, 50, 75, 100, 200, 500, "
      "1000, 5000 and 10000 (written 100, $100 or 100.00)",
      "notes.csv:2: Issue year: empty, not an issue year from 1967 to 1970 (or 67 to 70)",
      "notes.csv:2: Issue month: empty, not an issue month: 1 to 12, or the month's name or its "
      "first three letters",
      "savnotes: 3 errors in notes.csv; nothing was imported"}},
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class CsvImportBadFileTest : public CsvImportTest, public ::testing::WithParamInterface<BadFile> {};

// Each bad file is told and changes nothing: neither an empty directory
// (no register is made) nor a register of notes (not a byte of its files).
TEST_P(CsvImportBadFileTest, IsToldAndChangesNothing) {
  const BadFile& c = GetParam();
  ImportResult result = import(c.csv);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.summary, "");
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_TRUE(snapshot().empty()) << "a register was made";

  enter({{"A1", "25", "67", "1"}, {"B2", "500", "70", "12"}});
  auto before = snapshot();
  ImportResult again = import(c.csv);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.errors, c.errors);
  EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, CsvImportBadFileTest, ::testing::ValuesIn(BAD_FILES),
                         [](const auto& info) { return std::string(info.param.name); });

// However many errors, the first twenty are named, in the file's order, and
// the last line counts them all.
TEST_F(CsvImportTest, TheFirstTwentyErrorsAreNamedAndAllCounted) {
  ImportResult result = import(HEADER + rows(30, "A1,25,1967,1\r\nA2,25,1971,1\r\n"));
  ASSERT_EQ(result.errors.size(), IMPORT_ERRORS_SHOWN + 1);
  EXPECT_EQ(result.errors.front(),
            "notes.csv:3: Issue year: '1971' is not an issue year from 1967 to 1970 (or 67 to 70)");
  EXPECT_EQ(result.errors[IMPORT_ERRORS_SHOWN - 1].substr(0, 14), "notes.csv:41: ");
  EXPECT_EQ(result.errors.back(),
            "savnotes: 30 errors in notes.csv (the first 20 shown); nothing was imported");
}

// The file's notes are matched one for one against the register as it
// stood before the import: a note registered k times is added for its rows
// beyond the k-th; a serial registered only with other data is an error,
// unless duplicates are allowed.
TEST_F(CsvImportTest, NotesAlreadyRegisteredAreMatchedOneForOne) {
  enter({{"A1", "100", "67", "1"}, {"A1", "100", "67", "1"}, {"B2", "25", "68", "2"}});
  const std::string csv = HEADER +
                          "A1,100,1967,1\r\n"
                          "B2,50,1968,2\r\n"  // B2 is registered, but not with $50
                          "A1,$100.00,67,jan\r\n"
                          "C3,25,1969,3\r\n"
                          "A1,100,1967,1\r\n"  // the third: new
                          "B2,25,1968,2\r\n"
                          "C3,25,1969,3\r\n";  // C3 twice in the file: both new
  auto before = snapshot();
  ImportResult refused = import(csv);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors,
            (std::vector<std::string>{
                "notes.csv:3: Serial: 'B2' is registered already, only with other data (face "
                "value 25, issued 2/1968); --allow-duplicates adds it all the same",
                "savnotes: 1 error in notes.csv; nothing was imported"}));
  EXPECT_EQ(snapshot(), before);

  ImportResult allowed = import(csv, true);
  ASSERT_EQ(allowed.status, 0);
  EXPECT_EQ(allowed.summary, "4 notes added, 3 rows skipped as already registered");
  // The new notes' records in the file's order after the three there; among
  // the entries of one serial, the newer first.
  std::vector<Note> expected = {
      {"A1", 125, record_of("A1", "100", "67", "1")}, {"A1", 25, record_of("A1", "100", "67", "1")},
      {"A1", 0, record_of("A1", "100", "67", "1")},   {"B2", 75, record_of("B2", "50", "68", "2")},
      {"B2", 50, record_of("B2", "25", "68", "2")},   {"C3", 150, record_of("C3", "25", "69", "3")},
      {"C3", 100, record_of("C3", "25", "69", "3")},
  };
  EXPECT_EQ(notes(), expected);

  // The same file again: every row is registered now.
  ImportResult again = import(csv);
  ASSERT_EQ(again.status, 0) << again.errors.front();
  EXPECT_EQ(again.summary, "0 notes added, 7 rows skipped as already registered");
  EXPECT_EQ(notes(), expected);
  expect_sound();
}

// Rows of serials registered with other data are told in the file's order,
// however the serials sort; past twenty, counted.
TEST_F(CsvImportTest, ManyRowsOfSerialsRegisteredWithOtherDataAreToldInTheFilesOrder) {
  enter({{"B2", "25", "68", "2"}, {"A1", "25", "67", "1"}});
  const std::string csv = HEADER + rows(15, "B2,50,1968,2\r\nA1,25,1967,2\r\n");
  ImportResult result = import(csv);
  ASSERT_EQ(result.errors.size(), IMPORT_ERRORS_SHOWN + 1);
  EXPECT_EQ(result.errors[0],
            "notes.csv:2: Serial: 'B2' is registered already, only with other data (face value "
            "25, issued 2/1968); --allow-duplicates adds it all the same");
  EXPECT_EQ(result.errors[1],
            "notes.csv:3: Serial: 'A1' is registered already, only with other data (face value "
            "25, issued 1/1967); --allow-duplicates adds it all the same");
  EXPECT_EQ(result.errors[IMPORT_ERRORS_SHOWN - 1].substr(0, 14), "notes.csv:21: ");
  EXPECT_EQ(result.errors.back(),
            "savnotes: 30 errors in notes.csv (the first 20 shown); nothing was imported");
}

// The export lists an entry whose record notes.dat does not hold last, with
// the reason and no figures; an import passes over it and counts it.
TEST_F(CsvImportTest, AnExportRowOfANoteWhoseRecordCouldNotBeReadIsSkippedAndCounted) {
  const std::string csv =
      "Serial,Face value,Issue year,Issue month,Redemption month,Current value,Purchase price,"
      "Interest earned,Percent earned,Not valued because,Final maturity\r\n"
      "N1,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,\r\n"
      "T\xC2\xA2,,,,Nov 1991,,,,,no whole record at position 100 of notes.dat,\r\n";
  ImportResult result = import(csv);
  ASSERT_EQ(result.status, 0) << result.errors.front();
  EXPECT_EQ(result.summary,
            "1 note added, 0 rows skipped as already registered, 1 row skipped as notes whose "
            "record could not be read");
  EXPECT_EQ(notes(), (std::vector<Note>{{"N1", 0, record_of("N1", "25", "67", "1")}}));
}

TEST_F(CsvImportTest, RefusesWhatTheFullScreenStartRefusesAndChangesNothing) {
  const std::string csv = HEADER + "A1,25,1967,1\r\n";
  enter({{"Z9", "25", "67", "1"}});
  auto before = snapshot();

  // Another copy holds the register.
  int held = files.open_file("notes.dat");
  ASSERT_TRUE(files.lock_file(held, true));
  ImportResult in_use = import(csv);
  EXPECT_EQ(in_use.errors, std::vector<std::string>{REGISTER_IN_USE_REFUSAL});
  files.close_file(held);

  // A directory where no file can be made.
  files.set_directory_writable(false);
  ImportResult unwritable = import(csv);
  EXPECT_EQ(unwritable.errors,
            std::vector<std::string>{"savnotes: nothing can be imported here: this directory "
                                     "does not let savnotes make a new file in it"});
  files.set_directory_writable(true);
  EXPECT_EQ(snapshot(), before);

  // notes.dat moved away from an index of notes.
  std::vector<uint8_t> data = files.file_bytes("notes.dat");
  files.remove_file("notes.dat");
  ImportResult missing = import(csv);
  EXPECT_EQ(missing.errors, std::vector<std::string>{DATA_FILE_MISSING_REFUSAL});
  EXPECT_FALSE(files.has_file("notes.dat"));
  files.put_file("notes.dat", data);

  // An entry past the end of notes.dat.
  files.put_file("notes.dat", {});
  ImportResult outside = import(csv);
  EXPECT_EQ(outside.errors, std::vector<std::string>{ENTRIES_OUTSIDE_REFUSAL});
  files.put_file("notes.dat", data);
  EXPECT_EQ(snapshot(), before);

  // A notes.dat that cannot be opened, or is no regular file.
  MemoryFileIo kept = files;
  files = MemoryFileIo();
  files.put_unopenable("notes.dat");
  ImportResult unopenable = import(csv);
  EXPECT_EQ(unopenable.errors,
            std::vector<std::string>{"savnotes: notes.dat cannot be opened for reading and "
                                     "writing; nothing was imported"});
  files = MemoryFileIo();
  files.put_irregular("notes.dat");
  ImportResult irregular = import(csv);
  EXPECT_EQ(irregular.errors,
            std::vector<std::string>{"savnotes: notes.dat is not a regular file"});
  files = kept;

  for (const ImportResult* result :
       {&in_use, &unwritable, &missing, &outside, &unopenable, &irregular}) {
    EXPECT_EQ(result->status, 1);
    EXPECT_EQ(result->summary, "");
  }
}

TEST_F(CsvImportTest, AFileThatCannotBeReadIsRefusedBeforeTheRegisterIsOpened) {
  FailingSource source;
  ImportOptions options;
  options.file_name = "notes.csv";
  ImportResult result = csv_import(source, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, std::vector<std::string>{"savnotes: notes.csv cannot be read"});
  EXPECT_TRUE(snapshot().empty());
}

// A write of notes.dat or its sync that fails comes before the commit
// point: the index's changes are dropped, the register holds what it held,
// and the next import starts afresh.
TEST_F(CsvImportTest, AFailedWriteOrSyncOfTheDataFileLeavesTheRegisterAsItWas) {
  enter({{"Z9", "25", "67", "1"}});
  const std::vector<Note> before = notes();
  const std::string csv = HEADER + "A1,25,1967,1\r\nB2,50,1968,2\r\n";
  struct Fault {
    IoCall call;
    FileFailure failure;
    std::vector<std::string> errors;
  };
  const Fault faults[] = {
      {IoCall::WRITE,
       FileFailure::OTHER,
       {"savnotes: notes.dat could not be written; nothing was imported"}},
      {IoCall::WRITE,
       FileFailure::DISK_FULL,
       {"savnotes: notes.dat could not be written; nothing was imported",
        "savnotes: the disk is full: notes.dat could not be written; the register is unharmed and "
        "holds every change confirmed so far"}},
      {IoCall::SYNC,
       FileFailure::OTHER,
       {"savnotes: notes.dat could not be written to the disk; nothing was imported"}},
  };
  for (const Fault& fault : faults) {
    SCOPED_TRACE(io_call_name(fault.call));
    FaultyFileIo faulty(files);
    JournaledFileIo faulty_layer(faulty, {NOTE_INDEX_FILE});
    file_io_install(&faulty_layer);
    // Opening the register writes and syncs nothing, so the first write or
    // sync is of notes.dat.
    faulty.inject(fault.call, 1, FaultMode::FAIL);
    faulty.set_fault_failure(fault.failure);
    ImportResult result = import(csv);
    EXPECT_EQ(faulty.faults_delivered(), 1);
    file_io_install(&layer);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors, fault.errors);
    EXPECT_EQ(notes(), before);
    EXPECT_FALSE(files.has_file("notes.idx-journal"));
  }
  ImportResult result = import(csv);
  EXPECT_EQ(result.summary, "2 notes added, 0 rows skipped as already registered");
  EXPECT_EQ(notes().size(), 3u);
  expect_sound();
}

// A failure of the index ends the import through the fatal handler; the
// handler's lines say whether the import is lost or waits in the journal.
TEST_F(CsvImportTest, AnIndexFailureIsToldWithWhatItLeft) {
  IndexFailure failure{"ERROR WHILE WRITING FILE", 2054, "\n  ...\n", "notes.idx", false};
  enter({{"Z9", "25", "67", "1"}});
  // As the program's handler judges: below the journaled layer.
  file_io_install(&files);
  EXPECT_EQ(import_index_failure_lines(failure),
            (std::vector<std::string>{
                "savnotes: notes.idx: ERROR WHILE WRITING FILE - Record Number 2054",
                "savnotes: nothing was imported; 'savnotes --check' tells more"}));
  std::vector<uint8_t> saved = files.file_bytes("notes.idx");
  saved.resize(saved.size() + NODE_SIZE);
  leave_journal_of_notes_index(files, saved);
  EXPECT_EQ(import_index_failure_lines(failure)[1],
            "savnotes: the import is whole in notes.idx-journal, and the next start of savnotes "
            "finishes it");
  failure.disk_full = true;
  EXPECT_EQ(import_index_failure_lines(failure)[1],
            "savnotes: the disk is full: notes.idx could not be written; the change being saved is "
            "whole in notes.idx-journal, and the next start finishes it once the disk has room");
  // Judged, not finished: the journal is where it was.
  EXPECT_EQ(journal_state(files, NOTE_INDEX_FILE), JournalState::COMPLETE);
}

}  // namespace
