// The register's totals from one pass over notes.dat, held against the
// all-notes report's totals of the same register, and against registers
// whose entries name no whole record, name one record twice, or lie far
// apart in a long notes.dat; the pass reads only the pieces of notes.dat
// that entries name, in file order, and a read cut short leaves the records
// after its end missing, never taken from elsewhere.
#include "valuation/values/register_totals.h"

#include <random>

#include "support/file_io_twins.h"
#include "support/note_bytes.h"
#include "valuation/reports/report_fixture.h"

namespace {

constexpr CalendarMonth NOV_1991 = CalendarMonth::of(1991, 11);
constexpr CalendarMonth DEC_2020 = CalendarMonth::of(2020, 12);

// The three dollar figures of the printed report's totals line.
std::vector<int64_t> printed_totals(const std::string& printed) {
  size_t dashes = printed.rfind("-----\n");
  std::vector<int64_t> cents;
  for (size_t at = printed.find('$', dashes); at != std::string::npos && cents.size() < 3;
       at = printed.find('$', at + 1)) {
    double dollars = std::strtod(printed.c_str() + at + 1, nullptr);
    cents.push_back(std::llround(dollars * 100));
  }
  return cents;
}

TEST_F(ReportTest, TheTotalsAreThoseOfTheAllNotesReport) {
  static const char* const FACES[] = {"25",  "50",   "75",   "100",  "200",
                                      "500", "1000", "5000", "10000"};
  std::mt19937 random(1970);
  int notes = 0;
  for (int i = 0; i < 400; ++i) {
    char serial_text[8];
    std::snprintf(serial_text, sizeof serial_text, "N%u", static_cast<unsigned>(random() % 1000));
    std::string serial = serial_text;
    std::string year = std::to_string(67 + random() % 4);
    std::string month = std::to_string(1 + random() % 12);
    add_note(serial.c_str(), FACES[random() % 9], year.c_str(), month.c_str());
    ++notes;
    // Some notes deleted, so that notes.dat holds records no entry names.
    if (random() % 8 == 0) {
      IndexEntry entry;
      std::snprintf(entry.key, sizeof entry.key, "%s", serial.c_str());
      ASSERT_TRUE(register_find(entry));
      ASSERT_EQ(register_delete(entry), NoteChange::MADE);
      --notes;
    }
  }
  struct MonthCase {
    CalendarMonth month;
    std::string keys;  // at the redemption month window
  } months[] = {{NOV_1991, "1"},
                {DEC_2020,
                 "7"
                 "12/2020\r"}};
  for (const MonthCase& m : months) {
    SCOPED_TRACE(month_text(m.month));
    fake.printer_bytes.clear();
    // The caution, then the notice after printing, each wait for a key.
    ASSERT_TRUE(run_keys("B" + m.keys + "P  ", reports_menu));
    RegisterTotals totals = register_totals(m.month);
    EXPECT_EQ(totals.notes, notes);
    EXPECT_EQ(
        printed_totals(fake.printer_bytes),
        (std::vector<int64_t>{totals.valued.face_value_cents, totals.valued.current_value_cents,
                              totals.valued.interest_cents}));
    // The report lists a note it cannot value with "???" for its month in
    // a built-in month, and says why in a later one.
    size_t not_valued = 0;
    for (const char* marker : {"???", "not valued: "})
      for (size_t at = fake.printer_bytes.find(marker); at != std::string::npos;
           at = fake.printer_bytes.find(marker, at + 1))
        ++not_valued;
    EXPECT_EQ(totals.left_out, static_cast<int32_t>(not_valued));
    EXPECT_EQ(totals.valued.note_count + totals.left_out, totals.notes);
  }
  // Built-in months value every note the dialogs write; later months leave
  // out the months in which no Savings Notes were sold.
  EXPECT_EQ(register_totals(NOV_1991).left_out, 0);
  RegisterTotals later = register_totals(DEC_2020);
  EXPECT_GT(later.left_out, 0);
  ASSERT_EQ(later.reasons.size(), 1u);
  EXPECT_STREQ(later.reasons[0].reason, "no Savings Notes were issued in that month");
}

// Entries put straight into the index, as only a damaged register has them.
void add_entry(const char* key, int32_t rec_pos) {
  IndexEntry entry;
  std::snprintf(entry.key, sizeof entry.key, "%s", key);
  entry.rec_pos = rec_pos;
  ASSERT_EQ(index_insert(entry, note_register().note_index), 1);
  commit_note_files();
}

TEST_F(ReportTest, EntriesNamingNoWholeRecordAreLeftOutAndOneRecordNamedTwiceCountsTwice) {
  add_note("A1", "100", "67", "10");
  add_note("B2", "2x", "68", "1");        // a face value that is none
  add_entry("C3", 10);                    // inside the first record
  add_entry("D4", 5 * NOTE_RECORD_SIZE);  // past the end
  add_entry("E5", 0);                     // the first record again
  std::vector<std::pair<std::string, int32_t>> seen;
  RegisterTotals totals = register_totals(
      DEC_2020, [&](const char* key, int32_t rec_pos) { seen.emplace_back(key, rec_pos); });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{
                      {"A1", 0}, {"B2", 25}, {"C3", 10}, {"D4", 125}, {"E5", 0}}));
  EXPECT_EQ(totals.notes, 5);
  EXPECT_EQ(totals.valued.note_count, 2);
  // $100 of October 1967 at its final value, twice.
  EXPECT_EQ(totals.valued.face_value_cents, 2 * 10000);
  EXPECT_EQ(totals.valued.current_value_cents, 2 * 61620);
  EXPECT_EQ(totals.valued.interest_cents, 2 * 53520);
  EXPECT_EQ(totals.left_out, 3);
  ASSERT_EQ(totals.reasons.size(), 2u);
  EXPECT_STREQ(totals.reasons[0].reason, RECORD_MISSING_REASON);
  EXPECT_STREQ(RECORD_MISSING_REASON, "notes.dat holds no whole record where its entry points")
      << "as the notes list shows it";
  EXPECT_EQ(totals.reasons[0].notes, 2);
  EXPECT_STREQ(totals.reasons[1].reason, "the face value is not a positive whole number");
  EXPECT_EQ(totals.reasons[1].notes, 1);
}

// A notes.dat of 200,000 records of which entries name two, at its two
// ends: only the pieces that hold them are read, first to last; then the
// same with the last read cut to half its bytes.
TEST_F(ReportTest, OnlyThePiecesOfNotesDatThatEntriesNameAreRead) {
  constexpr int32_t RECORDS = 200000;
  std::vector<uint8_t> data;
  data.reserve(static_cast<size_t>(RECORDS) * NOTE_RECORD_SIZE);
  for (int32_t i = 0; i < RECORDS; ++i) {
    std::vector<uint8_t> record = record_bytes({"X", "25", "70", "6"});
    data.insert(data.end(), record.begin(), record.end());
  }
  close_note_files();
  register_files.files.put_file(NOTE_DATA_FILE, data);
  register_files.files.remove_file(NOTE_INDEX_FILE);
  {
    KeyIndex index;
    index_create(NOTE_INDEX_FILE, index, 1);
    IndexEntry entry;
    std::snprintf(entry.key, sizeof entry.key, "FIRST");
    entry.rec_pos = 0;
    index_insert(entry, index);
    std::snprintf(entry.key, sizeof entry.key, "LAST");
    entry.rec_pos = (RECORDS - 1) * NOTE_RECORD_SIZE;
    index_insert(entry, index);
    index_close(index);
  }
  reset_register_modules();
  open_note_files();

  FaultyFileIo counting(register_files.files);
  file_io_install(&counting);
  int data_file = note_register().note_file;
  RegisterTotals totals = register_totals(NOV_1991);
  std::vector<IoCallRecord> data_reads;
  for (const IoCallRecord& call : counting.log())
    if (call.kind == IoCall::READ && call.handle == data_file) data_reads.push_back(call);
  ASSERT_EQ(data_reads.size(), 2u) << "the first piece and the last";
  EXPECT_EQ(data_reads[0].position, 0);
  EXPECT_GT(data_reads[1].position,
            data_reads[0].position + static_cast<int64_t>(data_reads[0].size))
      << "the pieces between are not read";
  EXPECT_EQ(data_reads[1].position + static_cast<int64_t>(data_reads[1].size),
            int64_t{RECORDS} * NOTE_RECORD_SIZE);
  EXPECT_EQ(totals.valued.note_count, 2);
  EXPECT_EQ(totals.left_out, 0);

  // The same pass again with its last read of notes.dat cut to half.
  long last_data_read = 0, reads = 0;
  for (const IoCallRecord& call : counting.log())
    if (call.kind == IoCall::READ && (++reads, call.handle == data_file)) last_data_read = reads;
  counting.reset_counts();
  counting.inject(IoCall::READ, last_data_read, FaultMode::SHORTEN);
  RegisterTotals cut = register_totals(NOV_1991);
  EXPECT_EQ(counting.faults_delivered(), 1);
  file_io_install(&register_files.files);
  EXPECT_EQ(cut.notes, 2);
  EXPECT_EQ(cut.valued.note_count + cut.left_out, 2);
  ASSERT_EQ(cut.reasons.size(), 1u);
  EXPECT_STREQ(cut.reasons[0].reason, RECORD_MISSING_REASON);
  EXPECT_EQ(cut.reasons[0].notes, 1) << "the last record lies past the half the read gave";
}

}  // namespace
