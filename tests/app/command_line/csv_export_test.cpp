// The CSV export on in-memory registers: the exact bytes for the reports'
// worked notes (quoting, unvalued notes, order), the same notes and figures
// as the printed all-notes report for every redemption month on a register
// large enough to split its indexes, and the refusals. The register and the
// report's work files are never written.
#include "app/command_line/csv_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line/failing_data_byte.h"
#include "index/index.h"
#include "support/file_io_twins.h"
#include "support/leftover_journal.h"
#include "valuation/reports/report_fixture.h"
#include "valuation/values/redemption_values.h"

namespace {

// Pieces of text end to end (built by appending: GCC 12 warns falsely on a
// literal added to a temporary string in optimised builds).
std::string joined(std::initializer_list<std::string> pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

class CsvExportTest : public ReportTest {
 protected:
  std::map<std::string, std::vector<uint8_t>> snapshot() {
    std::map<std::string, std::vector<uint8_t>> all;
    for (const char* name :
         {"notes.dat", "notes.idx", "notes.idx-journal", "nsort.dat", "nsort.idx"})
      if (files().has_file(name)) all[name] = files().file_bytes(name);
    return all;
  }
  MemoryFileIo& files() { return register_files.files; }

  // The full-screen program's part is over: its files are closed, its lock
  // given back.
  void close_program() {
    close_sort_files();
    close_note_files();
  }

  // Exports through a counting seam and holds the export to reading only.
  int export_csv(CalendarMonth month, std::string& out, std::string& refusal) {
    auto before = snapshot();
    size_t handles = files().open_handles();
    FaultyFileIo counting(files());
    file_io_install(&counting);
    std::ostringstream stream;
    int status = csv_export(month, stream, refusal);
    file_io_install(&files());
    out = stream.str();
    EXPECT_EQ(snapshot(), before) << "a file changed";
    for (IoCall kind : ALL_IO_CALLS)
      if (io_call_for_writing(kind)) {
        EXPECT_EQ(counting.count(kind), 0) << io_call_name(kind);
      }
    EXPECT_EQ(files().open_handles(), handles) << "a handle was left open";
    return status;
  }
};

TEST_F(CsvExportTest, WorkedNotesAsBytes) {
  add_note("Q1", "25", "67", "1");
  add_note("W,1", "25", "70", "6");
  add_note("D1", "25", "71", "1");
  add_note("\"Q\"", "50", "69", "12");
  add_note("Q2", "100", "67", "1");
  add_note("D2", "2x", "67", "1");
  add_note("D3", "25", "67", "13");
  close_program();
  std::string out, refusal;
  ASSERT_EQ(export_csv(period_month('1'), out, refusal), 0) << refusal;
  EXPECT_EQ(refusal, "");
  // By issue date, a month's notes by descending serial; unvalued notes in
  // their place with empty figures and the reason. The report files a month
  // text by its first character, so "13" goes with January.
  EXPECT_EQ(out,
            "Serial,Face value,Issue year,Issue month,Redemption month,Current value,"
            "Purchase price,Interest earned,Percent earned,Not valued because,Final maturity,"
            "Still earns interest,Annual yield percent\r\n"
            "Q2,100,1967,1,Nov 1991,443.08,81.00,362.08,447.01,,,yes,6.96\r\n"
            "Q1,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,,yes,6.96\r\n"
            "D3,25,1967,13,Nov 1991,,,,,the issue month is not a month,,,\r\n"
            "D2,2x,1967,1,Nov 1991,,,,,the face value is not a positive whole number,,,\r\n"
            "\"\"\"Q\"\"\",50,1969,12,Nov 1991,176.30,40.50,135.80,335.31,,Dec 1999,yes,6.83\r\n"
            "\"W,1\",25,1970,6,Nov 1991,86.21,20.25,65.96,325.73,,Jun 2000,yes,6.88\r\n"
            "D1,25,1971,1,Nov 1991,,,,,the issue date is not in the redemption table,,,\r\n");
}

// The register holds code page 437 bytes, as typed at the screen; the
// export is UTF-8, each byte of a stored text written as the character the
// screen shows for it. A control byte of a damaged text is a glyph too, so
// no escape sequence or line end of a text reaches the CSV.
TEST_F(CsvExportTest, StoredTextsAreWrittenAsTheScreenShowsThemInUtf8) {
  add_note("N\x82\xE1\xAB", "25", "67", "1");    // "Néß½" as typed
  add_note("\x01,\x7F", "2\xAB", "67", "2");     // a smiling face, a comma, a house
  add_note("\xC9\xCD\xBB", "25", "6\xFD", "3");  // box drawing; a year "6²"
  add_note("\x1B[2J\r\n", "25", "67", "5");      // an escape sequence, CR and LF
  add_note("T\x9B", "25", "67", "4");            // "T¢", whose record is torn below
  close_program();
  std::vector<uint8_t> data = files().file_bytes("notes.dat");
  data.resize(4 * 25 + 10);
  files().put_file("notes.dat", data);
  std::string out, refusal;
  ASSERT_EQ(export_csv(period_month('1'), out, refusal), 0) << refusal;
  EXPECT_EQ(out.substr(out.find("\r\n") + 2),
            "N\xC3\xA9\xC3\x9F\xC2\xBD,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,,yes,6.96\r\n"
            "\"\xE2\x98\xBA,\xE2\x8C\x82\",2\xC2\xBD,1967,2,Nov 1991,,,,,"
            "the face value is not a positive whole number,,,\r\n"
            "\xE2\x86\x90[2J\xE2\x99\xAA\xE2\x97\x99,25,1967,5,Nov 1991,110.77,20.25,90.52,"
            "447.01,,May 1997,yes,7.06\r\n"
            "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97,25,6\xC2\xB2,3,Nov 1991,,,,,"
            "the issue date is not in the redemption table,,,\r\n"
            "T\xC2\xA2,,,,Nov 1991,,,,,no whole record at position 100 of notes.dat,,,\r\n");
  // No control byte but the CRLF that ends each row.
  std::string rows_run_together;
  for (size_t i = 0; i < out.size(); ++i)
    if (out.compare(i, 2, "\r\n") == 0)
      ++i;
    else
      rows_run_together += out[i];
  EXPECT_EQ(std::count_if(rows_run_together.begin(), rows_run_together.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }),
            0);
}

TEST_F(CsvExportTest, PeriodChoosesTheRedemptionMonth) {
  add_note("BIG", "10000", "67", "10");
  close_program();
  std::string out, refusal;
  ASSERT_EQ(export_csv(period_month('6'), out, refusal), 0) << refusal;
  EXPECT_EQ(out.substr(out.find("\r\n") + 2),
            "BIG,10000,1967,10,Apr 1992,44516.00,8100.00,36416.00,449.58,,Oct 1997,yes,7.08\r\n");
}

TEST_F(CsvExportTest, AnEmptyRegisterIsTheHeaderAlone) {
  close_program();
  std::string out, refusal;
  ASSERT_EQ(export_csv(period_month('6'), out, refusal), 0);
  EXPECT_EQ(out, CSV_EXPORT_HEADER);
}

// The printed report's note lines as (serial, face, year, month name,
// current, interest, percent).
std::vector<std::vector<std::string>> printed_lines(const std::string& bytes) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 20 || line.compare(0, 5, "     ") != 0 || line[5] == ' ' || line[19] != '$')
      continue;
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; fields >> field;) row.push_back(field);
    if (row.size() == 7) lines.push_back(row);
  }
  return lines;
}

std::vector<std::string> split_row(const std::string& row) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : row) {
    if (c == ',') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields.push_back(field);
  return fields;
}

TEST_F(CsvExportTest, SameNotesInTheSameOrderWithTheSameFiguresAsThePrintedReport) {
  // 150 notes of one month (the work index splits among equal keys), every
  // issue month once, a serial twice and two damaged notes; serials without
  // commas, so a row splits at its commas.
  for (int i = 0; i < 150; ++i)
    add_note(joined({"M", std::to_string(1000 + i * 7 % 150)}).c_str(), "50", "68", "3");
  for (int year = 67; year <= 70; ++year)
    for (int month = 1; month <= 12; ++month)
      add_note(joined({"Y", std::to_string(year), "-", std::to_string(month)}).c_str(),
               month % 2 ? "1000" : "75", std::to_string(year).c_str(),
               std::to_string(month).c_str());
  add_note("TWICE", "25", "69", "7");
  add_note("TWICE", "500", "69", "7");
  add_note("BAD1", "25", "66", "1");
  add_note("BAD2", "25x", "70", "12");

  std::map<char, std::string> printed;
  for (char period = '1'; period <= '6'; ++period) {
    fake.printer_bytes.clear();
    ASSERT_TRUE(run_keys(joined({"B", std::string(1, period), "P  "}), reports_menu));
    printed[period] = fake.printer_bytes;
  }
  close_program();

  for (char period = '1'; period <= '6'; ++period) {
    SCOPED_TRACE(std::string("period key ") + period);
    std::string out, refusal;
    ASSERT_EQ(export_csv(period_month(period), out, refusal), 0) << refusal;
    std::vector<std::vector<std::string>> report = printed_lines(printed[period]);
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    std::string row;
    std::getline(in, row);  // the header
    while (std::getline(in, row)) {
      ASSERT_EQ(row.back(), '\r');
      rows.push_back(split_row(row.substr(0, row.size() - 1)));
    }
    ASSERT_EQ(rows.size(), 150u + 48 + 4);
    ASSERT_EQ(report.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      const std::vector<std::string>& r = rows[i];
      const std::vector<std::string>& p = report[i];
      ASSERT_EQ(r.size(), 13u);
      EXPECT_EQ(r[0], p[0]) << "row " << i;
      EXPECT_EQ("$" + r[1], p[1]) << "row " << i;
      EXPECT_EQ(r[2], p[2]) << "row " << i;
      bool valued = r[9].empty();
      EXPECT_EQ(valued, p[3] != "???") << "row " << i;
      EXPECT_EQ(r[5], valued ? p[4] : "") << "row " << i;
      EXPECT_EQ(r[7], valued ? p[5] : "") << "row " << i;
      EXPECT_EQ(r[8], valued ? p[6] : "") << "row " << i;
    }
  }
}

// The last two columns, whether a note still earns interest and its
// annual yield, y = 2((V/P)^(6/m) - 1) for m whole months held, against
// figures worked by hand from the Treasury's tables.
//
// In October 1997 ($25 cells from the line S1997101967: September and
// October 1967 015405, November 1967 015099), four $100 notes, P = 81.00:
//  - November 1967, final maturity November 1997: still earning. V = 4 x
//    150.99 = 603.96, m = 359; V/P = 7.456296, ln 2.009059, x 6/359 =
//    0.0335776, e^ = 1.0341477, y = 2 x 0.0341477 = 6.83 percent.
//  - October 1967, matured that month: no. V = 616.20, m = 360; V/P =
//    7.607407, ln 2.029122, x 6/360 = 0.0338187, e^ = 1.0343971, 6.88.
//  - September 1967, matured the month before: no. V = 616.20, m = 361;
//    x 6/361 = 0.0337250, e^ = 1.0343002, 6.86.
//  - January 1967, when no notes were sold: not valued, both empty.
// In December 2001, a month of no publication (none from September 2001 to
// February 2002), a $25 note of June 1970 has the final value of August
// 2001 (S2001081970, June 013870): V = 138.70, P = 20.25, m = 378; V/P =
// 6.849383, ln 1.924159, x 6/378 = 0.0305422, e^ = 1.0310134, 6.20.
TEST_F(CsvExportTest, EarningAndYieldAgainstFiguresWorkedByHand) {
  add_note("EARNING", "100", "67", "11");
  add_note("MATURED", "100", "67", "10");
  add_note("BEFORE", "100", "67", "9");
  add_note("UNSOLD", "100", "67", "1");
  add_note("GAP", "25", "70", "6");
  close_program();
  struct Row {
    const char* serial;
    const char *value, *price, *maturity, *earns, *yield;
  };
  const struct {
    CalendarMonth month;
    std::vector<Row> rows;  // the notes worked for the month
  } exports[] = {
      {CalendarMonth::of(1997, 10),
       {{"UNSOLD", "", "", "", "", ""},
        {"BEFORE", "616.20", "81.00", "Sep 1997", "no", "6.86"},
        {"MATURED", "616.20", "81.00", "Oct 1997", "no", "6.88"},
        {"EARNING", "603.96", "81.00", "Nov 1997", "yes", "6.83"}}},
      {CalendarMonth::of(2001, 12),
       {{"UNSOLD", "", "", "", "", ""}, {"GAP", "138.70", "20.25", "Jun 2000", "no", "6.20"}}},
  };
  for (const auto& e : exports) {
    SCOPED_TRACE(month_text(e.month));
    std::string out, refusal;
    ASSERT_EQ(export_csv(e.month, out, refusal), 0) << refusal;
    std::map<std::string, std::vector<std::string>> by_serial;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::vector<std::string> r = split_row(line.substr(0, line.size() - 1));
      ASSERT_EQ(r.size(), 13u) << line;
      by_serial[r[0]] = r;
    }
    EXPECT_EQ(by_serial.size(), 5u);
    for (const Row& want : e.rows) {
      SCOPED_TRACE(want.serial);
      const std::vector<std::string>& r = by_serial[want.serial];
      ASSERT_EQ(r.size(), 13u);
      EXPECT_EQ(r[5], want.value);
      EXPECT_EQ(r[6], want.price);
      EXPECT_EQ(r[10], want.maturity);
      EXPECT_EQ(r[11], want.earns);
      EXPECT_EQ(r[12], want.yield);
    }
  }
}

TEST_F(CsvExportTest, EntriesWithoutTheirRecordComeLastWithTheReason) {
  add_note("A1", "25", "67", "1");
  add_note("B2", "25", "67", "2");
  close_program();
  std::vector<uint8_t> data = files().file_bytes("notes.dat");
  data.resize(30);  // B2's record, at 25, is torn
  files().put_file("notes.dat", data);
  std::string out, refusal;
  ASSERT_EQ(export_csv(period_month('1'), out, refusal), 0);
  EXPECT_EQ(out.substr(out.find("\r\n") + 2),
            "A1,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,,yes,6.96\r\n"
            "B2,,,,Nov 1991,,,,,no whole record at position 25 of notes.dat,,,\r\n");
}

// Entries as a damaged register may hold them, in an index that is itself
// sound: two naming one record, one off the grid of records (the bytes of
// two records, no note), one whose 25 bytes run past the end. The two
// naming one record are rows of it, in the report's order; the one off the
// grid comes last as the one past the end does, as a note that cannot be
// read.
TEST_F(CsvExportTest, EntriesNamingOneRecordAreRowsOfItAndOneOffTheGridComesLast) {
  add_note("A1", "25", "67", "1");
  add_note("B2", "50", "68", "11");
  add_note("C3", "100", "67", "1");
  close_program();
  files().remove_file("notes.idx");
  KeyIndex index;
  index_create("notes.idx", index, 1);
  for (auto [key, position] : std::vector<std::pair<const char*, int32_t>>{
           {"A1", 0}, {"B2", 25}, {"C3", 50}, {"D4", 25}, {"E5", 10}, {"F6", 60}}) {
    IndexEntry entry;
    std::snprintf(entry.key, sizeof entry.key, "%s", key);
    entry.rec_pos = position;
    ASSERT_EQ(index_insert(entry, index), 1);
  }
  index_close(index);
  std::string out, refusal;
  ASSERT_EQ(export_csv(period_month('1'), out, refusal), 0) << refusal;
  EXPECT_EQ(out.substr(out.find("\r\n") + 2),
            "C3,100,1967,1,Nov 1991,443.08,81.00,362.08,447.01,,,yes,6.96\r\n"
            "A1,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,,yes,6.96\r\n"
            "B2,50,1968,11,Nov 1991,190.32,40.50,149.82,369.93,,Nov 1998,yes,6.84\r\n"
            "B2,50,1968,11,Nov 1991,190.32,40.50,149.82,369.93,,Nov 1998,yes,6.84\r\n"
            "E5,,,,Nov 1991,,,,,no whole record at position 10 of notes.dat,,,\r\n"
            "F6,,,,Nov 1991,,,,,no whole record at position 60 of notes.dat,,,\r\n");
}

// The records are read many at a time; one that cannot be read makes its
// entry a row of its own at the end, the others rows as usual.
TEST_F(CsvExportTest, ARecordThatCannotBeReadComesLastAndTheOthersAsUsual) {
  add_note("A1", "25", "67", "1");
  add_note("B2", "25", "67", "2");
  add_note("C3", "25", "67", "3");
  close_program();
  FailingDataByte failing(files(), 30);
  file_io_install(&failing);
  std::ostringstream stream;
  std::string refusal;
  EXPECT_EQ(csv_export(period_month('1'), stream, refusal), 0) << refusal;
  file_io_install(&files());
  std::string out = stream.str();
  EXPECT_EQ(out.substr(out.find("\r\n") + 2),
            "A1,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,,yes,6.96\r\n"
            "C3,25,1967,3,Nov 1991,110.77,20.25,90.52,447.01,,,yes,7.01\r\n"
            "B2,,,,Nov 1991,,,,,no whole record at position 25 of notes.dat,,,\r\n");
}

TEST_F(CsvExportTest, RefusesBesideAFullScreenCopy) {
  add_note("A1", "25", "67", "1");
  // The register is still open, as the full-screen program holds it.
  std::string out, refusal;
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal,
            "savnotes: the register in this directory is in use by another copy of savnotes");
  EXPECT_EQ(out, "");
}

TEST_F(CsvExportTest, RefusesADataFileThatIsNoRegularFile) {
  add_note("A1", "25", "67", "1");
  close_program();
  files().put_irregular("notes.dat");
  std::string out, refusal;
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal, "savnotes: notes.dat is not a regular file");
  EXPECT_EQ(out, "");
}

TEST_F(CsvExportTest, RefusesADamagedIndexOrAForeignJournalAndExportsWhatAReplayLeaves) {
  add_note("A1", "25", "67", "1");
  add_note("B2", "50", "68", "2");
  close_program();
  std::vector<uint8_t> with_second = files().file_bytes("notes.idx");
  std::string saved_whole, saved_refusal;
  ASSERT_EQ(export_csv(period_month('1'), saved_whole, saved_refusal), 0) << saved_refusal;
  ASSERT_NE(saved_whole.find("\r\nB2,50,1968,2,"), std::string::npos);
  // The index before the save of B2: its record is in notes.dat already.
  KeyIndex before_save;
  index_open(NOTE_INDEX_FILE, before_save, 1);
  IndexEntry second{};
  std::strcpy(second.key, "B2");
  second.rec_pos = NOTE_RECORD_SIZE;
  ASSERT_EQ(index_delete(second, before_save), 1);
  index_close(before_save);
  std::vector<uint8_t> index = files().file_bytes("notes.idx");

  std::vector<uint8_t> broken = index;
  broken[4] = 0x7F;  // the root's `used`, far beyond its entries
  files().put_file("notes.idx", broken);
  std::string out, refusal;
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal, "savnotes: notes.idx is damaged; 'savnotes --check' lists the problems");
  EXPECT_EQ(out, "");

  // A whole journal is replayed at the next start, and the export shows the
  // notes it leaves: here those of the save of B2.
  files().put_file("notes.idx", index);
  leave_journal_of_notes_index(files(), with_second);
  out.clear();
  refusal.clear();
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 0) << refusal;
  EXPECT_EQ(out, saved_whole);

  // A torn journal is dropped at the next start; notes.idx is what counts.
  files().remove_file("notes.idx-journal");
  leave_journal_of_notes_index(files(), with_second, 50);
  out.clear();
  refusal.clear();
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 0) << refusal;
  EXPECT_EQ(out.substr(out.find("\r\n") + 2),
            "A1,25,1967,1,Nov 1991,110.77,20.25,90.52,447.01,,,yes,6.96\r\n");

  // A journal written for other bytes is refused at the next start, and
  // here: the register is not what the user was told.
  files().remove_file("notes.idx-journal");
  leave_journal_of_notes_index(files(), with_second);
  std::vector<uint8_t> other = index;
  other[4] ^= 1;
  files().put_file("notes.idx", other);
  out.clear();
  refusal.clear();
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal,
            "savnotes: notes.idx-journal is not a journal of notes.idx; 'savnotes --check' tells "
            "more");
  EXPECT_EQ(out, "");

  files().remove_file("notes.idx-journal");
  files().remove_file("notes.idx");
  out.clear();
  refusal.clear();
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal, "savnotes: notes.idx is missing; 'savnotes --check' tells more");
  EXPECT_EQ(out, "");
}

TEST_F(CsvExportTest, RefusesAMissingDataFileBesideAnIndexOfNotes) {
  add_note("A1", "25", "67", "1");
  close_program();
  files().remove_file("notes.dat");
  std::string out, refusal;
  EXPECT_EQ(export_csv(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal,
            "savnotes: notes.dat is missing but notes.idx is not an empty index; put notes.dat "
            "back, or remove notes.idx to start a new register");
  EXPECT_EQ(out, "");
}

// A stream that takes nothing, as a full disk or a closed pipe does.
class RefusingBuffer : public std::streambuf {
 protected:
  int overflow(int) override { return traits_type::eof(); }
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

TEST_F(CsvExportTest, AnOutputThatFailsIsReported) {
  add_note("A1", "25", "67", "1");
  close_program();
  RefusingBuffer buffer;
  std::ostream out(&buffer);
  std::string refusal;
  EXPECT_EQ(csv_export(period_month('1'), out, refusal), 1);
  EXPECT_EQ(refusal, "savnotes: the export cannot be written");
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"A100", "A100"},       {"", ""},
      {"A,1", "\"A,1\""},     {"\"", "\"\"\"\""},
      {"a\"b", "\"a\"\"b\""}, {"x\r\ny", "\"x\r\ny\""},
      {"x\ny", "\"x\ny\""},   {" A ", " A "},
  };
  for (auto [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

}  // namespace
