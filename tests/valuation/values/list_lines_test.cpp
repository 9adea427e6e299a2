// The notes list's texts: rows whose figures are the Treasury's (worked
// from its tables by hand), the short reason of every reason the valuation
// gives, and the totals and left-out lines at their limits. Every text is
// exactly the list's width.
#include "valuation/values/list_lines.h"

#include <gtest/gtest.h>

#include <cstring>

#include "valuation/values/note_texts.h"
#include "valuation/values/redemption_values.h"

namespace {

constexpr CalendarMonth NOV_1991 = CalendarMonth::of(1991, 11);
constexpr CalendarMonth DEC_2020 = CalendarMonth::of(2020, 12);

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct RowCase {
  const char* what;
  NoteTexts note;
  CalendarMonth month;
  const char* row;  // without its trailing blanks
};

TEST(ListLinesTest, RowsStandUnderTheHeadings) {
  // $25 of January 1967 was worth 110.77 in November 1991 (the built-in
  // table), so $100 is 443.08 over a price of 81.00; $25 of October 1967 is
  // worth 154.05 at its final maturity, October 1997, and ever after, so
  // $100 is 616.20; $25 of June 1970 is 86.21 in November 1991.
  const RowCase cases[] = {
      {"earning", note_texts("A1", "100", "67", "1"), NOV_1991,
       "      1 A1             100 Jan 1967    443.08    362.08          earning"},
      {"earning with its maturity", note_texts("B22", "25", "70", "6"), NOV_1991,
       "      1 B22             25 Jun 1970     86.21     65.96 Jun 2000 earning"},
      {"matured", note_texts("Q1", "100", "67", "10"), DEC_2020,
       "      1 Q1             100 Oct 1967    616.20    535.20 Oct 1997 matured"},
      {"matured that month", note_texts("Q1", "100", "67", "10"), CalendarMonth::of(1997, 10),
       "      1 Q1             100 Oct 1967    616.20    535.20 Oct 1997 matured"},
      {"no notes sold that month", note_texts("U1", "25", "67", "1"), DEC_2020,
       "      1 U1              25 Jan 1967 none sold in month           not valued"},
      {"a face value that is none", note_texts("F1", "2x", "68", "3"), DEC_2020,
       "      1 F1              2x Mar 1968 face value unusable Mar 1998 not valued"},
      {"a month that is none", note_texts("M1", "50", "69", "13"), DEC_2020,
       "      1 M1              50 13/69    no such issue month          not valued"},
      {"an issue year outside the table", note_texts("Y1", "50", "71", "2"), DEC_2020,
       "      1 Y1              50 Feb 1971 issue not in table           not valued"},
  };
  for (const RowCase& c : cases) {
    std::string row = list_note_row(1, c.note, c.month);
    EXPECT_EQ(row.size(), static_cast<size_t>(LIST_WIDTH)) << c.what;
    EXPECT_EQ(trimmed(row), c.row) << c.what;
  }
  EXPECT_EQ(trimmed(list_headings()),
            "    No. Serial        Face Issued       Value  Interest Maturity Status");
  EXPECT_EQ(trimmed(list_missing_row(1234567, "Z9")),
            "1234567 Z9                          record missing               not valued");
}

// The month before its final maturity a note still earns.
TEST(ListLinesTest, ANoteEarnsUntilItsFinalMaturityMonth) {
  NoteTexts note = note_texts("Q1", "100", "67", "10");
  EXPECT_NE(list_note_row(1, note, CalendarMonth::of(1997, 9)).find("Oct 1997 earning"),
            std::string::npos);
  EXPECT_NE(list_note_row(1, note, CalendarMonth::of(1997, 10)).find("Oct 1997 matured"),
            std::string::npos);
}

// Texts only a damaged notes.dat holds, each as long as its field: the row
// is cut at the list's width rather than run over the frame.
TEST(ListLinesTest, ARowOfOverlongTextsKeepsToTheWidth) {
  NoteTexts note{};
  std::memset(note.serial, 'S', sizeof note.serial - 1);
  std::memset(note.face_value, '9', sizeof note.face_value - 1);
  std::memset(note.issue_year, '7', sizeof note.issue_year - 1);
  std::memset(note.issue_month, '8', sizeof note.issue_month - 1);
  std::string row = list_note_row(99999999, note, DEC_2020);
  EXPECT_EQ(row.size(), static_cast<size_t>(LIST_WIDTH));
  EXPECT_EQ(row.compare(0, 22, "99999999 SSSSSSSSSSSSS"), 0) << row;
}

// Every reason the valuation gives, met through the valuation itself, has
// its own short form; a reason the list does not know is cut to fit.
TEST(ListLinesTest, EveryReasonHasAShortForm) {
  struct ReasonCase {
    NoteTexts note;
    CalendarMonth month;
    const char* shown;
  } cases[] = {
      {note_texts("X", "25", "67", "13"), DEC_2020, "no such issue month"},
      {note_texts("X", "abc", "67", "5"), DEC_2020, "face value unusable"},
      {note_texts("X", "25", "66", "5"), DEC_2020, "issue not in table"},
      {note_texts("X", "25", "70", "11"), DEC_2020, "none sold in month"},
      {note_texts("X", "25", "68", "5"), CalendarMonth::of(1991, 10), "month before table"},
  };
  for (const ReasonCase& c : cases) {
    NoteStatus status = note_status(c.note, c.month);
    ASSERT_NE(status.reason, nullptr) << c.shown;
    ASSERT_NE(status.short_reason, nullptr) << status.reason;
    EXPECT_STREQ(status.short_reason, c.shown) << status.reason;
    EXPECT_LE(std::strlen(status.short_reason), 19u);
  }
  EXPECT_STREQ(redemption_status_short_text(RedemptionStatus::NOT_YET_FINAL), "no value published");
  EXPECT_STREQ(RECORD_MISSING_SHORT_REASON, "record missing");
}

RegisterTotals totals_of(int32_t notes, int64_t face_cents, int64_t value_cents,
                         int64_t interest_cents) {
  RegisterTotals totals;
  totals.notes = notes;
  totals.valued.face_value_cents = face_cents;
  totals.valued.current_value_cents = value_cents;
  totals.valued.interest_cents = interest_cents;
  return totals;
}

TEST(ListLinesTest, TheTotalsLineKeepsToTheWidthHoweverLarge) {
  EXPECT_EQ(trimmed(list_totals_line(totals_of(1, 2500, 11077, 9052))),
            "Totals: face $25.00  value $110.77  interest $90.52");
  EXPECT_EQ(trimmed(list_totals_line(totals_of(0, 0, 0, 0))),
            "Totals: face $0.00  value $0.00  interest $0.00");
  // A million notes of $10,000 at their final value: one blank apart.
  std::string largest =
      list_totals_line(totals_of(1000000, 1000000000000LL, 6162000000000LL, 5352000000000LL));
  EXPECT_EQ(largest.size(), static_cast<size_t>(LIST_WIDTH));
  EXPECT_EQ(trimmed(largest),
            "Totals: face $10000000000.00 value $61620000000.00 interest $53520000000.00")
      << "one blank apart only where two would not fit";
  EXPECT_EQ(trimmed(list_totals_line(totals_of(1, 100000000000LL, 616200000000LL, 0))),
            "Totals: face $1000000000.00  value $6162000000.00  interest $0.00");
}

TEST(ListLinesTest, TheCountLineSaysHowManyAreLeftOutAndWhy) {
  RegisterTotals totals = totals_of(1, 0, 0, 0);
  EXPECT_EQ(trimmed(list_count_line(totals)), "1 note, none left out of the totals.");
  totals.notes = 5;
  totals.left_out = 1;
  totals.reasons = {{RECORD_MISSING_REASON, RECORD_MISSING_SHORT_REASON, 1}};
  EXPECT_EQ(trimmed(list_count_line(totals)),
            "5 notes; 1 left out of the totals: 1 record missing");
  totals.notes = 1000000;
  totals.left_out = 3000;
  totals.reasons = {{"no Savings Notes were issued in that month", "none sold in month", 1000},
                    {"the face value is not a positive whole number", "face value unusable", 1000},
                    {"the issue month is not a month", "no such issue month", 999},
                    {RECORD_MISSING_REASON, RECORD_MISSING_SHORT_REASON, 1}};
  std::string line = list_count_line(totals);
  EXPECT_EQ(line.size(), static_cast<size_t>(LIST_WIDTH));
  EXPECT_EQ(trimmed(line),
            "1000000 notes; 3000 left out of the totals: 1000 none sold in month, ...")
      << "as many reasons as fit, then an ellipsis";
  totals.reasons.resize(2);
  totals.left_out = 2000;
  EXPECT_EQ(trimmed(list_count_line(totals)),
            "1000000 notes; 2000 left out of the totals: 1000 none sold in month, ...")
      << "the last reason takes no room for an ellipsis, but does not fit either";
}

TEST(ListLinesTest, TheStandingLineSaysWhereTheNoteStands) {
  EXPECT_EQ(trimmed(list_standing_line(note_texts("B22", "25", "70", "6"), NOV_1991)),
            "B22: Reaches final maturity in Jun 2000.");
  EXPECT_EQ(trimmed(list_standing_line(note_texts("Q1", "100", "67", "10"), DEC_2020)),
            "Q1: Reached final maturity in Oct 1997; earns no more interest.");
  EXPECT_EQ(trimmed(list_standing_line(note_texts("U1", "25", "67", "1"), DEC_2020)),
            "U1: not valued: no Savings Notes were issued in that month.");
}

}  // namespace
