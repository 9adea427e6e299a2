// Keys 7 and 8 at the redemption month window: the dialog that asks for a
// month (good, bad, out of range, Enter alone, ESC), this month by the
// clock, and both reports for a month after the last published one, on
// the screen and on paper, byte for byte.
// The fake's clock says July 2026 unless a test sets it.
#include "report_fixture.h"

namespace {

// Final values, which every note has had since October 2000: the
// Treasury's cents for $25 issued in October 1967 (15405) and June 1970
// (13870).
const std::string PRINTED_Q1 =
    "     Q1            $100     1967     OCT     616.20    535.20      660.74\n";
const std::string PRINTED_W2 =
    "     W2            $25      1970     JUN     138.70    118.45      584.94\n";
// No Savings Notes were sold in January 1967: listed, not valued.
const std::string PRINTED_U1 =
    "     U1            $25      1967     ???     0.00      0.00        0.00  \n";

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
            " Q1            100     1967    OCT    616.20    535.20    660.74");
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
  EXPECT_EQ(fake.printer_bytes, printed_heading("Jan 2031") + PRINTED_Q1 + std::string(55, '\n'));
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
  ASSERT_TRUE(run_keys("A712/2020\rq1\rP  ", reports_menu));
  EXPECT_EQ(fake.printer_bytes, printed_heading("Dec 2020") + PRINTED_Q1 + std::string(55, '\n'));

  ASSERT_TRUE(run_keys("A712/2020\rq1\rS ", reports_menu));
  const ScreenShot& shot = last_wait();
  EXPECT_EQ(shot.text_at(6, 1, 4), "   1");
  EXPECT_EQ(shot.text_at(6, 7, 64),
            " Q1            100     1967    OCT    616.20    535.20    660.74");
  // The free row under the note tells where it stands.
  std::string row = " Reached final maturity in Oct 1997; earns no more interest.";
  EXPECT_EQ(shot.text_at(8, 7, 66), row + std::string(66 - row.size(), ' '));
  EXPECT_EQ(shot.text_at(8, 8, 59), "Reached final maturity in Oct 1997; earns no more interest.");
  EXPECT_EQ(shot.attr_at(8, 8), 0x1F);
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
  expected += "\n                   $125.00                  $754.90   $653.65      645.58    \n ";
  expected.append(50, '\n');
  EXPECT_EQ(fake.printer_bytes, expected);
}

TEST_F(MonthChoiceTest, AllNotesOnTheScreenAfter2000) {
  add_three_notes();
  ASSERT_TRUE(run_keys("B712/2020\rS ", reports_menu));
  const ScreenShot& shot = last_wait();
  const char* const lines[] = {
      " U1            25      1967    ???    0.00      0.00      0.00  ",
      " Q1            100     1967    OCT    616.20    535.20    660.74",
      " W2            25      1970    JUN    138.70    118.45    584.94",
  };
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(shot.text_at(5 + i, 7, 64), lines[i]) << "line " << i;
    EXPECT_EQ(shot.text_at(5 + i, 1, 4), "   " + std::to_string(i + 1));
    EXPECT_EQ(shot.text_at(5 + i, 74, 4), "   " + std::to_string(i + 1));
  }
  EXPECT_EQ(shot.text_at(22, 21, 51),
            "$125.00   " + std::string(13, ' ') + "$754.90   $653.65    " + "645.58 ");
  EXPECT_TRUE(fake.printer_bytes.empty());
}

}  // namespace
