// The all-notes report from key scripts: printed pages byte for byte, the
// screen pages with their numbers and totals, the order of issue dates, the
// work files over many runs, and the runs whose work files cannot be made.
#include <algorithm>
#include <ostream>

#include "support/file_io_twins.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/report_fixture.h"
#include "valuation/reports/report_note.h"
#include "valuation/values/redemption_values.h"

namespace {

// A serial of a letter and a number.
std::string serial_number(const char* letter, int n) {
  std::string serial = letter;
  serial += std::to_string(n);
  return serial;
}

// Gives the whole printed line of a $25 note of January 1967, in which only the serial differs
// from note to note. The figures agree with each other: 110.77 less 90.52 of interest leaves
// 20.25, and 90.52 / 20.25 is 447.01 percent.
std::string line_for(int serial_number) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "S%03d", serial_number);
  return std::string("     ") + serial +
         "          $25      1967     JAN     110.77    90.52       447.01\n";
}

const std::string DASHES =
    "    --------------------------------------------------------------------\n";

// One register size with the page breaks and totals it must give. The sizes stand on both sides of
// a full page of 50 lines: 50 notes still share their page with the totals, while 51 push one note
// and the totals to a second page.
struct PrintedCase {
  int notes;
  std::vector<int> page_notes;  // note lines on each page
  const char* totals_line;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const PrintedCase& c, std::ostream* os) { *os << c.notes << " notes"; }

const PrintedCase PRINTED_CASES[] = {
    {0, {0}, "\n                   $0.00                    $0.00     $0.00        0.00      \n "},
    {1, {1}, "\n                   $25.00                   $110.77   $90.52       447.01    \n "},
    {50,
     {50},
     "\n                   $1250.00                 $5538.50  $4526.00     447.01    \n "},
    {51,
     {50, 1},
     "\n                   $1275.00                 $5649.27  $4616.52     447.01    \n "},
    {101,
     {50, 50, 1},
     "\n                   $2525.00                 $11187.77 $9142.52     447.01    \n "},
};

class PrintedReportTest : public ReportTest, public ::testing::WithParamInterface<PrintedCase> {};

TEST_P(PrintedReportTest, PagesOfSixtySixLines) {
  const PrintedCase& c = GetParam();
  // The serials are padded to three digits so that their order as text is their order as numbers
  // up to S101. The countdown in the expected text below relies on that.
  for (int i = 1; i <= c.notes; ++i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%03d", i);
    add_note(serial, "25", "67", "1");
  }
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));

  // Notes of one month come out by descending serial.
  std::string expected = "\r";
  // Counts down across the pages without starting again: with 51 notes the first page runs from
  // S051 to S002 and the second holds S001 alone.
  int next = c.notes;
  for (size_t page = 0; page < c.page_notes.size(); ++page) {
    // A full page has no totals, so six newlines after its 50 note lines bring it to 66, with ten
    // left for the heading.
    if (page > 0) expected += "\n\n\n\n\n\n";
    expected += printed_heading("Nov 1991");
    for (int i = 0; i < c.page_notes[page]; ++i) expected += line_for(next--);
  }
  // The rule ends one line and the totals text two more, so the padding shrinks by one for each
  // note line on the last page: 10 of heading + n + 3 + (53 - n) = 66 whatever n is.
  expected += DASHES + c.totals_line + std::string(53 - c.page_notes.back(), '\n');
  EXPECT_EQ(fake.printer_bytes, expected);
  // Checks the expected text itself, so that a wrong count in the table or the padding can't pass
  // as a page length: 101 notes on three pages must give 198 newlines.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'),
            66 * static_cast<long>(c.page_notes.size()));
  EXPECT_TRUE(fake.stdout_bytes.empty());
}

INSTANTIATE_TEST_SUITE_P(Notes, PrintedReportTest, ::testing::ValuesIn(PRINTED_CASES),
                         [](const auto& info) { return std::to_string(info.param.notes); });

// The serials of the printed note lines, in order.
std::vector<std::string> printed_serials(const std::string& bytes) {
  // Picks out note lines by their layout: five blanks, a serial from index 5 on and the dollar
  // sign of the face value at index 19. The totals line is blank at index 5 too, which keeps it
  // out. A note with an empty serial is not found either.
  std::vector<std::string> serials;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // Takes an unended last line up to the end of the text. Left at npos, end + 1 would wrap to 0
    // and the loop would start over for good.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    // The length is tested first because line[5] and line[19] must exist before they are looked
    // at.
    if (line.size() > 20 && line.compare(0, 5, "     ") == 0 && line[5] != ' ' && line[19] == '$')
      serials.push_back(line.substr(5, line.find(' ', 5) - 5));
    start = end + 1;
  }
  return serials;
}

TEST_F(ReportTest, NotesComeInOrderOfIssueDateThenDescendingSerial) {
  // Added out of order on purpose. N4 has the lowest month but a later year, so it must follow
  // December 1967, and months 10 to 12 must come in number order. The three notes of May 1969
  // differ in serial alone and come out as C3, B2, A1.
  add_note("N4", "25", "68", "1");
  add_note("B2", "50", "69", "5");
  add_note("N1", "25", "67", "10");
  add_note("C3", "50", "69", "5");
  add_note("N3", "25", "67", "12");
  add_note("A1", "50", "69", "5");
  add_note("N2", "25", "67", "11");
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));
  EXPECT_EQ(printed_serials(fake.printer_bytes),
            (std::vector<std::string>{"N1", "N2", "N3", "N4", "C3", "B2", "A1"}));
}

// An entry at a position inside a record (a damaged index) names the bytes
// of two records, no note: the report leaves it out, as it leaves out an
// entry past the end, rather than list a note made of both.
TEST_F(ReportTest, AnEntryOffTheGridOfRecordsIsLeftOut) {
  add_note("A1", "25", "67", "1");
  add_note("B2", "50", "68", "2");
  add_note("C3", "100", "69", "3");
  IndexEntry stray;
  std::snprintf(stray.key, sizeof stray.key, "X9");
  // Position 35 lies ten bytes into the second record. Reading 25 bytes from there would end at
  // 60, within the 75 bytes of the file, so a check against the end of the file alone would let it
  // through.
  stray.rec_pos = 25 + 10;
  ASSERT_EQ(index_insert(stray, note_register().note_index), 1);
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));
  // Every note line, whatever its serial: the face value's dollar sign and
  // the century before the year stand at their columns.
  int note_lines = 0;
  // Counts by columns that don't depend on the serial, since printed_serials would pass over a
  // line whose serial is blank. The length test comes first and keeps both column tests inside the
  // line.
  size_t start = 0;
  for (size_t end; (end = fake.printer_bytes.find('\n', start)) != std::string::npos;
       start = end + 1)
    note_lines += end - start > 30 && fake.printer_bytes[start + 19] == '$' &&
                  fake.printer_bytes.compare(start + 27, 3, " 19") == 0;
  EXPECT_EQ(note_lines, 3) << fake.printer_bytes;
  EXPECT_EQ(printed_serials(fake.printer_bytes), (std::vector<std::string>{"A1", "B2", "C3"}));
  // The stray entry must not reach the sort copy either: three records of 25 bytes, not four.
  EXPECT_EQ(register_files.files.file_size("nsort.dat"), 3u * NOTE_RECORD_SIZE);
}

TEST_F(ReportTest, ManyRunsKeepOneSortFileOpenAndGiveTheSameReport) {
  add_note("Z9", "100", "67", "1");
  add_note("A1", "25", "70", "6");
  // Taken after the notes are added, so the register's own open files are in the count and
  // whatever comes on top belongs to the report.
  const size_t register_handles = register_files.files.open_handles();
  std::string first;
  for (int run = 0; run < 4; ++run) {
    fake.printer_bytes.clear();
    ASSERT_TRUE(run_keys("B1P  ", reports_menu));
    if (run == 0) first = fake.printer_bytes;
    EXPECT_EQ(fake.printer_bytes, first) << "run " << run;
    // One handle more after each run, not one more per run: a run that opened its sort file
    // without closing the last one would show here from the second run on.
    EXPECT_EQ(register_files.files.open_handles(), register_handles + 1) << "run " << run;
  }
  // Z9 is worth 443.08 and A1 86.21, together 529.29. The percentage is worked out from the sums,
  // 428.04 / (529.29 - 428.04) = 422.76, and is not a mean of the two lines.
  EXPECT_NE(first.find("$125.00                  $529.29   $428.04      422.76"), std::string::npos)
      << first;
  // The sort data file is the register in serial order.
  std::vector<uint8_t> copy = register_files.files.file_bytes("nsort.dat");
  ASSERT_EQ(copy.size(), 50u);
  // Z9 was added first, so A1 at the front shows that the copy follows the serials and not the
  // order of entry. The NULs behind each serial let it be compared as a C string.
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.data()), "A1");
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.data() + 25), "Z9");
  EXPECT_TRUE(register_files.files.has_file("nsort.idx"));
  close_sort_files();
  EXPECT_EQ(register_files.files.open_handles(), register_handles);
}

TEST_F(ReportTest, PrintedTotalsAreTheSumOfTheLines) {
  // Eleven equal notes at 4269.60 current and 3459.60 interest each: 11 x 4269.60 = 46965.60 and
  // 11 x 3459.60 = 38055.60.
  for (int i = 1; i <= 11; ++i) add_note(serial_number("T", i).c_str(), "1000", "67", "6");
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));
  EXPECT_NE(fake.printer_bytes.find("\n                   $11000.00                $46965.60 "
                                    "$38055.60    427.11    \n "),
            std::string::npos)
      << fake.printer_bytes;
}

TEST_F(ReportTest, DamagedNoteIsListedMarkedAndAddsNothing) {
  add_note("G1", "25", "67", "1");
  add_note("D1", "25", "71", "1");
  add_note("D2", "2x", "67", "1");
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));
  const std::string& out = fake.printer_bytes;
  EXPECT_NE(out.find("     G1            $25      1967     JAN     110.77    90.52       447.01\n"),
            std::string::npos);
  EXPECT_NE(out.find("     D2            $2x      1967     ???     0.00      0.00        0.00  \n"),
            std::string::npos);
  EXPECT_NE(out.find("     D1            $25      1971     ???     0.00      0.00        0.00  \n"),
            std::string::npos);
  // The totals are those of G1 alone. Even the readable $25 of D1 is left out of the face total,
  // which would otherwise be $50.00.
  EXPECT_NE(out.find("$25.00                   $110.77   $90.52       447.01"), std::string::npos);
}

TEST_F(ReportTest, SixteenNotesFillOneScreenPageWithoutAPause) {
  // Starting at 101 keeps every serial three digits long, so descending text order is descending
  // number order.
  for (int i = 1; i <= 16; ++i) add_note(serial_number("S", 100 + i).c_str(), "25", "67", "1");
  ASSERT_TRUE(run_keys("B1S ", reports_menu));
  ASSERT_EQ(fake.key_waits.size(), 4u) << "menu, period, output, totals";
  const ScreenShot& shot = last_wait();
  // Rows 5 to 20 are the 16 note rows of a page, so row - 4 is the note's number on the first
  // page. It stands right-aligned on both sides of the window.
  for (int row = 5; row <= 20; ++row) {
    int n = row - 4;
    std::string number = (n < 10 ? "   " : "  ") + std::to_string(n);
    EXPECT_EQ(shot.text_at(row, 1, 4), number) << row;
    EXPECT_EQ(shot.text_at(row, 74, 4), number) << row;
  }
  EXPECT_EQ(shot.text_at(5, 8, 4), "S116");
  EXPECT_EQ(shot.text_at(20, 8, 4), "S101");
  // 16 x 25 = 400.00, 16 x 110.77 = 1772.32 and 16 x 90.52 = 1448.32. The blanks behind each
  // figure are compared as well, so leftover characters would show.
  EXPECT_EQ(shot.text_at(22, 21, 10), "$400.00   ");
  EXPECT_EQ(shot.text_at(22, 44, 10), "$1772.32  ");
  EXPECT_EQ(shot.text_at(22, 54, 10), "$1448.32  ");
  EXPECT_EQ(shot.text_at(22, 65, 7), "447.01 ");
}

TEST_F(ReportTest, SeventeenthNoteOpensTheSecondScreenPage) {
  for (int i = 1; i <= 17; ++i) add_note(serial_number("S", 100 + i).c_str(), "25", "67", "1");
  ASSERT_TRUE(run_keys("B1S  ", reports_menu));
  ASSERT_EQ(fake.key_waits.size(), 5u) << "menu, period, output, page pause, totals";
  const ScreenShot& page_one = fake.key_waits[3];
  EXPECT_EQ(page_one.text_at(20, 1, 4), "  16");
  EXPECT_EQ(page_one.text_at(20, 8, 4), "S102");
  EXPECT_EQ(page_one.text_at(22, 21, 5), "     ") << "no totals before the last page";
  const ScreenShot& last = fake.key_waits[4];
  EXPECT_EQ(last.text_at(5, 1, 4), "  17");
  EXPECT_EQ(last.text_at(5, 74, 4), "  17");
  EXPECT_EQ(last.text_at(5, 8, 4), "S101");
  // The second page is drawn over the first, so each row below its single note must have lost both
  // numbers and the line of the page before.
  for (int row = 6; row <= 20; ++row) {
    EXPECT_EQ(last.text_at(row, 1, 4), "    ") << "stale number on row " << row;
    EXPECT_EQ(last.text_at(row, 74, 4), "    ") << "stale number on row " << row;
    EXPECT_EQ(last.text_at(row, 7, 66), std::string(66, ' ')) << "row " << row;
  }
  EXPECT_EQ(last.text_at(22, 21, 10), "$425.00   ");
  EXPECT_EQ(last.text_at(25, 61, 17), "press any key ...");
}

TEST_F(ReportTest, EmptyRegisterOnTheScreen) {
  ASSERT_TRUE(run_keys("B3S ", reports_menu));
  const ScreenShot& shot = last_wait();
  EXPECT_EQ(screen_picture(shot, 4, 6, 1, 3), "╔══\n");
  EXPECT_EQ(screen_picture(shot, 21, 6, 1, 3), "╚══\n");
  for (int row = 5; row <= 20; ++row) {
    // The number column is blank but keeps attribute 0x70, black on light grey.
    EXPECT_EQ(shot.text_at(row, 1, 4), "    ");
    EXPECT_EQ(shot.attr_at(row, 1), 0x70);
    EXPECT_EQ(shot.text_at(row, 7, 66), std::string(66, ' '));
  }
  EXPECT_EQ(shot.text_at(22, 21, 51),
            "$0.00     " + std::string(13, ' ') + "$0.00     $0.00      " + "0.00   ");
  EXPECT_EQ(shot.attr_at(22, 21), 0x70);
  EXPECT_TRUE(fake.printer_bytes.empty());
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
}

TEST_F(ReportTest, AbandonedAllNotesReportsShowAndPrintNothing) {
  add_note("Q1", "100", "67", "1");
  // Three ways out: a period that is not offered, an output that is neither S nor P, and Escape at
  // the output question.
  for (const char* keys : {"B9", "B1X", "B1\x1b"}) {
    ASSERT_TRUE(run_keys(keys, reports_menu)) << keys;
    EXPECT_TRUE(fake.printer_bytes.empty()) << keys;
    EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << keys;
    // The sort copy is made before the period is asked for, so a run given up at a later question
    // must still end with no sort index open.
    EXPECT_FALSE(sort_files().sort_index_open) << keys;
    for (int row = 2; row <= 22; ++row)
      EXPECT_EQ(fake.row_text(row), std::string(80, ' ')) << keys << " row " << row;
  }
}

// The runs in which nsort.dat cannot be made, written or opened again.
struct SortFault {
  const char* name;
  IoCall kind;
  bool unopenable;  // the name itself cannot be created or opened
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const SortFault& c, std::ostream* os) { *os << c.name; }

class SortFileFaultTest : public ReportTest, public ::testing::WithParamInterface<SortFault> {};

// Fails one step in making nsort.dat and checks that the run stops at the message, leaves no
// handle or sort index behind and changes no byte of the register. Where the fault can be lifted,
// a second run must then succeed.
TEST_P(SortFileFaultTest, ReportEndsWithAMessageAndTheRegisterIsUntouched) {
  add_note("Q1", "100", "67", "1");
  add_note("Q2", "25", "68", "2");
  commit_note_files();
  std::vector<uint8_t> data = register_files.files.file_bytes("notes.dat");
  std::vector<uint8_t> index = register_files.files.file_bytes("notes.idx");
  // The notes are already stored, so the register's own calls are not among those the fault
  // counts. The seam is declared after the wrapper and so is destroyed before it.
  FaultyFileIo faulty(register_files.files);
  ScopedFileIo seam(faulty);
  if (GetParam().unopenable)
    register_files.files.put_unopenable("nsort.dat");
  else
    faulty.inject(GetParam().kind, 1, FaultMode::FAIL);
  const size_t handles = register_files.files.open_handles();

  ASSERT_TRUE(run_keys("B ", reports_menu));
  // No period or output question comes between the menu and the message, because the sort copy is
  // made first.
  ASSERT_EQ(fake.key_waits.size(), 2u) << "menu, then the message";
  const ScreenShot& shot = last_wait();
  EXPECT_EQ(shot.text_at(15, 29, 24), "Unable to open sort file");
  EXPECT_EQ(shot.text_at(12, 34, 8), "THINKING");
  // In a text attribute 0xF4 is the blink bit with red on light grey. The THINKING sign is still
  // on the screen while the message waits.
  EXPECT_EQ(shot.attr_at(12, 34), 0xF4);
  EXPECT_TRUE(fake.printer_bytes.empty());
  EXPECT_EQ(register_files.files.open_handles(), handles) << "no stream left on nsort.dat";
  EXPECT_FALSE(register_files.files.has_file("nsort.idx"));
  EXPECT_EQ(register_files.files.file_bytes("notes.dat"), data);
  EXPECT_EQ(register_files.files.file_bytes("notes.idx"), index);
  // The name stays unopenable in the file system below, which clear_fault on the wrapper does not
  // change, so a second run could not succeed.
  if (GetParam().unopenable) return;
  // The next run, with the fault gone, reports as usual.
  faulty.clear_fault();
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));
  EXPECT_EQ(printed_serials(fake.printer_bytes), (std::vector<std::string>{"Q1", "Q2"}));
}

const SortFault SORT_FAULTS[] = {
    {"cannot_be_created", IoCall::CREATE, true},
    {"create_fails", IoCall::CREATE, false},
    {"copy_cannot_be_written", IoCall::WRITE, false},
    {"cannot_be_reopened", IoCall::OPEN, false},
};
// Google Test takes only letters, digits and underscores in these names, which is why the cases
// are named with underscores.
INSTANTIATE_TEST_SUITE_P(Faults, SortFileFaultTest, ::testing::ValuesIn(SORT_FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, RecordThatCannotBeReadLeavesNoLineAndNoTrace) {
  add_note("Q1", "100", "67", "1");
  // No dialog runs here, so the test opens the report window itself before calling report_note and
  // closes it at the end.
  set_window_options(WO_HIDE_CURSOR);
  open_window(ALL_NOTES_WINDOW);
  ReportTotals totals;
  IndexEntry good, past_end;
  good.rec_pos = 0;
  // The file holds one record of 25 bytes, so position 25 is the first one past its end.
  past_end.rec_pos = 25;
  // With -1 the line lands on row 5. The 0 of the next call would therefore mean row 6, which is
  // the row checked for being empty.
  report_note(good, period_month('1'), OUTPUT_SCREEN, -1, totals, note_register().note_file);
  report_note(past_end, period_month('1'), OUTPUT_SCREEN, 0, totals, note_register().note_file);
  report_note(past_end, period_month('1'), OUTPUT_PRINTER, 0, totals, note_register().note_file);
  // The text appears once for the screen call and once for the printer call, with no newline
  // between.
  EXPECT_EQ(fake.stdout_bytes, "Seek error - data fileSeek error - data file");
  EXPECT_TRUE(fake.printer_bytes.empty());
  // Still the figures of Q1 alone: neither failed read was counted or added.
  EXPECT_EQ(totals.note_count, 1);
  EXPECT_EQ(totals.current_value_cents, 44308);
  EXPECT_EQ(fake.row_text(5).substr(0, 12), "   1 \xBA Q1   ");
  EXPECT_EQ(fake.row_text(6).substr(0, 4), "    ") << "no number for the missing note";
  EXPECT_EQ(fake.row_text(6).substr(6, 66), std::string(66, ' ')) << "no line";
  EXPECT_EQ(note_register().note_buffer.serial[0], '\0') << "the previous note is not kept";
  close_window();
}

}  // namespace

namespace {

// Screen totals too wide for their columns: n notes of $10000 from January
// 1967 total n x $10000 face, n x $44308.00 current and n x $36208.00
// interest at 447.01 percent. Each case gives the column each figure must
// start at: its own where it fits, else one blank after the figure before.
struct WideTotalsCase {
  int notes;
  const char *face, *current, *interest;
  int face_col, current_col, interest_col, percent_col;
};

// Each count is the smallest that gives the current value one more digit: 2 notes make 88616 and 3
// make 132924, 22 make 974776 and 23 make 1019084. In cents the last two cases no longer fit 32
// bits. In the first case $132924.00 fills columns 44 to 53, so the interest moves from 54 to 55,
// and its ten characters move the percentage from 65 to 66.
const WideTotalsCase WIDE_TOTALS[] = {
    {3, "$30000.00", "$132924.00", "$108624.00", 21, 44, 55, 66},
    {23, "$230000.00", "$1019084.00", "$832784.00", 21, 44, 56, 67},
    {226, "$2260000.00", "$10013608.00", "$8183008.00", 21, 44, 57, 69},
    {2257, "$22570000.00", "$100003156.00", "$81721456.00", 21, 44, 58, 71},
    {22570, "$225700000.00", "$1000031560.00", "$817214560.00", 21, 44, 59, 73},
};

void PrintTo(const WideTotalsCase& c, std::ostream* out) { *out << c.notes << " notes"; }

class WideTotalsTest : public ReportTest, public ::testing::WithParamInterface<WideTotalsCase> {};

TEST_P(WideTotalsTest, EveryFigureIsWholeAndApartFromTheNext) {
  const WideTotalsCase& c = GetParam();
  for (int i = 1; i <= c.notes; ++i) add_note(serial_number("W", i).c_str(), "10000", "67", "1");
  // Rounds up to whole pages of 16, as 23 notes need two. The script then has one blank per page:
  // a pause after each page but the last, and the wait at the totals.
  int pages = (c.notes + 15) / 16;
  ASSERT_TRUE(run_keys("B1S" + std::string(static_cast<size_t>(pages), ' '), reports_menu));

  // The whole rest of the row is compared, not just the figures, so a digit out of place or a
  // missing gap fails the test. Columns count from 1, hence col - 21 as the index.
  std::string expected(60, ' ');  // columns 21 to 80
  auto place = [&](int col, const std::string& text) {
    expected.replace(col - 21, text.size(), text);
  };
  place(c.face_col, c.face);
  place(c.current_col, c.current);
  place(c.interest_col, c.interest);
  place(c.percent_col, "447.01");
  EXPECT_EQ(last_wait().text_at(22, 21, 60), expected);
  EXPECT_EQ(last_wait().text_at(22, 1, 20), std::string(20, ' '));
}

INSTANTIATE_TEST_SUITE_P(IntegerDigits, WideTotalsTest, ::testing::ValuesIn(WIDE_TOTALS),
                         [](const auto& info) {
                           // Takes off the dollar sign, the point and the two decimals: $132924.00
                           // has ten characters and gives 6_digits. The names differ because each
                           // case has another digit count.
                           return std::to_string(std::strlen(info.param.current) - 4) + "_digits";
                         });

}  // namespace

namespace {

// From 10,000 notes on the numbers take five columns; the rows the last page
// leaves empty must lose all five of the number the page before put there.
TEST_F(ReportTest, EmptyRowsOfTheLastPageLoseFiveDigitNumbersWhole) {
  // 626 full pages hold 10016 notes, so number 10017 stands alone on page 627.
  const int notes = 10017;  // the last page holds one note
  for (int i = 1; i <= notes; ++i) add_note(serial_number("F", i).c_str(), "25", "67", "1");
  ASSERT_TRUE(run_keys("B1S" + std::string(notes / 16 + 1, ' '), reports_menu));
  // The last wait is at the totals, so the one before it shows the last full page, whose numbers
  // the final page has to clear.
  const ScreenShot& before_last = fake.key_waits[fake.key_waits.size() - 2];
  EXPECT_EQ(before_last.text_at(20, 1, 5), "10016");
  EXPECT_EQ(before_last.text_at(20, 74, 5), "10016");
  const ScreenShot& last = last_wait();
  EXPECT_EQ(last.text_at(5, 1, 5), "10017");
  EXPECT_EQ(last.text_at(5, 74, 5), "10017");
  for (int row = 6; row <= 20; ++row) {
    EXPECT_EQ(last.text_at(row, 1, 5), "     ") << "row " << row;
    EXPECT_EQ(last.text_at(row, 74, 5), "     ") << "row " << row;
  }
  // Column 6 is the frame, right beside the five number columns. Blanking one column too many
  // would break it on row 6.
  EXPECT_EQ(screen_picture(last, 5, 6, 2, 1), "║\n║\n") << "the frame stays";
}

}  // namespace

namespace {

// From note 100,000 on a number would take six columns and its sixth would
// fall on the window's frame; the short form keeps to the five beside it,
// and the blanking of the last page's empty rows is no wider.
TEST_F(ReportTest, NumbersPastSixDigitsLeaveTheFrameWhole) {
  // 6250 full pages hold 100000 notes. The page before the last thus runs from 99985 to 100000 and
  // changes to the short form on its way.
  const int notes = 100001;  // the last page holds one note
  for (int i = 1; i <= notes; ++i) {
    NoteRecord record{};
    fill_field(record.serial, serial_number("H", i).c_str());
    fill_field(record.face_value, "25");
    fill_field(record.issue_year, "67");
    fill_field(record.issue_month, "1");
    // Appended without a commit and committed once after the loop, which spares a commit for each
    // of the 100001 notes.
    ASSERT_EQ(register_append_uncommitted(record), NoteChange::MADE);
  }
  commit_note_files();
  ASSERT_TRUE(run_keys("B1S" + std::string(notes / 16 + 1, ' '), reports_menu));
  const ScreenShot& before_last = fake.key_waits[fake.key_waits.size() - 2];
  EXPECT_EQ(before_last.text_at(5, 1, 5), "99985");
  // The short form is an apostrophe and the last four digits: 100000 becomes '0000 and 100001
  // becomes '0001.
  EXPECT_EQ(before_last.text_at(20, 1, 5), "'0000");
  EXPECT_EQ(before_last.text_at(20, 74, 5), "'0000");
  const ScreenShot& last = last_wait();
  EXPECT_EQ(last.text_at(5, 1, 5), "'0001");
  EXPECT_EQ(last.text_at(5, 74, 5), "'0001");
  for (int row = 6; row <= 20; ++row) {
    EXPECT_EQ(last.text_at(row, 1, 5), "     ") << "row " << row;
    EXPECT_EQ(last.text_at(row, 74, 5), "     ") << "row " << row;
  }
  std::string frame;
  for (int row = 5; row <= 20; ++row) frame += "║\n";
  EXPECT_EQ(screen_picture(before_last, 5, 6, 16, 1), frame) << "the frame of a full page";
  EXPECT_EQ(screen_picture(last, 5, 6, 16, 1), frame) << "the frame of the last page";
  // The right side of the frame, column 73, stands just before the second set of numbers, which
  // starts at column 74.
  EXPECT_EQ(screen_picture(last, 5, 73, 16, 1), frame);
}

}  // namespace
