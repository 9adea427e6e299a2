// The redemption table and its lookup. The cents below are the whole table,
// one row per issue month and one column per period, so that a reader can
// hold it against a printed table; a few cells differ by a cent or two from
// their neighbours (Jun 1967, Dec 1967 and Dec 1969 in Nov 1991) and are
// kept exactly as published.
#include "valuation/values/redemption_table.h"

#include <string>

#include "valuation/values/redemption_values.h"

namespace {

// Rows January 1967 to December 1970; columns are the periods '1' to '6'.
constexpr int32_t REDEMPTION_CENTS[ISSUE_MONTHS][PERIODS] = {
    // Nov 1991  Dec 1991  Jan 1992  Feb 1992  Mar 1992  Apr 1992
    {11077, 11077, 11077, 11077, 11077, 11077},  // Jan 1967
    {11077, 11077, 11077, 11077, 11077, 11077},  // Feb 1967
    {11077, 11077, 11077, 11077, 11077, 11077},  // Mar 1967
    {11077, 11077, 11077, 11077, 11077, 11077},  // Apr 1967
    {11077, 11077, 11077, 11077, 11077, 11077},  // May 1967
    {10674, 11128, 11128, 11128, 11128, 11128},  // Jun 1967
    {10675, 10675, 11129, 11129, 11129, 11129},  // Jul 1967
    {10675, 10675, 10675, 11129, 11129, 11129},  // Aug 1967
    {10675, 10675, 10675, 10675, 11129, 11129},  // Sep 1967
    {10675, 10675, 10675, 10675, 10675, 11129},  // Oct 1967
    {10777, 10777, 10777, 10777, 10777, 10777},  // Nov 1967
    {10388, 10829, 10829, 10829, 10829, 10829},  // Dec 1967
    {10390, 10390, 10831, 10831, 10831, 10831},  // Jan 1968
    {10390, 10390, 10390, 10831, 10831, 10831},  // Feb 1968
    {10390, 10390, 10390, 10390, 10831, 10831},  // Mar 1968
    {10390, 10390, 10390, 10390, 10390, 10831},  // Apr 1968
    {9622, 9622, 9622, 9622, 9622, 9622},        // May 1968
    {9424, 9777, 9777, 9777, 9777, 9777},        // Jun 1968
    {9424, 9424, 9777, 9777, 9777, 9777},        // Jul 1968
    {9424, 9424, 9424, 9777, 9777, 9777},        // Aug 1968
    {9424, 9424, 9424, 9424, 9777, 9777},        // Sep 1968
    {9424, 9424, 9424, 9424, 9424, 9777},        // Oct 1968
    {9516, 9516, 9516, 9516, 9516, 9516},        // Nov 1968
    {9219, 9565, 9565, 9565, 9565, 9565},        // Dec 1968
    {9219, 9219, 9565, 9565, 9565, 9565},        // Jan 1969
    {9219, 9219, 9219, 9565, 9565, 9565},        // Feb 1969
    {9219, 9219, 9219, 9219, 9565, 9565},        // Mar 1969
    {9219, 9219, 9219, 9219, 9219, 9565},        // Apr 1969
    {9308, 9308, 9308, 9308, 9308, 9308},        // May 1969
    {9017, 9355, 9355, 9355, 9355, 9355},        // Jun 1969
    {9017, 9017, 9355, 9355, 9355, 9355},        // Jul 1969
    {9017, 9017, 9017, 9355, 9355, 9355},        // Aug 1969
    {9017, 9017, 9017, 9017, 9355, 9355},        // Sep 1969
    {9017, 9017, 9017, 9017, 9017, 9355},        // Oct 1969
    {9104, 9104, 9104, 9104, 9104, 9104},        // Nov 1969
    {8815, 9146, 9146, 9146, 9146, 9146},        // Dec 1969
    {8816, 8816, 9146, 9146, 9146, 9146},        // Jan 1970
    {8816, 8816, 8816, 9146, 9146, 9146},        // Feb 1970
    {8816, 8816, 8816, 8816, 9146, 9146},        // Mar 1970
    {8816, 8816, 8816, 8816, 8816, 9146},        // Apr 1970
    {8902, 8902, 8902, 8902, 8902, 8902},        // May 1970
    {8621, 8944, 8944, 8944, 8944, 8944},        // Jun 1970
    {8621, 8621, 8944, 8944, 8944, 8944},        // Jul 1970
    {8621, 8621, 8621, 8944, 8944, 8944},        // Aug 1970
    {8621, 8621, 8621, 8621, 8944, 8944},        // Sep 1970
    {8621, 8621, 8621, 8621, 8621, 8944},        // Oct 1970
    {8621, 8621, 8621, 8621, 8621, 8944},        // Nov 1970
    {8621, 8621, 8621, 8621, 8621, 8944},        // Dec 1970
};

// Block p holds period p + 1; within it the issue months run backwards from
// the last row of the cents, each held as the float nearest its amount.
constexpr RedemptionTable derive_redemption_table() {
  RedemptionTable table{};
  for (int period = 0; period < PERIODS; ++period) {
    for (int i = 0; i < ISSUE_MONTHS; ++i) {
      int row = ISSUE_MONTHS - 1 - i;
      table[period * ISSUE_MONTHS + i] = {static_cast<int16_t>(67 + row / 12),
                                          static_cast<int16_t>(row % 12 + 1),
                                          cents_to_dollars(REDEMPTION_CENTS[row][period])};
    }
  }
  return table;
}

constexpr RedemptionTable REDEMPTION_TABLE = derive_redemption_table();

// A period's text is its month's ("Nov 1991"), made once.
const std::array<std::string, PERIODS>& period_texts() {
  static const std::array<std::string, PERIODS> texts = [] {
    std::array<std::string, PERIODS> made;
    for (int i = 0; i < PERIODS; ++i) made[i] = month_text(FIRST_REDEMPTION_MONTH + i);
    return made;
  }();
  return texts;
}

}  // namespace

const RedemptionTable& redemption_table() { return REDEMPTION_TABLE; }

int32_t built_in_redemption_cents(int issue_index, int period_index) {
  return REDEMPTION_CENTS[issue_index][period_index];
}

bool is_redemption_period(int period) { return period >= '1' && period <= '6'; }

bool lookup_redemption_value(int16_t issue_year, int16_t issue_month, int period, float& value) {
  if (!is_redemption_period(period)) return false;
  const RedemptionEntry* block = &redemption_table()[(period - '1') * ISSUE_MONTHS];
  for (int i = 0; i < ISSUE_MONTHS; ++i) {
    if (block[i].issue_year == issue_year && block[i].issue_month == issue_month) {
      value = block[i].value;
      return true;
    }
  }
  return false;
}

const char* redemption_period_text(int period) {
  return is_redemption_period(period) ? period_texts()[period - '1'].c_str() : "";
}
