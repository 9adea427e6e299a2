// Keys 7 and 8 at the redemption month window: the dialog that asks for a
// month (good, bad, out of range, Enter alone, ESC), this month by the
// clock, and both reports for a month after the built-in ones, on the
// screen and on paper, byte for byte: the month on the screen, the mark of
// each note that has reached final maturity with its legend, and a note
// that cannot be valued explained and told as left out of the totals.
// The fake's clock says July 2026 unless a test sets it.
#include "valuation/reports/report_fixture.h"

namespace {

// Final values, which every note has had since October 2000: the
// Treasury's cents for $25 issued in October 1967 (15405) and June 1970
// (13870). Both notes have matured, and carry the mark in column 4.
const std::string PRINTED_Q1 =
    "   * Q1            $100     1967     OCT     616.20    535.20      660.74\n";
const std::string PRINTED_W2 =
    "   * W2            $25      1970     JUN     138.70    118.45      584.94\n";
// No Savings Notes were sold in January 1967: listed, not valued, and why.
const std::string PRINTED_U1 =
    "     U1            $25      1967     not valued: none sold in month\n";
const std::string PRINTED_LEGEND = "     * has reached final maturity and earns no more interest\n";
const std::string SCREEN_LEGEND = "* has reached final maturity and earns no more interest";

// The top frame's double line, `n` cells of it.
std::string repeated_frame(int n) {
  std::string line;
  for (int i = 0; i < n; ++i) line += "═";
  return line;
}

class MonthChoiceTest : public ReportTest {
 protected:
  void add_three_notes() {
    add_note("Q1", "100", "67", "10");
    add_note("W2", "25", "70", "6");
    add_note("U1", "25", "67", "1");
  }
  // The rows of the month dialog before a key: its prompt row (with what
  // is typed) and its message row, interior columns 1 to 42.
  static std::string prompt_row(const ScreenShot& shot) { return shot.text_at(7, 15, 42); }
  static std::string message_row(const ScreenShot& shot) { return shot.text_at(9, 15, 42); }
  static std::string padded(const std::string& text) {
    std::string row = " " + text;
    row.resize(42, ' ');
    return row;
  }
};

TEST_F(MonthChoiceTest, TheDialogAsksAgainUntilAMonthInTheRangeIsTyped) {
  add_three_notes();
  struct Try {
    std::string typed;
    const char* message;  // what the dialog says after it
  } tries[] = {
      {"13/2020", "Not a month: 12/2026, 2026-12 or 12/26."},
      {"8/2026", "Out of range: Nov 1991 to Jul 2026 only."},
      {"abc", "Not a month: 12/2026, 2026-12 or 12/26."},
      {"10/1991", "Out of range: Nov 1991 to Jul 2026 only."},
      {"8/26", "Out of range: Nov 1991 to Jul 2026 only."},
      {"10/91", "Out of range: Nov 1991 to Jul 2026 only."},
      {"2020-13", "Not a month: 12/2026, 2026-12 or 12/26."},
      {"12/202", "Not a month: 12/2026, 2026-12 or 12/26."},
  };
  std::string keys = "A7";
  for (const Try& t : tries) keys += t.typed + "\r";
  ASSERT_TRUE(run_keys(keys + " 12/20 \rq1\rS ", reports_menu));

  const ScreenShot& first = fake.key_waits[2];
  EXPECT_EQ(screen_picture(first, 5, 14, 1, 44), "╔════════════ Redemption Month ════════════╗\n");
  EXPECT_EQ(screen_picture(first, 11, 14, 1, 3), "╚══\n") << "seven rows high";
  EXPECT_EQ(prompt_row(first), padded("Month and year (e.g. 12/2026): "));
  EXPECT_EQ(message_row(first), std::string(42, ' '));
  EXPECT_EQ(first.attr_at(7, 16), 0x1F);
  size_t wait = 2;
  for (const Try& t : tries) {
    SCOPED_TRACE(t.typed);
    EXPECT_EQ(prompt_row(fake.key_waits[wait + t.typed.size()]),
              padded("Month and year (e.g. 12/2026): " + t.typed));
    wait += t.typed.size() + 1;
    const ScreenShot& after = fake.key_waits[wait];
    EXPECT_EQ(prompt_row(after), padded("Month and year (e.g. 12/2026): ")) << "asked again";
    EXPECT_EQ(message_row(after), padded(t.message));
  }
  // The month was taken: the serial was asked for and the note reported.
  EXPECT_EQ(last_wait().text_at(6, 7, 64),
            "*Q1            100     1967    OCT    616.20    535.20    660.74");
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
}

TEST_F(MonthChoiceTest, EnterAloneOrEscEndsTheReportWithNothingShownOrPrinted) {
  add_three_notes();
  for (const char* keys : {"A7\r", "A7\x1b", "A7   \r", "A713/2020\r\x1b", "B7\r", "B7x\r\x1b"}) {
    SCOPED_TRACE(keys);
    fake.printer_bytes.clear();
    ASSERT_TRUE(run_keys(keys, reports_menu));
    EXPECT_TRUE(fake.printer_bytes.empty());
    EXPECT_TRUE(fake.stdout_bytes.empty());
    EXPECT_EQ(fake.heap_blocks_in_use(), 0u);
    EXPECT_FALSE(sort_files().sort_index_open);
    for (int row = 2; row <= 22; ++row)
      EXPECT_EQ(fake.row_text(row), std::string(80, ' ')) << "row " << row;
  }
}

TEST_F(MonthChoiceTest, TheRangeEndsAtTheMonthOfTheClock) {
  add_three_notes();
  fake.date = {2031, 1, 31};
  ASSERT_TRUE(run_keys("A72/2031\r1/2031\rq1\rP  ", reports_menu));
  EXPECT_EQ(fake.key_waits[1].text_at(13, 16, 41), " 7.  Another month, Nov 1991 to Jan 2031 ");
  EXPECT_EQ(message_row(fake.key_waits[2 + 7]), padded("Out of range: Nov 1991 to Jan 2031 only."));
  EXPECT_EQ(fake.printer_bytes,
            printed_heading("Jan 2031") + PRINTED_Q1 + PRINTED_LEGEND + std::string(54, '\n'));
}

// Key 8 is the month of the clock, whatever it is, for both reports.
TEST_F(MonthChoiceTest, KeyEightIsTheMonthOfTheClock) {
  add_three_notes();
  fake.date = {2031, 1, 31};
  ASSERT_TRUE(run_keys("A8q1\rP  ", reports_menu));
  EXPECT_EQ(fake.key_waits[1].text_at(14, 16, 26), " 8.  This month, Jan 2031 ");
  EXPECT_EQ(fake.printer_bytes.substr(0, printed_heading("Jan 2031").size()),
            printed_heading("Jan 2031"));
  fake.printer_bytes.clear();
  fake.date = {2019, 5, 1};
  ASSERT_TRUE(run_keys("B8P  ", reports_menu));
  EXPECT_EQ(fake.printer_bytes.substr(0, 1 + printed_heading("May 2019").size()),
            "\r" + printed_heading("May 2019"));
}

TEST_F(MonthChoiceTest, SingleNoteOnPaperAndOnTheScreenAfter2000) {
  add_three_notes();
  // On paper: the marked line, its legend under it, and the page of 66.
  ASSERT_TRUE(run_keys("A712/2020\rq1\rP  ", reports_menu));
  EXPECT_EQ(fake.printer_bytes,
            printed_heading("Dec 2020") + PRINTED_Q1 + PRINTED_LEGEND + std::string(54, '\n'));
  ASSERT_GE(fake.printer_writes.size(), 3u);
  EXPECT_EQ(std::vector<size_t>(fake.printer_writes.end() - 3, fake.printer_writes.end()),
            (std::vector<size_t>{23, 23, 8}));
  fake.printer_bytes.clear();
  ASSERT_TRUE(run_keys("A712/2020\ru1\rP  ", reports_menu));
  EXPECT_EQ(fake.printer_bytes, printed_heading("Dec 2020") + PRINTED_U1 + std::string(55, '\n'));

  ASSERT_TRUE(run_keys("A712/2020\rq1\rS ", reports_menu));
  const ScreenShot& shot = last_wait();
  EXPECT_EQ(screen_picture(shot, 4, 6, 1, 68),
            "╔" + repeated_frame(19) + " Redemption Month: Dec 2020 " + repeated_frame(19) + "╗\n")
      << "the month on the window's frame";
  EXPECT_EQ(shot.text_at(6, 1, 4), "   1");
  EXPECT_EQ(shot.text_at(6, 7, 64),
            "*Q1            100     1967    OCT    616.20    535.20    660.74");
  // The free row under the note tells where it stands.
  std::string row = " Reached final maturity in Oct 1997; earns no more interest.";
  EXPECT_EQ(shot.text_at(8, 7, 66), row + std::string(66 - row.size(), ' '));
  EXPECT_EQ(shot.text_at(8, 8, 59), "Reached final maturity in Oct 1997; earns no more interest.");
  EXPECT_EQ(shot.attr_at(8, 8), 0x1F);
  EXPECT_EQ(shot.text_at(24, 7, 55), SCREEN_LEGEND);
  EXPECT_EQ(shot.attr_at(24, 7), 0x70);

  // A note not valued: its reason on its line, and nothing under the window.
  ASSERT_TRUE(run_keys("A712/2020\ru1\rS ", reports_menu));
  EXPECT_EQ(last_wait().text_at(6, 7, 66),
            " U1            25      1967    not valued: none sold in month     ");
  EXPECT_EQ(last_wait().row_text(24), std::string(80, ' '));
  EXPECT_EQ(last_wait().row_text(23), std::string(80, ' '));
}

TEST_F(MonthChoiceTest, TheMaturityRowSaysWhenItComesAndNothingInTheBuiltInMonths) {
  add_three_notes();
  const struct {
    const char* keys;
    std::string row;
  } cases[] = {
      {"A75/1995\rq1\rS ", "Reaches final maturity in Oct 1997." + std::string(24, ' ')},
      {"A710/1997\rq1\rS ", "Reached final maturity in Oct 1997; earns no more interest."},
      {"A79/1997\rq1\rS ", "Reaches final maturity in Oct 1997." + std::string(24, ' ')},
      {"A712/2020\ru1\rS ", std::string(59, ' ')},  // no notes were sold then
      {"A6q1\rS ", std::string(59, ' ')},           // a built-in month, as it always was
      {"A74/1992\rq1\rS ", std::string(59, ' ')},   // the same month by key 7
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(run_keys(c.keys, reports_menu)) << c.keys;
    EXPECT_EQ(last_wait().text_at(8, 8, 59), c.row) << c.keys;
  }
}

TEST_F(MonthChoiceTest, AllNotesOnPaperAfter2000) {
  add_three_notes();
  ASSERT_TRUE(run_keys("B712/2020\rP  ", reports_menu));
  // Built by appending: GCC 12's optimiser warns falsely of overlap in a
  // literal joined to a std::string with +.
  std::string expected = "\r";
  expected += printed_heading("Dec 2020");
  for (const std::string& line : {PRINTED_U1, PRINTED_Q1, PRINTED_W2}) expected += line;
  expected.append(4, ' ').append(68, '-').append("\n");
  expected += "\n                   $125.00                  $754.90   $653.65      645.58    \n";
  // Under the totals: what they leave out, and the legend of the mark, in
  // two of the page's last lines.
  expected += "     Left out of the totals: 1 note not valued ($25.00 face value)\n";
  expected += PRINTED_LEGEND + " ";
  expected.append(48, '\n');
  EXPECT_EQ(fake.printer_bytes, expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 66);
}

TEST_F(MonthChoiceTest, AllNotesOnTheScreenAfter2000) {
  add_three_notes();
  ASSERT_TRUE(run_keys("B712/2020\rS ", reports_menu));
  const ScreenShot& shot = last_wait();
  const char* const lines[] = {
      " U1            25      1967    not valued: none sold in month     ",
      "*Q1            100     1967    OCT    616.20    535.20    660.74  ",
      "*W2            25      1970    JUN    138.70    118.45    584.94  ",
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shot.text_at(5 + i, 7, 66), lines[i]) << "line " << i;
    EXPECT_EQ(shot.text_at(5 + i, 1, 4), "   " + std::to_string(i + 1));
    EXPECT_EQ(shot.text_at(5 + i, 74, 4), "   " + std::to_string(i + 1));
  }
  EXPECT_EQ(screen_picture(shot, 4, 6, 1, 68),
            "╔" + repeated_frame(19) + " Redemption Month: Dec 2020 " + repeated_frame(19) + "╗\n");
  EXPECT_EQ(shot.text_at(22, 21, 51),
            "$125.00   " + std::string(13, ' ') + "$754.90   $653.65    " + "645.58 ");
  EXPECT_EQ(
      shot.text_at(23, 1, 80),
      "      Left out of the totals: 1 note not valued ($25.00 face value)" + std::string(13, ' '));
  EXPECT_EQ(shot.text_at(24, 1, 80), "      " + SCREEN_LEGEND + std::string(19, ' '));
  EXPECT_TRUE(fake.printer_bytes.empty());
  // Nothing of the report stays once the menu returns, under the window
  // neither.
  for (int row = 2; row <= 24; ++row)
    EXPECT_EQ(fake.row_text(row), std::string(80, ' ')) << "row " << row;
}

// Over pages: every printed page keeps its 66 lines with the two lines
// under the totals, which stand on the last page only; on the screen the
// legend stands from the page of the first marked note, and what the
// totals leave out with the totals alone.
TEST_F(MonthChoiceTest, LaterMonthPagesKeepTheirLengthAndTheirNotes) {
  // 99 notes of June 1970, matured by Dec 2020, then one of December 1970,
  // when no notes were sold: the last of 100, on the last line of the
  // second page.
  for (int i = 1; i <= 99; ++i)
    add_note(std::string("M").append(std::to_string(100 + i)).c_str(), "25", "70", "6");
  add_note("U1", "25", "70", "12");
  ASSERT_TRUE(run_keys("B712/2020\rP  ", reports_menu));
  const std::string& out = fake.printer_bytes;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2 * 66);
  size_t second_page = out.find("Savings Note Interest Earned Report", 100);
  ASSERT_NE(second_page, std::string::npos);
  EXPECT_EQ(out.find(PRINTED_LEGEND), out.rfind(PRINTED_LEGEND)) << "once, under the totals";
  EXPECT_GT(out.find(PRINTED_LEGEND), second_page);
  const std::string unsold =
      "     U1            $25      1970     not valued: none sold in month\n";
  EXPECT_NE(out.find(unsold + "    ---"), std::string::npos) << "the last note, then the dashes";
  EXPECT_NE(out.find("     Left out of the totals: 1 note not valued ($25.00 face value)\n" +
                     PRINTED_LEGEND + " \n"),
            std::string::npos);
  EXPECT_TRUE(out.size() > 2 && out.compare(out.size() - 2, 2, " \n") == 0)
      << "a full last page keeps one line feed after the lines under the totals";

  fake.key_waits.clear();
  ASSERT_TRUE(run_keys("B712/2020\rS       ", reports_menu));
  ASSERT_EQ(fake.key_waits.size(), 2u + 8u + 1u + 7u)
      << "menu, month window, the dialog's keys, output, 7 pages";
  const ScreenShot& first_page = fake.key_waits[fake.key_waits.size() - 7];
  EXPECT_EQ(first_page.text_at(5, 7, 4), "*M19");
  EXPECT_EQ(first_page.text_at(24, 7, 55), SCREEN_LEGEND);
  EXPECT_EQ(first_page.row_text(23), std::string(80, ' ')) << "no totals yet";
  const ScreenShot& last = last_wait();
  EXPECT_EQ(last.text_at(8, 7, 66),
            " U1            25      1970    not valued: none sold in month     ");
  EXPECT_EQ(last.text_at(23, 7, 61),
            "Left out of the totals: 1 note not valued ($25.00 face value)");
  EXPECT_EQ(last.text_at(24, 7, 55), SCREEN_LEGEND);
}

// A later month with no matured note and none left out adds nothing under
// the report: notes of 1968 in May 1995 still earn.
TEST_F(MonthChoiceTest, NothingUnderTheReportWhenNoNoteIsMarkedOrLeftOut) {
  add_note("E1", "100", "68", "3");
  ASSERT_TRUE(run_keys("B75/1995\rS ", reports_menu));
  EXPECT_EQ(last_wait().text_at(5, 7, 3), " E1");
  EXPECT_EQ(last_wait().row_text(23), std::string(80, ' '));
  EXPECT_EQ(last_wait().row_text(24), std::string(80, ' '));
  ASSERT_TRUE(run_keys("B75/1995\rP  ", reports_menu));
  EXPECT_EQ(fake.printer_bytes.find("Left out"), std::string::npos);
  EXPECT_EQ(fake.printer_bytes.find("final maturity"), std::string::npos);
  size_t dashes = fake.printer_bytes.find("    " + std::string(68, '-'));
  ASSERT_NE(dashes, std::string::npos);
  size_t totals_end = fake.printer_bytes.find('\n', dashes + 74);
  EXPECT_EQ(fake.printer_bytes.substr(totals_end, 3), "\n \n") << "the totals line, as ever";
  EXPECT_EQ(std::count(fake.printer_bytes.begin(), fake.printer_bytes.end(), '\n'), 66);
}

}  // namespace
