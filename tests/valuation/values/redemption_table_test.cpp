// The redemption table through its lookup, cell by cell, against the table
// as it is printed, and the lookups that must find nothing.
#include "valuation/values/redemption_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// The published table, typed as it is printed: issue month, then the worth
// of $25 in Nov 1991, Dec 1991, Jan 1992, Feb 1992, Mar 1992 and Apr 1992.
const char* const PRINTED_TABLE = R"(
Jan 1967  110.77  110.77  110.77  110.77  110.77  110.77
Feb 1967  110.77  110.77  110.77  110.77  110.77  110.77
Mar 1967  110.77  110.77  110.77  110.77  110.77  110.77
Apr 1967  110.77  110.77  110.77  110.77  110.77  110.77
May 1967  110.77  110.77  110.77  110.77  110.77  110.77
Jun 1967  106.74  111.28  111.28  111.28  111.28  111.28
Jul 1967  106.75  106.75  111.29  111.29  111.29  111.29
Aug 1967  106.75  106.75  106.75  111.29  111.29  111.29
Sep 1967  106.75  106.75  106.75  106.75  111.29  111.29
Oct 1967  106.75  106.75  106.75  106.75  106.75  111.29
Nov 1967  107.77  107.77  107.77  107.77  107.77  107.77
Dec 1967  103.88  108.29  108.29  108.29  108.29  108.29
Jan 1968  103.90  103.90  108.31  108.31  108.31  108.31
Feb 1968  103.90  103.90  103.90  108.31  108.31  108.31
Mar 1968  103.90  103.90  103.90  103.90  108.31  108.31
Apr 1968  103.90  103.90  103.90  103.90  103.90  108.31
May 1968   96.22   96.22   96.22   96.22   96.22   96.22
Jun 1968   94.24   97.77   97.77   97.77   97.77   97.77
Jul 1968   94.24   94.24   97.77   97.77   97.77   97.77
Aug 1968   94.24   94.24   94.24   97.77   97.77   97.77
Sep 1968   94.24   94.24   94.24   94.24   97.77   97.77
Oct 1968   94.24   94.24   94.24   94.24   94.24   97.77
Nov 1968   95.16   95.16   95.16   95.16   95.16   95.16
Dec 1968   92.19   95.65   95.65   95.65   95.65   95.65
Jan 1969   92.19   92.19   95.65   95.65   95.65   95.65
Feb 1969   92.19   92.19   92.19   95.65   95.65   95.65
Mar 1969   92.19   92.19   92.19   92.19   95.65   95.65
Apr 1969   92.19   92.19   92.19   92.19   92.19   95.65
May 1969   93.08   93.08   93.08   93.08   93.08   93.08
Jun 1969   90.17   93.55   93.55   93.55   93.55   93.55
Jul 1969   90.17   90.17   93.55   93.55   93.55   93.55
Aug 1969   90.17   90.17   90.17   93.55   93.55   93.55
Sep 1969   90.17   90.17   90.17   90.17   93.55   93.55
Oct 1969   90.17   90.17   90.17   90.17   90.17   93.55
Nov 1969   91.04   91.04   91.04   91.04   91.04   91.04
Dec 1969   88.15   91.46   91.46   91.46   91.46   91.46
Jan 1970   88.16   88.16   91.46   91.46   91.46   91.46
Feb 1970   88.16   88.16   88.16   91.46   91.46   91.46
Mar 1970   88.16   88.16   88.16   88.16   91.46   91.46
Apr 1970   88.16   88.16   88.16   88.16   88.16   91.46
May 1970   89.02   89.02   89.02   89.02   89.02   89.02
Jun 1970   86.21   89.44   89.44   89.44   89.44   89.44
Jul 1970   86.21   86.21   89.44   89.44   89.44   89.44
Aug 1970   86.21   86.21   86.21   89.44   89.44   89.44
Sep 1970   86.21   86.21   86.21   86.21   89.44   89.44
Oct 1970   86.21   86.21   86.21   86.21   86.21   89.44
Nov 1970   86.21   86.21   86.21   86.21   86.21   89.44
Dec 1970   86.21   86.21   86.21   86.21   86.21   89.44
)";

// Gives 1 to 12, or 0 for a name it does not know, which the caller turns into a failure so that a
// mistyped row cannot pass as a month.
int month_number(const std::string& name) {
  static const char* const NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int i = 0; i < 12; ++i) {
    if (name == NAMES[i]) return i + 1;
  }
  return 0;
}

std::string two_decimals(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

// The printed table is read as words separated by blanks, so its column alignment does not matter.
// Each row gives a month, a year and six amounts, one for each period key in order: "Jun 1967
// 106.74" asks the lookup for year 67, month 6, key '1' and expects 106.74.
TEST(RedemptionTable, EveryCellMatchesThePrintedTable) {
  std::istringstream rows(PRINTED_TABLE);
  std::string month, year;
  int cells = 0, row_count = 0;
  while (rows >> month >> year) {
    ++row_count;
    // The lookup takes years counted from 1900, so the printed 1967 becomes 67. The full year
    // would find nothing.
    int16_t issue_year = static_cast<int16_t>(std::stoi(year) - 1900);
    int16_t issue_month = static_cast<int16_t>(month_number(month));
    ASSERT_NE(issue_month, 0) << month;
    for (char period = '1'; period <= '6'; ++period) {
      // Kept as text because it serves twice: parsed with strtof it gives the exact float to
      // expect, and unparsed it is what the value must print as.
      std::string printed;
      rows >> printed;
      float value = -1;
      ASSERT_TRUE(lookup_redemption_value(issue_year, issue_month, period, value))
          << month << " " << year << " period " << period;
      // Held as the float nearest the amount, and shown as the amount.
      EXPECT_EQ(value, std::strtof(printed.c_str(), nullptr))
          << month << " " << year << " period " << period;
      EXPECT_EQ(two_decimals(value), printed) << month << " " << year << " period " << period;
      ++cells;
    }
  }
  // Without these counts an empty or shortened table would end the loop early and pass. 48 issue
  // months times 6 periods are 288 cells.
  EXPECT_EQ(row_count, 48);
  EXPECT_EQ(cells, 288);
}

// These cells differ by a cent or two from what a neighbour suggests, so a table filled in by
// pattern would get them wrong. June 1967 is 106.74 but July 106.75; December 1969 is 88.15 but
// January 1970 is 88.16. December 1970 changes from 86.21 to 89.44 between keys '5' and '6'.
TEST(RedemptionTable, CellsThatDifferFromTheirNeighboursAreKept) {
  struct Cell {
    int16_t year, month;
    char period;
    const char* value;
  };
  const Cell cells[] = {
      {67, 6, '1', "106.74"}, {67, 7, '1', "106.75"}, {67, 12, '1', "103.88"},
      {68, 1, '1', "103.90"}, {69, 12, '1', "88.15"}, {70, 1, '1', "88.16"},
      {70, 12, '6', "89.44"}, {70, 12, '5', "86.21"}, {67, 1, '6', "110.77"},
  };
  for (const Cell& c : cells) {
    float value = 0;
    ASSERT_TRUE(lookup_redemption_value(c.year, c.month, c.period, value));
    EXPECT_EQ(two_decimals(value), c.value) << c.year << "/" << c.month << " " << c.period;
  }
  float value = 0;
  ASSERT_TRUE(lookup_redemption_value(70, 6, '1', value));
  // The float nearest 86.21 lies slightly below it, and widening to double makes that visible. The
  // comparison allows a few units in the last place of a double, far less than the gap between
  // neighbouring floats.
  EXPECT_DOUBLE_EQ(static_cast<double>(value), 86.2099990844726562);
}

// The misses lie just past each edge: years 66 and 71, months 0 and 13, keys '0' and '7'. Others
// are plausible mistakes, such as the full year 1967, or the number 1 where the character '1' is
// meant.
TEST(RedemptionTable, LookupsOutsideTheTableFindNothingAndLeaveTheValue) {
  struct Miss {
    int16_t year, month;
    // An int, not a char, so the cases can pass plain numbers as well as characters.
    int period;
  };
  const Miss misses[] = {
      {71, 1, '1'}, {71, 12, '6'}, {66, 12, '1'}, {67, 0, '1'}, {70, 13, '3'}, {1967, 1, '1'},
      {67, 1, '7'}, {68, 5, '0'},  {68, 5, 'A'},  {68, 5, 1},   {68, 5, 0},    {-1, -1, '1'},
  };
  for (const Miss& m : misses) {
    // Any value that is not in the table would do; finding it unchanged afterwards shows that a
    // miss writes nothing.
    float value = 12.5f;
    EXPECT_FALSE(lookup_redemption_value(m.year, m.month, m.period, value))
        << m.year << "/" << m.month << " " << m.period;
    EXPECT_EQ(value, 12.5f);
  }
}

// Code that indexes the table directly depends on this layout: six blocks of 48 entries, with
// entry i of a period at period * 48 + i and the newest issue month first. Counting months as year
// * 12 + month - 1, December 1970 is 851 and January 1967 is 804, which is 47 less and so the last
// entry of its block.
TEST(RedemptionTable, BlocksRunByPeriodThenIssueMonthsBackwards) {
  const RedemptionTable& table = redemption_table();
  for (int period = 0; period < 6; ++period) {
    for (int i = 0; i < 48; ++i) {
      const RedemptionEntry& e = table[period * 48 + i];
      int months_before_end = i;  // 70/12 is 0, 67/1 is 47
      EXPECT_EQ(e.issue_year * 12 + e.issue_month - 1, 70 * 12 + 11 - months_before_end)
          << "block " << period << " entry " << i;
    }
  }
  // The first entry of each block is the Dec 1970 cell of its period.
  EXPECT_EQ(two_decimals(table[0].value), "86.21");
  // Index 240 opens the sixth block with December 1970, and 47 further on is January 1967, the
  // last entry of the whole table.
  EXPECT_EQ(two_decimals(table[5 * 48].value), "89.44");
  EXPECT_EQ(two_decimals(table[5 * 48 + 47].value), "110.77");
}

// Keys are characters, so '1' + i runs through '1' to '6' in the order of the printed columns.
TEST(RedemptionTable, PeriodTexts) {
  const char* const texts[] = {"Nov 1991", "Dec 1991", "Jan 1992",
                               "Feb 1992", "Mar 1992", "Apr 1992"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(redemption_period_text('1' + i), texts[i]);
    EXPECT_TRUE(is_redemption_period('1' + i));
  }
  // An unknown key gives an empty string, not null, so the result can be printed without a check;
  // is_redemption_period is the way to tell whether the key is valid.
  EXPECT_STREQ(redemption_period_text('7'), "");
  EXPECT_STREQ(redemption_period_text('0'), "");
  EXPECT_FALSE(is_redemption_period(27));
}

}  // namespace
