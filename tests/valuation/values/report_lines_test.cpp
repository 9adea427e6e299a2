// The report texts byte for byte: note lines on the screen and on paper with
// their fields under the column headings, the printed heading and totals.
#include "valuation/values/report_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "valuation/values/note_texts.h"
#include "valuation/values/redemption_values.h"

namespace {

constexpr CalendarMonth NOV_1991 = period_month('1');

const char* const HEADING_NOV_1991 =
    "\n\n                       Savings Note Interest Earned Report\n"
    "\n"
    "                         For the Period Ending Nov 1991 "
    "\n\n\n     Serial        Face     Year    Month    Current   Interest    Percent\n"
    "     Number        Value    Purch   Purch    Value     Earned      Earned\n"
    "     -----------   ------   -----   -----    --------  --------    -------\n";

TEST(ReportLines, ScreenLineFieldsStandUnderTheScreenColumns) {
  NoteTexts note = note_texts("Q123456789", "100", "67", "1");
  std::string line = screen_note_line(note, value_note(note, NOV_1991));
  EXPECT_EQ(line, "Q123456789    100     1967    JAN    443.08    362.08    447.01");
  // The line starts on screen column 8 of the report window.
  auto column = [&](const char* field) { return static_cast<int>(line.find(field)) + 8; };
  EXPECT_EQ(column("Q12"), 8);
  EXPECT_EQ(column("100"), 22);
  EXPECT_EQ(column("1967"), 30);
  EXPECT_EQ(column("JAN"), 38);
  EXPECT_EQ(column("443.08"), 45);
  EXPECT_EQ(column("362.08"), 55);
  EXPECT_EQ(column("447.01"), 65);
}

TEST(ReportLines, PrintedLinesStandUnderTheHeading) {
  NoteTexts small = note_texts("Q123456789", "100", "67", "1");
  NoteTexts large = note_texts("ABCDEFGHIJKL", "10000", "67", "10");
  EXPECT_EQ(printed_note_line(small, value_note(small, NOV_1991)),
            "     Q123456789    $100     1967     JAN     443.08    362.08      447.01\n");
  std::string line = printed_note_line(large, value_note(large, period_month('6')));
  EXPECT_EQ(line, "     ABCDEFGHIJKL  $10000   1967     OCT     44516.00  36416.00    449.58\n");
  // Columns count from 1: each field starts where its heading word does.
  std::string heading_row =
      "     Serial        Face     Year    Month    Current   Interest    Percent";
  EXPECT_EQ(line.find("ABC"), heading_row.find("Serial"));
  EXPECT_EQ(line.find('$'), heading_row.find("Face"));
  EXPECT_EQ(line.find("1967"), heading_row.find("Year"));
  EXPECT_EQ(line.find("OCT"), heading_row.find("Month") + 1);
  EXPECT_EQ(line.find("44516"), heading_row.find("Current"));
  EXPECT_EQ(line.find("36416"), heading_row.find("Interest"));
  EXPECT_EQ(line.find("449.58"), heading_row.find("Percent"));
}

TEST(ReportLines, DamagedNoteShowsItsTextsWithMarksAndZeros) {
  NoteTexts note = note_texts("X9", "0", "67", "x");
  NoteValue value = value_note(note, NOV_1991);
  EXPECT_EQ(screen_note_line(note, value),
            "X9            0       1967    ???    0.00      0.00      0.00");
  EXPECT_EQ(printed_note_line(note, value),
            "     X9            $0       1967     ???     0.00      0.00        0.00  \n");
  // A good month text is marked too when the note could not be valued.
  NoteTexts outside = note_texts("X10", "25", "71", "1");
  EXPECT_EQ(screen_note_line(outside, value_note(outside, NOV_1991)),
            "X10           25      1971    ???    0.00      0.00      0.00");
}

// A damaged record's texts go to printer.txt with their control bytes as
// caret pairs, so that no escape sequence or line end reaches the paper; on
// the screen every byte is a glyph and stays as it is. Every other byte of
// a text, the PC's characters included, is printed as it always was.
TEST(ReportLines, PrintedTextsShowTheirControlBytesAsCaretPairs) {
  struct Case {
    const char *serial, *face, *year;
    const char* printed;
  };
  const Case cases[] = {
      {"\x1B[2J", "25", "67",
       "     ^[[2J         $25      1967     JAN     110.77    90.52       447.01\n"},
      {"A\r\nB\t", "25", "67",
       "     A^M^JB^I      $25      1967     JAN     110.77    90.52       447.01\n"},
      {"\x1F\x7F\x01", "1\x1B", "6\n",
       "     ^_^?^A        $1^[     196^J    ???     0.00      0.00        0.00  \n"},
      {"N\x82\xE1\xAB ~", "25", "67",
       "     N\x82\xE1\xAB ~        $25      1967     JAN     110.77    90.52       447.01\n"},
  };
  for (const Case& c : cases) {
    NoteTexts note = note_texts(c.serial, c.face, c.year, "1");
    NoteValue value = value_note(note, NOV_1991);
    EXPECT_EQ(printed_note_line(note, value), c.printed) << c.printed;
    EXPECT_EQ(screen_note_line(note, value).compare(0, std::strlen(c.serial), c.serial), 0);
  }
}

TEST(ReportLines, NoteNumbersRightAlignedAndWideningPastFourDigits) {
  EXPECT_EQ(note_number_text(1), "   1");
  EXPECT_EQ(note_number_text(9999), "9999");
  EXPECT_EQ(note_number_text(40000), "40000");
  EXPECT_EQ(note_number_text(99999), "99999");
  // Past five columns: the last four digits behind an apostrophe.
  EXPECT_EQ(note_number_text(100000), "'0000");
  EXPECT_EQ(note_number_text(123456), "'3456");
  EXPECT_EQ(note_number_text(1000017), "'0017");
  EXPECT_EQ(note_number_text(INT32_MAX), "'3647");
}

TEST(ReportLines, HeadingIsTenLinesWithThePeriod) {
  EXPECT_EQ(report_heading_text(period_month('1')), HEADING_NOV_1991);
  std::string expected = HEADING_NOV_1991;
  expected.replace(expected.find("Nov 1991"), 8, "Apr 1992");
  EXPECT_EQ(report_heading_text(period_month('6')), expected);
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 10);
}

TEST(ReportLines, Totals) {
  ReportTotals totals;
  NoteTexts a = note_texts("A", "100", "67", "1"), b = note_texts("B", "25", "70", "6");
  add_note_to_totals(totals, value_note(a, NOV_1991));
  add_note_to_totals(totals, value_note(b, NOV_1991));
  ScreenTotalTexts screen = screen_total_texts(totals);
  EXPECT_EQ(screen.face_value, "$125.00   ");
  EXPECT_EQ(screen.current_value, "$529.29   ");
  EXPECT_EQ(screen.interest_earned, "$428.04   ");
  EXPECT_EQ(screen.percent_earned, "422.76 ");
  std::string block = printed_totals_block(totals);
  EXPECT_EQ(block,
            "    --------------------------------------------------------------------\n"
            "\n                   $125.00                  $529.29   $428.04      422.76    \n ");
  // On the totals line: "$" of the face value in column 20, of the current
  // value in 45, of the interest in 55, the percent from 68.
  std::string line = block.substr(block.find("\n\n") + 2);
  EXPECT_EQ(line.find("$125") + 1, 20u);
  EXPECT_EQ(line.find("$529") + 1, 45u);
  EXPECT_EQ(line.find("$428") + 1, 55u);
  EXPECT_EQ(line.find("422.76") + 1, 68u);

  ScreenTotalTexts zero = screen_total_texts(ReportTotals{});
  EXPECT_EQ(zero.face_value + zero.current_value + zero.interest_earned + zero.percent_earned,
            "$0.00     $0.00     $0.00     0.00   ");
}

}  // namespace

namespace {

// Totals far past any register's: the row is pulled back left so that all
// four figures stay whole, a blank apart, inside the 80 columns.
TEST(ReportLines, ScreenTotalsTooWideForTheRowArePulledLeftWhole) {
  ReportTotals totals;
  totals.face_value_cents = 123456789012345678;     // 16 integer digits
  totals.current_value_cents = 987654321098765432;  // 16
  totals.interest_cents = 876543210987654321;       // 16
  totals.percent_earned = 447.01;
  std::array<PlacedText, 4> row = screen_totals_row(totals, 80);
  std::string line(80, ' ');
  int end = 0;
  for (const PlacedText& figure : row) {
    ASSERT_GT(figure.col, end + 1) << figure.text;
    line.replace(static_cast<size_t>(figure.col - 1), figure.text.size(), figure.text);
    end = figure.col + static_cast<int>(figure.text.find(' ')) - 1;
  }
  EXPECT_EQ(line.size(), 80u);
  EXPECT_EQ(line, std::string(11, ' ') + "$1234567890123456.78 $9876543210987654.32 " +
                      "$8765432109876543.21 447.01");
}

// 275,000 notes of $10,000 issued in October 1967, valued after 2000 at
// $61,620.00 each: the row runs one column past the screen and is drawn
// back, the current value starting in column 43 rather than its 44.
TEST(ReportLines, ScreenTotalsOfAVeryLargeRegisterStartOneColumnLeft) {
  ReportTotals totals;
  totals.face_value_cents = 275000LL * 1000000;
  totals.current_value_cents = 275000LL * 6162000;
  totals.interest_cents = 275000LL * 5352000;
  totals.percent_earned = 660.74;
  std::array<PlacedText, 4> row = screen_totals_row(totals, 80);
  EXPECT_EQ(row[0].col, 21);
  EXPECT_EQ(row[1].col, 43);
  EXPECT_EQ(row[1].text.substr(0, 15), "$16945500000.00");
  EXPECT_EQ(row[2].col, 59);
  EXPECT_EQ(row[3].col, 75);
  EXPECT_EQ(row[3].text, "660.74");
}

}  // namespace

namespace {

// The printed totals line keeps every figure at its column under the note
// lines while the figure before leaves a blank; a figure that does not
// fits moves the ones after it right, a blank apart, so that no two run
// together. Each case gives the four figures and the columns they start at.
struct PrintedTotalsCase {
  int64_t face, current, interest;  // cents
  double percent;
  int face_col, current_col, interest_col, percent_col;
};

const PrintedTotalsCase PRINTED_TOTALS[] = {
    {12500, 52929, 42804, 422.76, 20, 45, 55, 68},            // small
    {2500000, 9999999, 7974999, 393.83, 20, 45, 55, 68},      // the widest that fit
    {3000000, 13292400, 10862400, 447.01, 20, 45, 56, 68},    // $100,000 of current value
    {4000000, 18691029, 16069029, 495.96, 20, 45, 56, 68},    // 16 large notes, Dec 2026
    {23000000, 101908400, 83278400, 447.01, 20, 45, 57, 68},  // $1,000,000
    {22600000000, 1001360800000, 818300800000, 447.01, 20, 45, 61, 76},
};

TEST(ReportLines, PrintedTotalsStayApartAndUnderTheirColumnsWhereTheyFit) {
  for (const PrintedTotalsCase& c : PRINTED_TOTALS) {
    ReportTotals totals;
    totals.face_value_cents = c.face;
    totals.current_value_cents = c.current;
    totals.interest_cents = c.interest;
    totals.percent_earned = c.percent;
    std::string figures[4] = {"$" + cents_text(c.face), "$" + cents_text(c.current),
                              "$" + cents_text(c.interest), ""};
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.2f", c.percent);
    figures[3] = percent;
    SCOPED_TRACE(figures[1]);
    std::string line(static_cast<size_t>(c.percent_col - 1 + 10), ' ');
    const int cols[4] = {c.face_col, c.current_col, c.interest_col, c.percent_col};
    for (int i = 0; i < 4; ++i)
      line.replace(static_cast<size_t>(cols[i] - 1), figures[i].size(), figures[i]);
    std::string block = printed_totals_block(totals);
    EXPECT_EQ(block, "    " + std::string(68, '-') + "\n\n" + line + "\n ");
    // Where every figure fits, the line is the one the report always
    // printed, figure by figure in its printf fields.
    if (c.current_col == 45 && c.interest_col == 55 && c.percent_col == 68) {
      char printf_line[200];
      std::snprintf(printf_line, sizeof printf_line,
                    "\n                   %-11s              %-10s%-13s%-10.2f\n ",
                    figures[0].c_str(), figures[1].c_str(), figures[2].c_str(), c.percent);
      EXPECT_EQ(block.substr(block.find('\n') + 1), printf_line);
    }
  }
}

}  // namespace

namespace {

// In a month after the built-in ones a line tells where its note stands: a
// matured note carries the mark (printed in column 4, on the screen in
// the window's first column, which the report writes), and a note not
// valued gives its reason where its month and figures would stand, short
// enough for the window. Each case: the texts, the month, the mark and the
// text from the month's column on.
TEST(ReportLines, LinesInALaterMonthCarryTheMarkOrTheReason) {
  struct Case {
    const char *face, *year, *month;
    CalendarMonth redemption;
    char mark;
    const char* from_month;
  } cases[] = {
      {"100", "67", "10", CalendarMonth::of(1997, 9), ' ', "OCT    "},  // earning
      {"100", "67", "10", CalendarMonth::of(1997, 10), '*', "OCT    "},
      {"100", "67", "1", CalendarMonth::of(2020, 12), ' ', "not valued: none sold in month"},
      {"100", "71", "1", CalendarMonth::of(2020, 12), ' ', "not valued: issue not in table"},
      {"2x", "67", "10", CalendarMonth::of(2020, 12), ' ', "not valued: face value unusable"},
      {"25", "67", "13", CalendarMonth::of(2020, 12), ' ', "not valued: no such issue month"},
      {"25", "68", "5", CalendarMonth::of(1993, 1), ' ', "MAY    "},
  };
  for (const Case& c : cases) {
    NoteTexts note = note_texts("Q1", c.face, c.year, c.month);
    SCOPED_TRACE(std::string(c.face) + " " + c.year + "/" + c.month + " in " +
                 month_text(c.redemption));
    NoteValue value = value_note(note, c.redemption);
    NoteStatus status = note_status(note, c.redemption);
    EXPECT_EQ(standing_mark(status), c.mark);
    std::string screen = screen_note_line(note, value, status);
    std::string printed = printed_note_line(note, value, status);
    // Screen column 7 is the line's first, the mark's; the month's column
    // is 38 on both, and the window's interior ends at screen column 72.
    EXPECT_EQ(screen.substr(0, 3), std::string(1, c.mark) + "Q1");
    EXPECT_EQ(screen.substr(31, std::strlen(c.from_month)), c.from_month);
    EXPECT_LE(screen.size() + 6, 72u) << screen;
    EXPECT_EQ(printed.substr(0, 7), std::string("   ") + c.mark + " Q1");
    EXPECT_EQ(printed.substr(37, std::strlen(c.from_month)), c.from_month);
    EXPECT_EQ(printed.back(), '\n');
    if (value.valued) {
      // A valued note's line is the one the built-in months make, but for
      // the mark.
      std::string plain = printed_note_line(note, value);
      plain[3] = c.mark;
      EXPECT_EQ(printed, plain);
      EXPECT_EQ(screen, c.mark + screen_note_line(note, value));
    }
  }
}

TEST(ReportLines, ShortReasonsFitTheReportWindow) {
  const RedemptionStatus kinds[] = {
      RedemptionStatus::ISSUE_NOT_IN_TABLE, RedemptionStatus::BEFORE_TABLE,
      RedemptionStatus::NO_NOTES_ISSUED, RedemptionStatus::NOT_YET_FINAL};
  for (RedemptionStatus kind : kinds) {
    ASSERT_NE(redemption_status_short_text(kind), nullptr);
    EXPECT_LE(std::strlen(redemption_status_short_text(kind)), 34u);
  }
  EXPECT_EQ(redemption_status_short_text(RedemptionStatus::VALUED), nullptr);
  EXPECT_EQ(note_status(note_texts("Q1", "25", "68", "5"), CalendarMonth::of(2020, 1)).short_reason,
            nullptr);
}

TEST(ReportLines, WhatTheTotalsLeaveOut) {
  ReportTotals totals;
  EXPECT_EQ(left_out_text(totals), "");
  add_note_to_totals(totals,
                     value_note(note_texts("A", "25", "67", "1"), CalendarMonth::of(2020, 1)));
  EXPECT_EQ(left_out_text(totals), "Left out of the totals: 1 note not valued ($25.00 face value)");
  add_note_to_totals(totals,
                     value_note(note_texts("B", "10000", "70", "11"), CalendarMonth::of(2020, 1)));
  // A face value that is no amount adds to the count alone.
  add_note_to_totals(totals,
                     value_note(note_texts("C", "2x", "68", "1"), CalendarMonth::of(2020, 1)));
  add_note_to_totals(totals,
                     value_note(note_texts("D", "50", "68", "1"), CalendarMonth::of(2020, 1)));
  EXPECT_EQ(left_out_text(totals),
            "Left out of the totals: 3 notes not valued ($10025.00 face value)");
  EXPECT_EQ(totals.face_value_cents, 5000);
  EXPECT_EQ(totals.note_count, 4);
}

}  // namespace

// The note lines are put together piece by piece; they must be exactly
// what printf makes of their formats, for every kind of note a register
// can hold: every issue month and face, texts at their fields' full widths,
// damaged texts that cannot be valued, in every period and in later months.
TEST(ReportLines, NoteLinesAreThoseOfTheirPrintfFormats) {
  const char* const faces[] = {"25", "50", "100", "500", "1000", "10000", "99999", "", "7x"};
  const char* const years[] = {"67", "68", "69", "70", "71", "6", "", "\xC9"};
  const char* const months[] = {"1", "5", "9", "10", "11", "12", "13", "0", "", "1x"};
  // Each serial and what the printed line shows of it: its control bytes,
  // which paper would act on, as visible pairs.
  const std::pair<const char*, const char*> serials[] = {
      {"Q1", "Q1"}, {"ABCDEFGHIJKL", "ABCDEFGHIJKL"}, {"", ""}, {"\x01\x7F", "^A^?"}};
  CalendarMonth later = CalendarMonth::of(2001, 6);
  int compared = 0;
  for (const char* face : faces)
    for (const char* year : years)
      for (const char* month : months)
        for (auto [serial, serial_printed] : serials) {
          NoteTexts note = note_texts(serial, face, year, month);
          for (int period = 0; period <= 6; ++period) {
            NoteValue value =
                period > 0 ? value_note(note, period_month('0' + period)) : value_note(note, later);
            const char* name = shown_month_name(note, value);
            double current = value.current_value, interest = value.interest_earned,
                   percent = value.percent_earned;
            char screen[160], printed[160];
            std::snprintf(screen, sizeof screen, "%-13s %-7s 19%-5s %-6s %-9.2f %-9.2f %-4.2f",
                          note.serial, note.face_value, note.issue_year, name, current, interest,
                          percent);
            std::snprintf(printed, sizeof printed,
                          "     %-13s $%-7s 19%-6s %-7s %-9.2f %-11.2f %-6.2f\n", serial_printed,
                          note.face_value, note.issue_year, name, current, interest, percent);
            ASSERT_EQ(screen_note_line(note, value), screen);
            ASSERT_EQ(printed_note_line(note, value), printed);
            ++compared;
          }
        }
  EXPECT_EQ(compared, 9 * 8 * 10 * 4 * 7);
}
