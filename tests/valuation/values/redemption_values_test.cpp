// The one table of redemption values, November 1991 on, held against the
// Treasury's table files themselves (read here by the test's own plain
// column cutting, not by the build's reader), against the built-in table,
// and against small published tables where the final-value rule decides.
#include "valuation/values/redemption_values.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "valuation/values/redemption_table.h"

namespace {

// The build has to define SAVNOTES_TREASURY_DIR as a string; there is no fallback here, so without
// it the test does not compile.
const std::string TABLE_DIR = SAVNOTES_TREASURY_DIR;

constexpr CalendarMonth MAY_1992 = CalendarMonth::of(1992, 5);
constexpr CalendarMonth MAY_2019 = CalendarMonth::of(2019, 5);
// Both ends belong to the gap: September 2001 to February 2002, six months for which the table
// files carry no lines.
constexpr CalendarMonth GAP_FIRST = CalendarMonth::of(2001, 9);
constexpr CalendarMonth GAP_LAST = CalendarMonth::of(2002, 2);

// One field of a Savings Notes line: the redemption month, the issue month
// and the six characters as they stand (blanks where a field is left off).
struct Field {
  CalendarMonth redemption, issue;
  std::string text;
};

// Cuts each line starting with 'S' by position: redemption year at 1 to 4, redemption month at 5
// and 6, issue year at 7 to 10, then twelve six-character fields, January to December. `lines` is
// reset and counts the 'S' lines only. A file that does not open fails the check without stopping
// the test, and gives no fields and a count of 0.
std::vector<Field> savings_notes_fields(const std::string& name, int& lines) {
  std::ifstream in(TABLE_DIR + "/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::vector<Field> fields;
  std::string line;
  lines = 0;
  while (std::getline(in, line)) {
    // The file is opened in binary, so a carriage return stays on the line. On a line with its
    // trailing blanks left off it would land inside a field, which would then no longer compare as
    // six blanks.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != 'S') continue;
    ++lines;
    // 11 characters of keys and 12 fields of 6 make 83. Padding a short line to that length keeps
    // substr within the text and turns the fields left off into blanks.
    line.resize(11 + 6 * 12, ' ');
    CalendarMonth redemption =
        CalendarMonth::of(std::stoi(line.substr(1, 4)), std::stoi(line.substr(5, 2)));
    int issue_year = std::stoi(line.substr(7, 4));
    // January (i = 0) is cut at 11 to 16, December (i = 11) at 77 to 82.
    for (int i = 0; i < 12; ++i)
      fields.push_back(
          {redemption, CalendarMonth::of(issue_year, i + 1), line.substr(11 + 6 * i, 6)});
  }
  return fields;
}

std::string describe(CalendarMonth issue, CalendarMonth redemption) {
  return "issued " + month_text(issue) + ", redeemed " + month_text(redemption);
}

// Both ends count: 8 months of 1967, 12 each of 1968 and 1969, and 10 of 1970 make the 42 the
// tests below expect.
bool sold(CalendarMonth issue) {
  return issue >= CalendarMonth::of(1967, 5) && issue <= CalendarMonth::of(1970, 10);
}

// A cell without a value is reported here and its cents are returned all the same, so the caller's
// loop goes on. ASSERT_EQ could not be used, as it needs a function returning void.
int32_t cents_at(CalendarMonth issue, CalendarMonth redemption) {
  RedemptionValue v = redemption_value(issue, redemption);
  EXPECT_EQ(v.status, RedemptionStatus::VALUED) << describe(issue, redemption);
  return v.cents;
}

TEST(RedemptionValues, EveryFieldOfEveryTableFileIsTheTables) {
  // Each redemption month takes four lines, one per issue year from 1967 to 1970: 1276 lines are
  // 319 months, 24 lines are 6.
  const std::tuple<const char*, int> files[] = {
      {"savings-notes.asc", 1276}, {"sb199205.asc", 24}, {"sb201812.asc", 24}};
  for (const auto& [name, expected_lines] : files) {
    int lines = 0, values = 0, blanks = 0;
    for (const Field& f : savings_notes_fields(name, lines)) {
      RedemptionValue v = redemption_value(f.issue, f.redemption);
      if (f.text == "      ") {
        ++blanks;
        EXPECT_EQ(v.status, RedemptionStatus::NO_NOTES_ISSUED)
            << name << " " << describe(f.issue, f.redemption);
        continue;
      }
      ++values;
      EXPECT_EQ(v.status, RedemptionStatus::VALUED)
          << name << " " << describe(f.issue, f.redemption);
      // The field's digits are whole cents, and std::stoi skips leading blanks.
      EXPECT_EQ(v.cents, std::stoi(f.text)) << name << " " << describe(f.issue, f.redemption);
    }
    EXPECT_EQ(lines, expected_lines) << name;
    // Per redemption month: 42 issue months sold, 6 not.
    EXPECT_EQ(values, lines / 4 * 42) << name;
    EXPECT_EQ(blanks, lines / 4 * 6) << name;
  }
}

TEST(RedemptionValues, OverlappingTableFilesAgree) {
  // Keyed by redemption month, then issue month. The raw text is kept, so that blanks have to
  // agree as well as values.
  std::map<std::pair<int32_t, int32_t>, std::string> all;
  int lines = 0;
  for (const Field& f : savings_notes_fields("savings-notes.asc", lines))
    all[{f.redemption.number, f.issue.number}] = f.text;
  for (const char* name : {"sb199205.asc", "sb201812.asc"}) {
    int shared = 0;
    for (const Field& f : savings_notes_fields(name, lines)) {
      auto found = all.find({f.redemption.number, f.issue.number});
      // A field absent from the collected file is passed over here; the count of shared fields
      // after the loop is what shows that none was.
      if (found == all.end()) continue;
      ++shared;
      EXPECT_EQ(found->second, f.text) << name << " " << describe(f.issue, f.redemption);
    }
    // Each whole file's six months are all in the collected lines.
    EXPECT_EQ(shared, 6 * 48) << name;
  }
}

TEST(RedemptionValues, BuiltInMonthsHoldTheBuiltInCellsExactly) {
  int cells = 0;
  for (CalendarMonth issue = FIRST_ISSUE_MONTH; issue <= LAST_ISSUE_MONTH; issue = issue + 1) {
    // Periods are the characters '1' to '6', standing for November 1991 to April 1992, not the
    // numbers 1 to 6.
    for (int period = '1'; period <= '6'; ++period) {
      float built_in = 0;
      // The lookup takes years since 1900, so 1967 goes in as 67. A failed lookup ends the test,
      // since built_in would then hold no cell to compare.
      ASSERT_TRUE(lookup_redemption_value(static_cast<int16_t>(issue.year() - 1900),
                                          static_cast<int16_t>(issue.month()), period, built_in));
      RedemptionValue v = redemption_value(issue, period_month(period));
      ASSERT_EQ(v.status, RedemptionStatus::VALUED) << describe(issue, period_month(period));
      // The very float the reports have always used.
      EXPECT_EQ(cents_to_dollars(v.cents), built_in) << describe(issue, period_month(period));
      ++cells;
    }
  }
  // 48 issue months by 6 periods. The months in which nothing was sold are included, as the
  // built-in table has cells for them too.
  EXPECT_EQ(cells, 288);
  // The odd cells, written out.
  const std::tuple<CalendarMonth, CalendarMonth, int32_t> odd[] = {
      {CalendarMonth::of(1967, 6), CalendarMonth::of(1991, 11), 10674},
      {CalendarMonth::of(1967, 12), CalendarMonth::of(1991, 11), 10388},
      {CalendarMonth::of(1969, 12), CalendarMonth::of(1991, 11), 8815},
      {CalendarMonth::of(1967, 1), CalendarMonth::of(1992, 4), 11077},
      {CalendarMonth::of(1970, 12), CalendarMonth::of(1992, 4), 8944},
      {CalendarMonth::of(1970, 11), CalendarMonth::of(1992, 3), 8621},
  };
  // Literal amounts, so that a change made to the table and the lookup alike still shows. Three of
  // the six are for months without sales: January 1967, November 1970 and December 1970.
  for (const auto& [issue, redemption, cents] : odd)
    EXPECT_EQ(cents_at(issue, redemption), cents) << describe(issue, redemption);
  EXPECT_EQ(period_month('1'), CalendarMonth::of(1991, 11));
  EXPECT_EQ(period_month('6'), LAST_BUILT_IN_MONTH);
}

TEST(RedemptionValues, PublishedMonthsRunMay1992ToMay2019BarTheGap) {
  const PublishedValues& published = published_values();
  ASSERT_EQ(published.first, MAY_1992);
  ASSERT_EQ(last_published_month(), MAY_2019);
  // The gap months have columns too: 27 years are 324 months, and one more for the end makes 325.
  ASSERT_EQ(published.month_count, MAY_2019 - MAY_1992 + 1);
  std::map<int32_t, int> lines_per_month;
  int lines = 0;
  // Every line yields twelve fields but only one for January, so counting the January fields
  // counts lines.
  for (const Field& f : savings_notes_fields("savings-notes.asc", lines))
    if (f.issue.month() == 1) ++lines_per_month[f.redemption.number];
  int published_months = 0;
  for (CalendarMonth m = MAY_1992; m <= MAY_2019; m = m + 1) {
    bool in_gap = m >= GAP_FIRST && m <= GAP_LAST;
    int column = m - MAY_1992;
    // latest_published gives, for each column, the last column up to it that has values of its
    // own. A published month points to itself; the gap's columns, 112 to 117, point to 111, August
    // 2001.
    bool own_column = published.latest_published[column] == column;
    EXPECT_EQ(own_column, !in_gap) << month_text(m);
    // count() is asked first because operator[] would add an entry for each gap month, and the
    // size checked at the end would be 325 instead of 319.
    EXPECT_EQ(lines_per_month.count(m.number) ? lines_per_month[m.number] : 0, in_gap ? 0 : 4)
        << month_text(m);
    if (in_gap) {
      EXPECT_EQ(published.first + published.latest_published[column], CalendarMonth::of(2001, 8));
    } else {
      ++published_months;
    }
  }
  EXPECT_EQ(published_months, 319);
  // With 319 months found inside the range, an equal map size shows that the file has no lines for
  // a month outside it.
  EXPECT_EQ(lines_per_month.size(), 319u);
}

TEST(RedemptionValues, ValuesStopAtFinalMaturityAndStaySoToMay2019) {
  int notes = 0;
  for (CalendarMonth issue = FIRST_ISSUE_MONTH; issue <= LAST_ISSUE_MONTH; issue = issue + 1) {
    if (!sold(issue)) continue;
    ++notes;
    CalendarMonth final_month = final_maturity(issue);
    // Thirty years, counted in months from the issue month.
    EXPECT_EQ(final_month - issue, 360);
    int32_t final_cents = cents_at(issue, final_month);
    // The last step is taken in the month of final maturity itself.
    EXPECT_LT(cents_at(issue, final_month + -1), final_cents) << month_text(issue);
    for (CalendarMonth m = final_month; m <= MAY_2019; m = m + 1)
      EXPECT_EQ(cents_at(issue, m), final_cents) << describe(issue, m);
  }
  EXPECT_EQ(notes, 42);
  EXPECT_EQ(final_maturity(CalendarMonth::of(1967, 5)), CalendarMonth::of(1997, 5));
  EXPECT_EQ(final_maturity(CalendarMonth::of(1970, 10)), CalendarMonth::of(2000, 10));
}

TEST(RedemptionValues, May1992ContinuesApril1992ByAtMostOneHalfYearStep) {
  constexpr CalendarMonth APRIL_1992 = LAST_BUILT_IN_MONTH;
  int equal = 0, stepped = 0;
  for (CalendarMonth issue = FIRST_ISSUE_MONTH; issue <= LAST_ISSUE_MONTH; issue = issue + 1) {
    if (!sold(issue)) continue;
    // The two amounts come from different sources, April from the built-in table and May from the
    // published one, so this checks the join between them.
    int32_t april = cents_at(issue, APRIL_1992), may = cents_at(issue, MAY_1992);
    // Interest is credited every half-year from the issue month, so notes
    // of May and November step up in May.
    bool steps_in_may = issue.month() == 5 || issue.month() == 11;
    if (!steps_in_may) {
      EXPECT_EQ(may, april) << month_text(issue);
      ++equal;
      continue;
    }
    ++stepped;
    EXPECT_GT(may, april) << month_text(issue);
    // One step: the value then holds for the half-year, to October 1992,
    // and the next step comes in November.
    EXPECT_EQ(cents_at(issue, CalendarMonth::of(1992, 10)), may) << month_text(issue);
    EXPECT_GT(cents_at(issue, CalendarMonth::of(1992, 11)), may) << month_text(issue);
  }
  // The seven that step are the May issues of 1967 to 1970 and the November issues of 1967 to
  // 1969; the other 35 of the 42 hold their value.
  EXPECT_EQ(equal, 35);
  EXPECT_EQ(stepped, 7);
}

TEST(RedemptionValues, MonthsWithoutTheirOwnValuesGiveTheFinalValue) {
  const CalendarMonth months[] = {
      GAP_FIRST,    CalendarMonth::of(2001, 12), GAP_LAST,
      MAY_2019 + 1, CalendarMonth::of(2026, 12), CalendarMonth::of(9999, 12)};
  for (CalendarMonth issue = FIRST_ISSUE_MONTH; issue <= LAST_ISSUE_MONTH; issue = issue + 1) {
    if (!sold(issue)) continue;
    for (CalendarMonth m : months) {
      // A gap month falls back to August 2001, a month past the table to May 2019. The last notes,
      // of October 1970, were final in October 2000, before either, so both sources hold final
      // values.
      CalendarMonth source = m > MAY_2019 ? MAY_2019 : CalendarMonth::of(2001, 8);
      EXPECT_EQ(cents_at(issue, m), cents_at(issue, source)) << describe(issue, m);
      EXPECT_EQ(cents_at(issue, m), cents_at(issue, final_maturity(issue))) << describe(issue, m);
    }
  }
}

TEST(RedemptionValues, UnsoldIssueMonthsAreValuedOnlyInTheBuiltInMonths) {
  const CalendarMonth unsold[] = {CalendarMonth::of(1967, 1),  CalendarMonth::of(1967, 2),
                                  CalendarMonth::of(1967, 3),  CalendarMonth::of(1967, 4),
                                  CalendarMonth::of(1970, 11), CalendarMonth::of(1970, 12)};
  // One month of each kind after the built-in ones: published, in the gap and past the end. The
  // answer has to be the same in all of them.
  const CalendarMonth later[] = {MAY_1992,     CalendarMonth::of(2000, 10), GAP_FIRST, MAY_2019,
                                 MAY_2019 + 1, CalendarMonth::of(2026, 12)};
  for (CalendarMonth issue : unsold) {
    // The 1967 cells stand at 11077 at both ends of the built-in months, while the 1970 ones go
    // from 8621 in November 1991 to 8944 in April 1992.
    EXPECT_EQ(cents_at(issue, LAST_BUILT_IN_MONTH), issue.year() == 1967 ? 11077 : 8944);
    EXPECT_EQ(cents_at(issue, FIRST_REDEMPTION_MONTH), issue.year() == 1967 ? 11077 : 8621);
    for (CalendarMonth m : later) {
      RedemptionValue v = redemption_value(issue, m);
      EXPECT_EQ(v.status, RedemptionStatus::NO_NOTES_ISSUED) << describe(issue, m);
      EXPECT_EQ(v.cents, 0);
    }
  }
  EXPECT_STREQ(redemption_status_text(RedemptionStatus::NO_NOTES_ISSUED),
               "no Savings Notes were issued in that month");
}

TEST(RedemptionValues, MonthsAndIssuesOutsideTheTable) {
  struct Case {
    CalendarMonth issue, redemption;
    RedemptionStatus status;
  };
  // The dates lie just outside the edges: December 1966 and January 1971 around the issue months,
  // October 1991 before the first redemption month. The year 3867 is 1967 with 1900 added once too
  // often.
  const Case cases[] = {
      {CalendarMonth::of(1966, 12), MAY_1992, RedemptionStatus::ISSUE_NOT_IN_TABLE},
      {CalendarMonth::of(1971, 1), CalendarMonth::of(1991, 11),
       RedemptionStatus::ISSUE_NOT_IN_TABLE},
      {CalendarMonth::of(3867, 1), CalendarMonth::of(1991, 11),
       RedemptionStatus::ISSUE_NOT_IN_TABLE},
      {CalendarMonth::of(1968, 6), CalendarMonth::of(1991, 10), RedemptionStatus::BEFORE_TABLE},
      {CalendarMonth::of(1968, 6), CalendarMonth::of(1970, 1), RedemptionStatus::BEFORE_TABLE},
  };
  for (const Case& c : cases) {
    RedemptionValue v = redemption_value(c.issue, c.redemption);
    EXPECT_EQ(v.status, c.status) << describe(c.issue, c.redemption);
    EXPECT_EQ(v.cents, 0);
    EXPECT_NE(redemption_status_text(v.status), nullptr);
  }
  // A valued note has no reason to give, so callers must expect a null pointer for this status.
  EXPECT_EQ(redemption_status_text(RedemptionStatus::VALUED), nullptr);
}

// A published table of three months, April to June 2000, the middle one
// missing, with values for the notes of 1970 only: notes of April 1970 and
// earlier had reached final maturity by April 2000, the others not.
class SmallPublishedTable : public ::testing::Test {
 protected:
  static constexpr CalendarMonth FIRST = CalendarMonth::of(2000, 4);
  int32_t cents[3][ISSUE_MONTHS] = {};
  // The middle column points back to column 0, April, which marks May 2000 as having no values of
  // its own.
  int16_t latest[3] = {0, 0, 2};
  // The table is made before SetUp fills `cents`, so the amounts reach it only through the array
  // it was given.
  PublishedValues table{FIRST, 3, cents, latest, "test"};

  void SetUp() override {
    // Each amount names its cell: column 0 holds 9001 to 9010 and column 2 holds 9201 to 9210, so
    // 9206 can only be the June 1970 note in June 2000. November and December stay at zero.
    for (int column : {0, 2}) {
      for (int month = 1; month <= 10; ++month)
        cents[column][CalendarMonth::of(1970, month) - FIRST_ISSUE_MONTH] =
            9000 + 100 * column + month;
    }
  }
  RedemptionValue at(int issue_month, CalendarMonth redemption) {
    return redemption_value_in(table, CalendarMonth::of(1970, issue_month), redemption);
  }
};

TEST_F(SmallPublishedTable, AMissingMonthValuesOnlyNotesFinalByTheMonthBefore) {
  constexpr CalendarMonth MAY_2000 = CalendarMonth::of(2000, 5);
  EXPECT_EQ(at(4, MAY_2000).status, RedemptionStatus::VALUED);
  EXPECT_EQ(at(4, MAY_2000).cents, 9004);
  EXPECT_EQ(at(1, MAY_2000).cents, 9001);
  // The note of May 1970 is final in May 2000 itself, but the values at hand are April's, taken
  // before its last step. Giving 9005 would understate it, so no value is given.
  EXPECT_EQ(at(5, MAY_2000).status, RedemptionStatus::NOT_YET_FINAL);
  EXPECT_EQ(at(5, MAY_2000).cents, 0);
  EXPECT_EQ(at(10, MAY_2000).status, RedemptionStatus::NOT_YET_FINAL);
  // Published months value every note, final or not.
  EXPECT_EQ(at(10, FIRST).cents, 9010);
  EXPECT_EQ(at(10, CalendarMonth::of(2000, 6)).cents, 9210);
  // This issue month is not final in May 2000 either, yet the answer is that no notes were issued:
  // that reason goes before NOT_YET_FINAL.
  EXPECT_EQ(at(12, MAY_2000).status, RedemptionStatus::NO_NOTES_ISSUED);
}

TEST_F(SmallPublishedTable, AMonthAfterTheLastValuesOnlyNotesFinalByTheLast) {
  for (CalendarMonth m : {CalendarMonth::of(2000, 7), CalendarMonth::of(2030, 1)}) {
    EXPECT_EQ(at(6, m).status, RedemptionStatus::VALUED) << month_text(m);
    EXPECT_EQ(at(6, m).cents, 9206);
    // The note of July 1970 has long matured by 2030, but the table ends in June 2000, a month
    // before its final value, so the status stays the same however late the redemption.
    EXPECT_EQ(at(7, m).status, RedemptionStatus::NOT_YET_FINAL) << month_text(m);
    EXPECT_EQ(at(11, m).status, RedemptionStatus::NO_NOTES_ISSUED) << month_text(m);
  }
  // The built-in months do not depend on the published ones.
  EXPECT_EQ(at(7, LAST_BUILT_IN_MONTH).cents, 8944);
}

TEST(CalendarMonth, ArithmeticAndText) {
  EXPECT_EQ(CalendarMonth::of(1991, 12) + 1, CalendarMonth::of(1992, 1));
  EXPECT_EQ(CalendarMonth::of(1992, 1) - CalendarMonth::of(1991, 11), 2);
  // December is the month to try, being the one that slips into the next year if a running month
  // number is split one off.
  EXPECT_EQ(CalendarMonth::of(2026, 12).year(), 2026);
  EXPECT_EQ(CalendarMonth::of(2026, 12).month(), 12);
  EXPECT_EQ(month_text(CalendarMonth::of(1991, 11)), "Nov 1991");
  EXPECT_EQ(month_text(CalendarMonth::of(2026, 1)), "Jan 2026");
}

}  // namespace
