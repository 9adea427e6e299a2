// The register check on small registers in memory: a sound one, each kind of
// damage it reports, a register in use, a missing one. Every case checks the
// exact lines and the status, and that no file changed and none was opened
// for writing.
#include "app/command_line/register_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/command_line/failing_data_byte.h"
#include "index/index.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "support/file_io_twins.h"
#include "support/leftover_journal.h"
#include "support/note_bytes.h"
#include "support/register_reset.h"

namespace {

using Note = NoteTextsIn;

class RegisterCheckTest : public ::testing::Test {
 protected:
  // Appends the records to notes.dat.
  void add_records(const std::vector<Note>& notes) {
    for (const Note& note : notes) {
      std::vector<uint8_t> bytes = record_bytes(note);
      data_.insert(data_.end(), bytes.begin(), bytes.end());
    }
    files().put_file(NOTE_DATA_FILE, data_);
  }
  void add_data_bytes(const std::vector<uint8_t>& bytes) {
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    files().put_file(NOTE_DATA_FILE, data_);
  }
  // Writes notes.idx with an entry for each (key, position), as the index
  // itself writes it.
  void write_index(const std::vector<std::pair<std::string, int32_t>>& entries) {
    KeyIndex index;
    index_create(NOTE_INDEX_FILE, index, 1);
    for (const auto& [key, position] : entries) {
      IndexEntry entry;
      std::snprintf(entry.key, sizeof entry.key, "%s", key.c_str());
      entry.rec_pos = position;
      ASSERT_EQ(index_insert(entry, index), 1);
    }
    index_close(index);
    ASSERT_EQ(files().open_handles(), 0u);
  }
  // The usual register: three notes and, at 25, the record of a note since
  // replaced by the one at 75.
  void lay_out_sound_register() {
    add_records({{"A100", "25", "67", "1"},
                 {"B200", "50", "68", "2"},
                 {"C300", "10000", "70", "12"},
                 {"B200", "75", "69", "11"}});
    write_index({{"A100", 0}, {"C300", 50}, {"B200", 75}});
  }

  MemoryFileIo& files() { return memory_.files; }

  std::map<std::string, std::vector<uint8_t>> snapshot() {
    std::map<std::string, std::vector<uint8_t>> all;
    for (const char* name : {NOTE_DATA_FILE, NOTE_INDEX_FILE, "notes.idx-journal"})
      if (files().has_file(name)) all[name] = files().file_bytes(name);
    return all;
  }

  // Runs the check through a counting seam and holds it to reading only.
  RegisterCheck check() {
    auto before = snapshot();
    FaultyFileIo counting(files());
    file_io_install(&counting);
    RegisterCheck result = register_check();
    file_io_install(&files());
    EXPECT_EQ(snapshot(), before) << "a file changed";
    for (IoCall kind : ALL_IO_CALLS)
      if (io_call_for_writing(kind)) {
        EXPECT_EQ(counting.count(kind), 0) << io_call_name(kind);
      }
    EXPECT_EQ(files().open_handles(), 0u) << "a handle was left open";
    return result;
  }

  InMemoryRegister memory_;
  std::vector<uint8_t> data_;
};

using Lines = std::vector<std::string>;
// What the check says after the size of a torn last record.
const char* const TORN_END =
    " of a torn record at the end, what an append cut short leaves; the next note goes after it";

const Lines SOUND_FINDINGS = {
    "notes.idx: every invariant of the tree and the free list holds",
    "notes.dat: 100 bytes, 4 whole records",
    "entries: each names a whole record with its serial and texts the program writes",
};

const Lines SOUND_COUNTS = {
    "notes registered: 3",
    "records in notes.dat: 4",
    "records named by no entry (deleted or replaced notes): 1",
};

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(RegisterCheckTest, ASoundRegisterIsReportedSoundWithItsCounts) {
  lay_out_sound_register();
  RegisterCheck result = check();
  EXPECT_EQ(result.lines, concat({SOUND_FINDINGS, SOUND_COUNTS, {"the register is sound"}}));
  EXPECT_EQ(result.refusal, "");
  EXPECT_EQ(result.status, 0);
}

TEST_F(RegisterCheckTest, AnEmptyRegisterWithoutItsIndexIsSound) {
  files().put_file(NOTE_DATA_FILE, {});
  RegisterCheck result = check();
  EXPECT_EQ(
      result.lines,
      (Lines{"notes.idx: missing; the next start makes a new one, as notes.dat holds no notes",
             "notes.dat: 0 bytes, 0 whole records", "records in notes.dat: 0",
             "the register is sound"}));
  EXPECT_EQ(result.status, 0);
}

TEST_F(RegisterCheckTest, AnIndexMissingBesideNotesIsDamage) {
  add_records({{"A100", "25", "67", "1"}});
  RegisterCheck result = check();
  EXPECT_EQ(result.lines, (Lines{"notes.idx: missing beside a notes.dat that holds notes",
                                 "notes.dat: 25 bytes, 1 whole record", "records in notes.dat: 1",
                                 "the register is damaged: 1 problem found"}));
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, ABrokenNodeIsNamedByItsPosition) {
  // Enough notes for a root over several leaves; the first leaf (the first
  // node the file gained, at 1030) gets a wrong own position.
  std::vector<std::pair<std::string, int32_t>> entries;
  for (int n = 0; n < 120; ++n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "Q%011d", n);
    add_records({{serial, "100", "67", "1"}});
    entries.push_back({serial, n * NOTE_RECORD_SIZE});
  }
  write_index(entries);
  std::vector<uint8_t> index = files().file_bytes(NOTE_INDEX_FILE);
  ASSERT_GT(index.size(), static_cast<size_t>(HEADER_SIZE + 2 * NODE_SIZE));
  const int32_t spoiled = 0x11223344;
  std::memcpy(index.data() + HEADER_SIZE, &spoiled, sizeof spoiled);
  files().put_file(NOTE_INDEX_FILE, index);

  RegisterCheck result = check();
  EXPECT_EQ(result.lines, (Lines{"notes.idx: node 1030 holds own_pos 287454020",
                                 "notes.dat: 3000 bytes, 120 whole records",
                                 "entries: each names a whole record with its serial and texts "
                                 "the program writes",
                                 "notes registered: 120", "records in notes.dat: 120",
                                 "records named by no entry (deleted or replaced notes): 0",
                                 "the register is damaged: 1 problem found"}));
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, ADamagedKeyInAnIndexFindingIsShownEscaped) {
  // A key whose first byte became ESC stands out of order, and the index
  // checker's line quotes it: the byte must not reach the terminal raw.
  lay_out_sound_register();
  std::vector<uint8_t> index = files().file_bytes(NOTE_INDEX_FILE);
  const std::string key = "C300";
  auto at = std::search(index.begin(), index.end(), key.begin(), key.end());
  ASSERT_NE(at, index.end());
  *at = 0x1B;
  files().put_file(NOTE_INDEX_FILE, index);

  RegisterCheck result = check();
  ASSERT_FALSE(result.lines.empty());
  EXPECT_NE(
      result.lines[0].find("notes.idx: root: key \"\\x1B300\" at offset 26 comes after \"B200\""),
      std::string::npos)
      << result.lines[0];
  for (const std::string& line : result.lines)
    for (char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, AnEntryPastTheEndAndATornLastRecord) {
  // A crash after the index named a fourth note but before its record was
  // whole: the entry names a record of which 10 bytes are there.
  lay_out_sound_register();
  std::vector<uint8_t> torn = record_bytes({"D400", "100", "67", "3"});
  torn.resize(10);
  add_data_bytes(torn);
  write_index({{"A100", 0}, {"C300", 50}, {"B200", 75}, {"D400", 100}});

  RegisterCheck result = check();
  EXPECT_EQ(result.lines,
            (Lines{"notes.idx: every invariant of the tree and the free list holds",
                   std::string("notes.dat: 110 bytes, 4 whole records and 10 bytes") + TORN_END,
                   "entry \"D400\": position 100 is past the last whole record of notes.dat",
                   "notes registered: 4", "records in notes.dat: 4",
                   "records named by no entry (deleted or replaced notes): 1",
                   "the register is damaged: 1 problem found"}));
  EXPECT_EQ(result.status, 1);
}

// A torn record that no entry names is what an append cut short leaves (a
// crash, or a full disk after "Record not added to file!"): the program goes
// on past it, so the check tells of it and still finds the register sound.
TEST_F(RegisterCheckTest, ATornLastRecordNoEntryNamesIsInformation) {
  for (size_t torn_bytes : {1, 24}) {
    SCOPED_TRACE(torn_bytes);
    data_.clear();
    lay_out_sound_register();
    std::vector<uint8_t> torn = record_bytes({"E500", "100", "67", "3"});
    torn.resize(torn_bytes);
    add_data_bytes(torn);
    RegisterCheck result = check();
    EXPECT_EQ(
        result.lines,
        (Lines{"notes.idx: every invariant of the tree and the free list holds",
               "notes.dat: " + std::to_string(100 + torn_bytes) + " bytes, 4 whole records and " +
                   std::to_string(torn_bytes) + (torn_bytes == 1 ? " byte" : " bytes") + TORN_END,
               "entries: each names a whole record with its serial and texts the "
               "program writes",
               "notes registered: 3", "records in notes.dat: 4",
               "records named by no entry (deleted or replaced notes): 1",
               "the register is sound"}));
    EXPECT_EQ(result.status, 0);
  }
}

// One damaged record among sound ones: the note at 50 ("C300") is replaced
// by the record given, and the line that names what is wrong with it.
struct RecordDamage {
  const char* name;
  std::vector<uint8_t> record;
  Lines problems;
};

std::vector<uint8_t> with_bytes(std::vector<uint8_t> record, size_t offset,
                                std::vector<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<long>(offset));
  return record;
}

const std::vector<uint8_t> C300 = record_bytes({"C300", "10000", "70", "12"});

const RecordDamage RECORD_DAMAGE[] = {
    {"month_thirteen",
     record_bytes({"C300", "10000", "70", "13"}),
     {"entry \"C300\" (record at 50): issue month \"13\" is not one the program writes"}},
    {"month_with_leading_zero",
     record_bytes({"C300", "10000", "70", "02"}),
     {"entry \"C300\" (record at 50): issue month \"02\" is not one the program writes"}},
    {"month_empty",
     record_bytes({"C300", "10000", "70", ""}),
     {"entry \"C300\" (record at 50): issue month \"\" is not one the program writes"}},
    {"face_value_not_offered",
     record_bytes({"C300", "150", "70", "12"}),
     {"entry \"C300\" (record at 50): face value \"150\" is not one the program writes"}},
    {"year_out_of_range",
     record_bytes({"C300", "10000", "71", "12"}),
     {"entry \"C300\" (record at 50): issue year \"71\" is not one the program writes"}},
    {"year_without_its_nul",
     with_bytes(C300, 19, {'6', '7', '8'}),
     {"entry \"C300\" (record at 50): issue year \"678\" has no end within its 3 bytes"}},
    {"control_bytes_shown_escaped",
     with_bytes(C300, 13, {'1', 0x1B, 0}),
     {"entry \"C300\" (record at 50): face value \"1\\x1B\" is not one the program writes"}},
    {"serial_of_another_note",
     record_bytes({"C301", "10000", "70", "12"}),
     {"entry \"C300\" (record at 50): the record's serial is \"C301\""}},
    {"serial_in_lower_case",
     record_bytes({"c300", "10000", "70", "12"}),
     {"entry \"C300\" (record at 50): the record's serial is \"c300\""}},
    {"everything_wrong_at_once",
     record_bytes({"X", "7", "99", "0"}),
     {"entry \"C300\" (record at 50): the record's serial is \"X\"",
      "entry \"C300\" (record at 50): face value \"7\" is not one the program writes",
      "entry \"C300\" (record at 50): issue year \"99\" is not one the program writes",
      "entry \"C300\" (record at 50): issue month \"0\" is not one the program writes"}},
};

void PrintTo(const RecordDamage& c, std::ostream* os) { *os << c.name; }

class RecordDamageTest : public RegisterCheckTest,
                         public ::testing::WithParamInterface<RecordDamage> {};

TEST_P(RecordDamageTest, EachBadFieldIsOneLine) {
  const RecordDamage& c = GetParam();
  lay_out_sound_register();
  std::copy(c.record.begin(), c.record.end(), data_.begin() + 50);
  files().put_file(NOTE_DATA_FILE, data_);

  RegisterCheck result = check();
  Lines expected = concat({{"notes.idx: every invariant of the tree and the free list holds",
                            "notes.dat: 100 bytes, 4 whole records"},
                           c.problems,
                           SOUND_COUNTS});
  expected.push_back("the register is damaged: " + std::to_string(c.problems.size()) +
                     (c.problems.size() == 1 ? " problem found" : " problems found"));
  EXPECT_EQ(result.lines, expected);
  EXPECT_EQ(result.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, RecordDamageTest, ::testing::ValuesIn(RECORD_DAMAGE),
                         [](const auto& info) { return std::string(info.param.name); });

// A note whose serial is the given one, keyed by it as an append keys it,
// in place of C300: only the serials the entry dialog can store are sound.
// Any other can never be typed to find its note, or holds bytes that are no
// characters; the line shows them escaped.
struct SerialCase {
  const char* name;
  std::string serial;
  const char* shown;  // as the problem line quotes it; nullptr for a sound serial
};

const SerialCase SERIAL_CASES[] = {
    {"upper_case_and_digits", "C300", nullptr},
    {"twelve_characters", "ABCDEFGHIJ12", nullptr},
    {"blanks_alone", "   ", nullptr},
    {"punctuation_and_code_page_437", "N\x82\xE1\xAB-#~ ", nullptr},
    {"lower_case", "abc", "\"abc\""},
    {"one_lower_case_letter", "C30x", "\"C30x\""},
    {"empty", "", "\"\""},
    {"an_escape_sequence", "\x1B[2J", "\"\\x1B[2J\""},
    {"carriage_return_and_line_feed", "A\r\nB", "\"A\\x0D\\x0AB\""},
    {"delete", "A\x7F", "\"A\\x7F\""},
    {"quote_and_backslash", "a\"\\", "\"a\\\"\\\\\""},
};

void PrintTo(const SerialCase& c, std::ostream* os) { *os << c.name; }

class SerialCheckTest : public RegisterCheckTest,
                        public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialCheckTest, OnlyASerialTheProgramWritesIsSound) {
  const SerialCase& c = GetParam();
  add_records({{"A100", "25", "67", "1"},
               {"B200", "50", "68", "2"},
               {c.serial.c_str(), "10000", "70", "12"},
               {"B200", "75", "69", "11"}});
  write_index({{"A100", 0}, {c.serial, 50}, {"B200", 75}});
  RegisterCheck result = check();
  Lines expected = {"notes.idx: every invariant of the tree and the free list holds",
                    "notes.dat: 100 bytes, 4 whole records"};
  if (c.shown == nullptr) {
    expected = concat({SOUND_FINDINGS, SOUND_COUNTS, {"the register is sound"}});
  } else {
    expected.push_back(std::string("entry ") + c.shown +
                       ": the key is not a serial the program writes");
    expected = concat({expected, SOUND_COUNTS, {"the register is damaged: 1 problem found"}});
  }
  EXPECT_EQ(result.lines, expected);
  EXPECT_EQ(result.status, c.shown == nullptr ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Table, SerialCheckTest, ::testing::ValuesIn(SERIAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A key longer than a serial names a record whose serial cannot be it.
TEST_F(RegisterCheckTest, AKeyLongerThanASerialIsNamedWithTheRecordItDoesNotMatch) {
  add_records({{"ABCDEFGHIJKL", "25", "67", "1"}});
  write_index({{"ABCDEFGHIJKLM", 0}});
  RegisterCheck result = check();
  EXPECT_EQ(result.lines,
            (Lines{"notes.idx: every invariant of the tree and the free list holds",
                   "notes.dat: 25 bytes, 1 whole record",
                   "entry \"ABCDEFGHIJKLM\": the key is not a serial the program writes",
                   "entry \"ABCDEFGHIJKLM\" (record at 0): the record's serial is \"ABCDEFGHIJKL\"",
                   "notes registered: 1", "records in notes.dat: 1",
                   "records named by no entry (deleted or replaced notes): 0",
                   "the register is damaged: 2 problems found"}));
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, EntriesThatNameNoWholeRecordOrTheSameOne) {
  lay_out_sound_register();
  write_index({{"A100", 0}, {"B200", 75}, {"C300", 50}, {"C300", 30}, {"Z900", 75}});
  RegisterCheck result = check();
  EXPECT_EQ(result.lines,
            (Lines{"notes.idx: every invariant of the tree and the free list holds",
                   "notes.dat: 100 bytes, 4 whole records",
                   "entry \"C300\": position 30 is not the start of a record",
                   "entry \"Z900\" (record at 75): the record is also named by entry \"B200\"",
                   "entry \"Z900\" (record at 75): the record's serial is \"B200\"",
                   "notes registered: 5", "records in notes.dat: 4",
                   "records named by no entry (deleted or replaced notes): 1",
                   "the register is damaged: 3 problems found"}));
}

// A record named three times, another twice, and an entry past the end at
// the position of neither: every later naming names the first entry of its
// record, the entry past the end naming none, and a record counts as named
// once however often it is. The same in an index that is sound and in one
// with a stray node, whose entries are gathered before they are checked.
TEST_F(RegisterCheckTest, EachRecordNamedAgainNamesTheEntryThatNamedItFirst) {
  lay_out_sound_register();
  write_index(
      {{"A100", 0}, {"B200", 75}, {"C300", 50}, {"C300", 100}, {"X1", 75}, {"Y1", 0}, {"Z1", 75}});
  const Lines entry_findings = {
      "entry \"C300\": position 100 is past the last whole record of notes.dat",
      "entry \"X1\" (record at 75): the record is also named by entry \"B200\"",
      "entry \"X1\" (record at 75): the record's serial is \"B200\"",
      "entry \"Y1\" (record at 0): the record is also named by entry \"A100\"",
      "entry \"Y1\" (record at 0): the record's serial is \"A100\"",
      "entry \"Z1\" (record at 75): the record is also named by entry \"B200\"",
      "entry \"Z1\" (record at 75): the record's serial is \"B200\"",
      "notes registered: 7",
      "records in notes.dat: 4",
      "records named by no entry (deleted or replaced notes): 1",
  };
  std::vector<uint8_t> index = files().file_bytes(NOTE_INDEX_FILE);
  ASSERT_EQ(index.size(), static_cast<size_t>(HEADER_SIZE));
  for (bool stray_node : {false, true}) {
    SCOPED_TRACE(stray_node);
    std::vector<uint8_t> file = index;
    if (stray_node) file.resize(HEADER_SIZE + NODE_SIZE, 0);
    files().put_file(NOTE_INDEX_FILE, file);
    Lines expected = {stray_node
                          ? "notes.idx: node 1030 is neither in the tree nor on the free list"
                          : "notes.idx: every invariant of the tree and the free list holds",
                      "notes.dat: 100 bytes, 4 whole records"};
    expected.insert(expected.end(), entry_findings.begin(), entry_findings.end());
    expected.push_back(std::string("the register is damaged: ") + (stray_node ? "8" : "7") +
                       " problems found");
    RegisterCheck result = check();
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(result.status, 1);
  }
}

// The records are read many at a time; one that cannot be read is named
// and the records beside it, read in the same go, are checked as usual.
TEST_F(RegisterCheckTest, ARecordThatCannotBeReadIsNamedAndItsNeighboursChecked) {
  lay_out_sound_register();
  std::copy(C300.begin(), C300.end(), data_.begin() + 75);
  files().put_file(NOTE_DATA_FILE, data_);
  FailingDataByte failing(files(), 60);
  file_io_install(&failing);
  RegisterCheck result = register_check();
  file_io_install(&files());
  EXPECT_EQ(result.lines, concat({{"notes.idx: every invariant of the tree and the free list holds",
                                   "notes.dat: 100 bytes, 4 whole records",
                                   "entry \"B200\" (record at 75): the record's serial is \"C300\"",
                                   "entry \"C300\" (record at 50): the record cannot be read"},
                                  SOUND_COUNTS,
                                  {"the register is damaged: 2 problems found"}}));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(files().open_handles(), 0u);
}

// The register as the next start leaves it is what the check judges: a
// whole journal replayed (here, of the delete of C300), a torn one dropped,
// one the file already holds removed. Only a journal written for other
// bytes, which the next start refuses, is a problem.
TEST_F(RegisterCheckTest, ALeftoverJournalIsJudgedAsTheNextStartLeavesTheRegister) {
  const Lines after_delete_counts = {
      "notes registered: 2",
      "records in notes.dat: 4",
      "records named by no entry (deleted or replaced notes): 2",
  };
  enum class Leave { WHOLE, TORN, APPLIED, FOREIGN };
  struct Case {
    Leave leave;
    const char* line;
    Lines counts;
    const char* verdict;
  };
  const Case cases[] = {
      {Leave::WHOLE,
       "notes.idx-journal: a whole journal of a save cut short; the next start replays it into "
       "notes.idx, and notes.idx is checked as that leaves it",
       after_delete_counts, "the register is sound"},
      {Leave::TORN,
       "notes.idx-journal: a torn journal of a save cut short; the next start discards it and "
       "keeps notes.idx as its last save left it",
       SOUND_COUNTS, "the register is sound"},
      {Leave::APPLIED,
       "notes.idx-journal: a whole journal of a save that notes.idx already holds; the next "
       "start removes it",
       after_delete_counts, "the register is sound"},
      {Leave::FOREIGN,
       "notes.idx-journal: not a journal that a save of this notes.idx writes; the next start "
       "refuses the register until it is moved away",
       SOUND_COUNTS, "the register is damaged: 1 problem found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    data_.clear();
    lay_out_sound_register();
    write_index({{"A100", 0}, {"B200", 75}});
    const std::vector<uint8_t> after_delete = files().file_bytes(NOTE_INDEX_FILE);
    if (c.leave == Leave::FOREIGN) {
      // A journal of another index: one of a single note.
      write_index({{"A100", 0}});
      leave_journal_of_notes_index(files(), after_delete);
    }
    write_index({{"A100", 0}, {"C300", 50}, {"B200", 75}});
    if (c.leave != Leave::FOREIGN)
      leave_journal_of_notes_index(files(), after_delete, c.leave == Leave::TORN ? 100 : -1);
    if (c.leave == Leave::APPLIED) files().put_file(NOTE_INDEX_FILE, after_delete);
    RegisterCheck result = check();
    EXPECT_EQ(result.lines, concat({{c.line}, SOUND_FINDINGS, c.counts, {c.verdict}}));
    EXPECT_EQ(result.status, c.leave == Leave::FOREIGN ? 1 : 0);
    files().remove_file("notes.idx-journal");
  }
}

// A journal beside no notes.idx (a first start cut short, or an index moved
// away): what the next start does depends on whether notes.dat holds notes.
TEST_F(RegisterCheckTest, AJournalBesideNoIndexIsToldWithWhatTheNextStartDoes) {
  write_index({{"A100", 0}});
  const std::vector<uint8_t> saved = files().file_bytes(NOTE_INDEX_FILE);
  write_index({});
  leave_journal_of_notes_index(files(), saved);
  files().remove_file(NOTE_INDEX_FILE);

  files().put_file(NOTE_DATA_FILE, {});
  RegisterCheck fresh = check();
  ASSERT_FALSE(fresh.lines.empty());
  EXPECT_EQ(fresh.lines[0],
            "notes.idx-journal: beside no notes.idx; the next start makes a new notes.idx, as "
            "notes.dat holds no notes, and removes the journal");
  EXPECT_EQ(fresh.status, 0);

  add_records({{"A100", "25", "67", "1"}});
  RegisterCheck held = check();
  ASSERT_FALSE(held.lines.empty());
  EXPECT_EQ(held.lines[0],
            "notes.idx-journal: beside no notes.idx; the next start keeps it for when notes.idx "
            "is back");
  EXPECT_EQ(held.status, 1);
}

TEST_F(RegisterCheckTest, AJournalThatCannotBeReadIsReported) {
  lay_out_sound_register();
  files().put_unopenable("notes.idx-journal");
  RegisterCheck result = check();
  ASSERT_FALSE(result.lines.empty());
  EXPECT_EQ(result.lines[0],
            "notes.idx-journal: cannot be read; the next start refuses the register until it can");
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, RefusesWhileAFullScreenCopyHoldsTheRegister) {
  lay_out_sound_register();
  // The full-screen program holds notes.dat open with an exclusive lock.
  int program = files().open_file(NOTE_DATA_FILE);
  ASSERT_TRUE(files().lock_file(program, true));
  auto before = snapshot();
  RegisterCheck result = register_check();
  EXPECT_EQ(result.refusal,
            "savnotes: the register in this directory is in use by another copy of savnotes");
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(files().open_handles(), 1u) << "the check closed what it opened";
  files().close_file(program);
}

TEST_F(RegisterCheckTest, AFullScreenCopyCannotLockWhileACheckHoldsItsSharedLock) {
  // What the check holds while it runs: a read-only handle with a shared lock.
  lay_out_sound_register();
  int check_handle = files().open_read_only(NOTE_DATA_FILE);
  ASSERT_TRUE(files().lock_file(check_handle, false));
  int program = files().open_file(NOTE_DATA_FILE);
  EXPECT_FALSE(files().lock_file(program, true));
  // Two checks may run side by side.
  int second_check = files().open_read_only(NOTE_DATA_FILE);
  EXPECT_TRUE(files().lock_file(second_check, false));
  files().close_all();
}

TEST_F(RegisterCheckTest, AMissingRegisterIsOneLine) {
  RegisterCheck result = check();
  EXPECT_EQ(result.refusal, "savnotes: there is no register here (no notes.dat)");
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.status, 1);

  write_index({});
  result = check();
  EXPECT_EQ(result.refusal,
            "savnotes: there is no register here (no notes.dat, and notes.idx holds no notes)");
  EXPECT_EQ(result.status, 1);
}

// notes.dat moved away beside an index that may hold notes: the check says
// what to do rather than report a register, whatever keeps the index from
// being one of no notes.
TEST_F(RegisterCheckTest, AMissingDataFileBesideAnIndexThatMayHoldNotesIsOneLine) {
  const std::string refusal =
      "savnotes: notes.dat is missing but notes.idx is not an empty index; put notes.dat back, "
      "or remove notes.idx to start a new register";
  write_index({{"A100", 0}});
  RegisterCheck result = check();
  EXPECT_EQ(result.refusal, refusal);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.status, 1);

  write_index({{"A100", 0}});
  const std::vector<uint8_t> one_note = files().file_bytes(NOTE_INDEX_FILE);
  write_index({});
  leave_journal_of_notes_index(files(), one_note);
  result = check();
  EXPECT_EQ(result.refusal, refusal);
  EXPECT_EQ(result.status, 1);
  files().remove_file("notes.idx-journal");

  files().put_file(NOTE_INDEX_FILE, std::vector<uint8_t>(HEADER_SIZE + 10, 0));
  result = check();
  EXPECT_EQ(result.refusal, refusal);
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, AnUnreadableDataFileIsOneLine) {
  files().put_unopenable(NOTE_DATA_FILE);
  RegisterCheck result = check();
  EXPECT_EQ(result.refusal, "savnotes: notes.dat cannot be opened for reading");
  EXPECT_EQ(result.status, 1);
}

TEST_F(RegisterCheckTest, ADataFileThatIsNoRegularFileIsOneLine) {
  lay_out_sound_register();
  files().put_irregular(NOTE_DATA_FILE);
  RegisterCheck result = check();
  EXPECT_EQ(result.refusal, "savnotes: notes.dat is not a regular file");
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.status, 1);
}

}  // namespace
