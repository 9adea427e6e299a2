// The built-in table of redemption values: what $25 of face value issued in
// each month from January 1967 to December 1970 is worth when redeemed in
// each of six months, November 1991 to April 1992. A redemption month (the
// "period") travels through the program as its key character '1' to '6'.
//
// The values are written once, as cents by issue month and period, in
// redemption_table.cpp; the 288 entries the lookup scans are derived from
// those cents at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "valuation/treasury/table_months.h"

constexpr int REDEMPTION_ENTRIES = ISSUE_MONTHS * PERIODS;

struct RedemptionEntry {
  int16_t issue_year;   // last two digits, 67 to 70
  int16_t issue_month;  // 1 to 12
  float value;          // dollars for $25 of face value, the float nearest the cents
};

// Six blocks of 48 entries, one block per period in key order; within a
// block the issue months run from 70/12 down to 67/1.
using RedemptionTable = std::array<RedemptionEntry, REDEMPTION_ENTRIES>;
const RedemptionTable& redemption_table();

// True when `period` is one of the keys '1' to '6'.
bool is_redemption_period(int period);
// The value of $25 issued in that month and redeemed in the period; false
// (and `value` untouched) when the period key or the issue month is not in
// the table.
bool lookup_redemption_value(int16_t issue_year, int16_t issue_month, int period, float& value);
// The cents of one built-in cell: the issue month counted from January 1967
// (0 to 47) and the period counted from November 1991 (0 to 5).
int32_t built_in_redemption_cents(int issue_index, int period_index);
// "Nov 1991" ... "Apr 1992"; "" for a key that is no period.
const char* redemption_period_text(int period);
