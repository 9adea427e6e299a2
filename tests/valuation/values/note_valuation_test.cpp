// Valuing notes from their texts: the worked figures, month names, totals
// that stay exact in cents, and the notes a damaged data file can hold.
#include "valuation/values/note_valuation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "valuation/values/note_texts.h"
#include "valuation/values/redemption_values.h"
#include "valuation/values/report_totals.h"

namespace {

// The first built-in month, period key '1'.
constexpr CalendarMonth NOV_1991 = period_month('1');

// Figures are compared as printed text with two decimals, so a test fails only when a reader would
// see a different amount. A float argument widens to double without changing, so printf rounds the
// exact value the float holds.
std::string two(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// The first three fields are texts as a record holds them, since parsing them is part of what is
// tested. The period is a key character from '1' to '6', which period_month turns into a calendar
// month; the last four fields are the printed figures.
struct Worked {
  const char* face;
  const char* year;
  const char* month;
  char period;
  const char* current;
  const char* purchase;
  const char* interest;
  const char* percent;
};

// The figures follow from the worth of $25. A $100 note of January 1967 is 4 x 110.77 = 443.08;
// its price is 81% of face, 81.00; the interest is 443.08 - 81.00 = 362.08; and the percentage is
// 362.08 / 81.00, or 447.01. The $25 note of the same month earns the same percentage, because the
// face value cancels out.
TEST(NoteValuation, WorkedFigures) {
  const Worked cases[] = {
      {"25", "67", "1", '1', "110.77", "20.25", "90.52", "447.01"},
      {"100", "67", "1", '1', "443.08", "81.00", "362.08", "447.01"},
      {"10000", "67", "10", '6', "44516.00", "8100.00", "36416.00", "449.58"},
      {"25", "70", "6", '1', "86.21", "20.25", "65.96", "325.73"},
      {"50", "69", "12", '1', "176.30", "40.50", "135.80", "335.31"},
  };
  for (const Worked& c : cases) {
    NoteValue v = value_note(note_texts("A1", c.face, c.year, c.month), period_month(c.period));
    SCOPED_TRACE(std::string(c.face) + " " + c.year + "/" + c.month);
    // An assertion, not an expectation: a note that is not valued carries zeros, and four more
    // failures about those would hide the real one.
    ASSERT_TRUE(v.valued);
    EXPECT_EQ(two(v.current_value), c.current);
    EXPECT_EQ(two(v.purchase_price), c.purchase);
    EXPECT_EQ(two(v.interest_earned), c.interest);
    EXPECT_EQ(two(v.percent_earned), c.percent);
  }
}

// The other tests look at rounded text, which would hide a change of float or double arithmetic.
// This one pins the stored bits.
TEST(NoteValuation, FiguresAreRoundedToSinglePrecisionWhereStored) {
  NoteValue v = value_note(note_texts("A1", "100", "67", "1"), NOV_1991);
  // 4 x 110.77f is 443.079986572265625, the float nearest 443.08; less the
  // purchase price of 81, 362.079986572265625, the float nearest 362.08.
  EXPECT_EQ(v.current_value, 443.08f);
  // Widened to double, the float shows its exact value. A result kept in double until printing
  // would still read 443.08 but would not equal this number.
  EXPECT_EQ(static_cast<double>(v.current_value), 443.079986572265625);
  EXPECT_EQ(v.purchase_price, 81.0f);
  EXPECT_EQ(v.interest_earned, 362.08f);
  EXPECT_EQ(static_cast<double>(v.interest_earned), 362.079986572265625);
  float current = 0;
  // The shorter way to a value, straight from the three texts, must end in the very same float as
  // the full valuation, not merely one that prints alike.
  ASSERT_TRUE(note_current_value("100", "67", "1", NOV_1991, current));
  EXPECT_EQ(current, v.current_value);
}

// Month texts count from 1 and the names here from 0, so "1" must give the name at index 0 and
// "12" the one at index 11.
TEST(NoteValuation, MonthNames) {
  const char* const names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_STREQ(month_name(std::to_string(month).c_str()), names[month - 1]) << month;
  }
  // Text that is not exactly a month number gives null, so callers must check before printing. The
  // leading blank matters: atoi would skip it and accept " 1" as January.
  for (const char* none : {"", "0", "x", " 1", "-1"}) {
    EXPECT_EQ(month_name(none), nullptr) << '"' << none << '"';
  }
}

// In the first six rows the face value is at fault and is reported as 0; in the other nine the
// issue year or month is, and the face value of 25 is kept. "66" with "12" is the month just
// before the table's first row, and "01" shows that a leading zero is refused, not read as
// January.
TEST(NoteValuation, DamagedNotesAreNotValuedAndCarryZeros) {
  const NoteTexts damaged[] = {
      note_texts("A", "0", "67", "1"),    note_texts("A", "", "67", "1"),
      note_texts("A", "abc", "67", "1"),  note_texts("A", "-25", "67", "1"),
      note_texts("A", "25x", "67", "1"),  note_texts("A", "99999", "67", "1"),
      note_texts("A", "25", "71", "1"),   note_texts("A", "25", "", "1"),
      note_texts("A", "25", "66", "12"),  note_texts("A", "25", "67", "13"),
      note_texts("A", "25", "67", "0"),   note_texts("A", "25", "67", ""),
      note_texts("A", "25", "67", "x"),   note_texts("A", "25", "67", "01"),
      note_texts("A", "25", "67", "10x"),
  };
  for (const NoteTexts& t : damaged) {
    // The call still returns a complete value for a damaged note. Only the valued flag tells it
    // from a real one, so that flag must be tested before the figures are used.
    NoteValue v = value_note(t, NOV_1991);
    SCOPED_TRACE(std::string(t.face_value) + " " + t.issue_year + "/" + t.issue_month);
    EXPECT_FALSE(v.valued);
    // The face value is kept where it is one, for what a report leaves out.
    EXPECT_EQ(v.face_value, std::string(t.face_value) == "25" ? 25 : 0);
    EXPECT_EQ(v.current_value, 0.0f);
    EXPECT_EQ(v.purchase_price, 0.0f);
    EXPECT_EQ(v.interest_earned, 0.0f);
    EXPECT_EQ(v.percent_earned, 0.0f);
  }
}

// Like Worked, but with a calendar month in place of the period key, so that a case can name
// months that have no key.
struct WorkedInMonth {
  const char* face;
  const char* year;
  const char* month;
  CalendarMonth redemption;
  const char* current;
  const char* purchase;
  const char* interest;
  const char* percent;
};

// The $1000 and $10000 notes of October 1970 stand either side of their final maturity in October
// 2000. In September 2000 $25 is worth 135.98, so $1000 is 40 x 135.98 = 5439.20. A year after
// maturity $25 stays at its final 138.70, so $10000 is 400 x 138.70 = 55480.00.
TEST(NoteValuation, WorkedFiguresInAnyMonth) {
  const WorkedInMonth cases[] = {
      // Published months, before and at final maturity.
      {"50", "69", "3", CalendarMonth::of(1995, 1), "222.28", "40.50", "181.78", "448.84"},
      {"1000", "70", "10", CalendarMonth::of(2000, 9), "5439.20", "810.00", "4629.20", "571.51"},
      // After the last published month, and in the months not published.
      {"100", "68", "6", CalendarMonth::of(2026, 12), "582.72", "81.00", "501.72", "619.41"},
      {"25", "67", "5", CalendarMonth::of(2019, 6), "153.33", "20.25", "133.08", "657.19"},
      {"10000", "70", "10", CalendarMonth::of(2001, 10), "55480.00", "8100.00", "47380.00",
       "584.94"},
      // A built-in month named as a month gives the figures of its key.
      {"25", "67", "1", CalendarMonth::of(1991, 11), "110.77", "20.25", "90.52", "447.01"},
  };
  for (const WorkedInMonth& c : cases) {
    NoteValue v = value_note(note_texts("A1", c.face, c.year, c.month), c.redemption);
    SCOPED_TRACE(std::string(c.face) + " " + c.year + "/" + c.month + " in " +
                 month_text(c.redemption));
    ASSERT_TRUE(v.valued);
    EXPECT_EQ(two(v.current_value), c.current);
    EXPECT_EQ(two(v.purchase_price), c.purchase);
    EXPECT_EQ(two(v.interest_earned), c.interest);
    EXPECT_EQ(two(v.percent_earned), c.percent);
  }
}

// In the six built-in months a note is valued from the entry the scan of the
// built-in table finds; it must be the cell of its issue month and period
// that the one month axis holds, for every issue month.
TEST(NoteValuation, TheBuiltInMonthsValueEachIssueMonthFromItsOwnCell) {
  // Four years of twelve months in six periods make 288 cells. They include January to April 1967
  // and the last two months of 1970, in which no notes were sold but which the built-in table
  // still values.
  for (int year = 67; year <= 70; ++year) {
    for (int month = 1; month <= 12; ++month) {
      NoteTexts t =
          note_texts("A1", "500", std::to_string(year).c_str(), std::to_string(month).c_str());
      for (int period = '1'; period <= '6'; ++period) {
        SCOPED_TRACE(std::to_string(year) + "/" + std::to_string(month) + " key " +
                     static_cast<char>(period));
        // The record's text holds a two-digit year while CalendarMonth takes the full one, hence
        // 1900 + year: "67" and 1967 must name the same issue month for the two routes to be
        // comparable.
        RedemptionValue cell =
            redemption_value(CalendarMonth::of(1900 + year, month), period_month(period));
        ASSERT_EQ(cell.status, RedemptionStatus::VALUED);
        // The expected value is the cell's worth multiplied in double and rounded once to float.
        // With a cell of 110.77 that is the float nearest 2215.40; rounding at another step could
        // miss by the last bit, and the comparison is exact.
        NoteValue v = value_note(t, period_month(period));
        ASSERT_TRUE(v.valued);
        // $500 is 20 times the worth of $25.
        EXPECT_EQ(v.current_value,
                  static_cast<float>(20.0 * static_cast<double>(cents_to_dollars(cell.cents))));
      }
    }
  }
}

// The reasons tell similar cases apart. December 1970 has a row in the table but no sales, so it
// is a month without issues, while January 1971 lies past the last row and is not in the table.
// October 1991 is one month before the first redemption month, so it must be refused.
TEST(NoteValuation, NotesThatCannotBeValuedInAMonthSayWhy) {
  struct Case {
    NoteTexts note;
    CalendarMonth redemption;
    const char* problem;
  };
  const Case cases[] = {
      {note_texts("A", "25", "67", "2"), CalendarMonth::of(2019, 5),
       "no Savings Notes were issued in that month"},
      {note_texts("A", "25", "70", "12"), CalendarMonth::of(1992, 5),
       "no Savings Notes were issued in that month"},
      {note_texts("A", "25", "70", "11"), CalendarMonth::of(2030, 1),
       "no Savings Notes were issued in that month"},
      {note_texts("A", "25", "68", "6"), CalendarMonth::of(1991, 10),
       "the redemption month is before the table"},
      {note_texts("A", "25", "71", "1"), CalendarMonth::of(2000, 1),
       "the issue date is not in the redemption table"},
      {note_texts("A", "25", "67", "13"), CalendarMonth::of(2000, 1),
       "the issue month is not a month"},
      {note_texts("A", "25", "67", "10x"), CalendarMonth::of(2000, 1),
       "the issue month is not a month"},
      {note_texts("A", "0", "68", "6"), CalendarMonth::of(2000, 1),
       "the face value is not a positive whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.note.issue_year) + "/" + c.note.issue_month + " in " +
                 month_text(c.redemption));
    EXPECT_FALSE(value_note(c.note, c.redemption).valued);
    EXPECT_EQ(value_note(c.note, c.redemption).current_value, 0.0f);
    // The valuation says only that it failed; the reason comes from note_status, which must reach
    // the same verdict from the same texts and month.
    const char* problem = note_status(c.note, c.redemption).reason;
    ASSERT_NE(problem, nullptr);
    EXPECT_STREQ(problem, c.problem);
  }
  // The months no note was sold in keep their built-in values.
  NoteValue built_in = value_note(note_texts("A", "25", "67", "2"), period_month('6'));
  // The same February 1967 note is refused for May 2019 above but valued at 110.77 for April 1992,
  // the month of key '6'. Applying the check for months without sales to the built-in months would
  // break this.
  ASSERT_TRUE(built_in.valued);
  EXPECT_EQ(two(built_in.current_value), "110.77");
  // A valued note must have a null reason, or a list would print an excuse beside a figure.
  EXPECT_EQ(note_status(note_texts("A", "25", "67", "2"), period_month('6')).reason, nullptr);
}

TEST(NoteValuation, IssueMonthOfTheTexts) {
  CalendarMonth issue;
  ASSERT_TRUE(note_issue_month(note_texts("A", "25", "67", "1"), issue));
  EXPECT_EQ(issue, CalendarMonth::of(1967, 1));
  ASSERT_TRUE(note_issue_month(note_texts("A", "25", "70", "10"), issue));
  EXPECT_EQ(issue, CalendarMonth::of(1970, 10));
  // Final maturity comes thirty years after issue, in the same calendar month.
  EXPECT_EQ(month_text(final_maturity(issue)), "Oct 2000");
  for (const char* month : {"0", "13", "01", "10x", "", "x"}) {
    EXPECT_FALSE(note_issue_month(note_texts("A", "25", "67", month), issue)) << month;
  }
  EXPECT_FALSE(note_issue_month(note_texts("A", "25", "", "1"), issue));
  // Month 13 of 1967 is no month, not January 1968.
  float value = 1.5f;
  // The variable starts at 1.5 so that the check after these calls can show that a failed lookup
  // leaves the caller's value alone.
  EXPECT_FALSE(note_current_value("25", "67", "13", CalendarMonth::of(2000, 1), value));
  EXPECT_FALSE(note_current_value("25", "67", "0", CalendarMonth::of(2000, 1), value));
  EXPECT_EQ(value, 1.5f);
  // Sales ran from May 1967 to October 1970, both included. Each end is tested together with its
  // neighbour just outside, where an off-by-one would show.
  EXPECT_TRUE(notes_issued_in(CalendarMonth::of(1967, 5)));
  EXPECT_TRUE(notes_issued_in(CalendarMonth::of(1970, 10)));
  EXPECT_FALSE(notes_issued_in(CalendarMonth::of(1967, 4)));
  EXPECT_FALSE(notes_issued_in(CalendarMonth::of(1970, 11)));
  EXPECT_FALSE(notes_issued_in(CalendarMonth::of(1971, 1)));
}

// Worked in cents: 44308 + 8621 = 52929 of value and 36208 + 6596 = 42804 of interest. The
// percentage is the whole interest over the whole price, 428.04 / 101.25 = 422.76, not the mean of
// the two notes' 447.01 and 325.73, which would be 386.37.
TEST(ReportTotals, TwoNotesGiveTheWorkedTotals) {
  ReportTotals totals;
  add_note_to_totals(totals, value_note(note_texts("A", "100", "67", "1"), NOV_1991));
  add_note_to_totals(totals, value_note(note_texts("B", "25", "70", "6"), NOV_1991));
  EXPECT_EQ(totals.note_count, 2);
  EXPECT_EQ(totals.face_value_cents, 12500);
  EXPECT_EQ(totals.current_value_cents, 52929);
  EXPECT_EQ(totals.interest_cents, 42804);
  EXPECT_EQ(two(totals.percent_earned), "422.76");
}

TEST(ReportTotals, StayTheSumOfThePrintedLines) {
  // Eleven $1000 notes of June 1967 at 4269.60 each: a running float total
  // would print 46965.61.
  ReportTotals totals;
  // Kept beside the real totals to show what they avoid: each addition is rounded back to float,
  // and near 47000 neighbouring floats are about 0.004 apart, so the small errors add up to a
  // cent.
  float float_sum = 0;
  for (int i = 0; i < 11; ++i) {
    NoteValue v = value_note(note_texts("A", "1000", "67", "6"), NOV_1991);
    ASSERT_EQ(two(v.current_value), "4269.60");
    add_note_to_totals(totals, v);
    float_sum =
        static_cast<float>(static_cast<double>(float_sum) + static_cast<double>(v.current_value));
  }
  // This checks the example, not the totals. If the float sum came out exact, the expectations
  // below would pass for float totals too and prove nothing.
  EXPECT_EQ(two(float_sum), "46965.61") << "the case no longer shows the drift";
  EXPECT_EQ(cents_text(totals.current_value_cents), "46965.60");
  EXPECT_EQ(cents_text(totals.interest_cents), "38055.60");
  EXPECT_EQ(cents_text(totals.face_value_cents), "11000.00");
  EXPECT_EQ(two(totals.percent_earned), "427.11");
  EXPECT_EQ(totals.note_count, 11);
}

// The damaged note goes in first, while the total face value is still zero, to reach the
// percentage with nothing to divide by. After the second note the percentage is that note's own
// 447.01, so the damaged one raised the count but did not dilute the result.
TEST(ReportTotals, ADamagedNoteIsCountedButAddsNothing) {
  ReportTotals totals;
  add_note_to_totals(totals, value_note(note_texts("A", "25", "71", "1"), NOV_1991));
  EXPECT_EQ(totals.note_count, 1);
  EXPECT_EQ(totals.face_value_cents, 0);
  EXPECT_EQ(totals.current_value_cents, 0);
  EXPECT_EQ(totals.interest_cents, 0);
  EXPECT_EQ(totals.percent_earned, 0.0) << "no division by a zero face value";
  add_note_to_totals(totals, value_note(note_texts("B", "25", "67", "1"), NOV_1991));
  EXPECT_EQ(totals.note_count, 2);
  EXPECT_EQ(cents_text(totals.current_value_cents), "110.77");
  EXPECT_EQ(two(totals.percent_earned), "447.01");
}

// The case of -50 is the awkward one: dividing by 100 gives 0, which has no sign, so the minus
// must be written separately. The largest amount does not fit in 32 bits.
TEST(ReportTotals, CentsTexts) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0.00"},
      {5, "0.05"},
      {12345, "123.45"},
      {-50, "-0.50"},
      {-1234, "-12.34"},
      {100, "1.00"},
      {4000000000000, "40000000000.00"},
  };
  for (const auto& [cents, text] : cases) EXPECT_EQ(cents_text(cents), text);
  // The float nearest 110.77 lies just below it, so cutting off after multiplying by 100 would
  // give 11076. The cents have to be rounded as the printed text is, or the totals would not match
  // the lines above them.
  EXPECT_EQ(printed_cents(110.77f), 11077);
  EXPECT_EQ(printed_cents(86.21f), 8621);
  EXPECT_EQ(printed_cents(-0.5f), -50);
  EXPECT_EQ(printed_cents(0.125f), 12) << "as printf rounds the exact binary value";
}

// Earning up to the month before the final maturity, matured from it on;
// a note the table cannot value says why, and keeps its final maturity
// when its issue month is one in which notes were sold.
TEST(NoteValuation, StatusAgainstTheFinalMaturity) {
  // When has_maturity is false the last field is only a placeholder and is not compared with the
  // result.
  struct Case {
    const char* face;
    const char* year;
    const char* month;
    CalendarMonth redemption;
    NoteStanding standing;
    bool has_maturity;
    CalendarMonth maturity;
  };
  const Case cases[] = {
      {"100", "67", "6", CalendarMonth::of(1997, 5), NoteStanding::EARNING, true,
       CalendarMonth::of(1997, 6)},
      {"100", "67", "6", CalendarMonth::of(1997, 6), NoteStanding::MATURED, true,
       CalendarMonth::of(1997, 6)},
      {"100", "70", "10", CalendarMonth::of(2000, 9), NoteStanding::EARNING, true,
       CalendarMonth::of(2000, 10)},
      {"100", "70", "10", CalendarMonth::of(2026, 12), NoteStanding::MATURED, true,
       CalendarMonth::of(2000, 10)},
      {"100", "67", "1", CalendarMonth::of(2026, 12), NoteStanding::NOT_VALUED, false,
       CalendarMonth{}},
      {"100", "70", "12", CalendarMonth::of(1999, 1), NoteStanding::NOT_VALUED, false,
       CalendarMonth{}},
      {"0", "68", "3", CalendarMonth::of(1999, 1), NoteStanding::NOT_VALUED, true,
       CalendarMonth::of(1998, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.year) + "/" + c.month + " in " + month_text(c.redemption));
    NoteTexts note = note_texts("A1", c.face, c.year, c.month);
    NoteStatus status = note_status(note, c.redemption);
    EXPECT_EQ(status.standing, c.standing);
    EXPECT_EQ(status.has_maturity, c.has_maturity);
    if (c.has_maturity) {
      EXPECT_EQ(status.maturity, c.maturity);
    }
    // Both reasons are present exactly when the standing is NOT_VALUED, so code that prints a
    // reason can rely on the standing alone.
    EXPECT_EQ(status.reason != nullptr, c.standing == NoteStanding::NOT_VALUED);
    EXPECT_EQ(status.short_reason != nullptr, c.standing == NoteStanding::NOT_VALUED);
    // Given the note's value, the same standing without valuing it again.
    NoteStatus given = note_status(note, c.redemption, value_note(note, c.redemption));
    EXPECT_EQ(given.standing, status.standing);
    EXPECT_EQ(given.has_maturity, status.has_maturity);
    EXPECT_EQ(given.maturity, status.maturity);
    // These two compare addresses, not characters. Both forms of note_status must return the same
    // stored string, so a reason built afresh on each call would fail here even with equal
    // wording.
    EXPECT_EQ(given.reason, status.reason);
    EXPECT_EQ(given.short_reason, status.short_reason);
  }
}

}  // namespace
