// What $25 of face value issued in a month is worth when redeemed in any
// month from November 1991 on, as whole cents, from one table: the six
// built-in months (November 1991 to April 1992, exactly as the built-in
// table holds them) and then the months the Treasury published, May 1992 on.
//
// Savings Notes earn until their final maturity, 30 years after the issue
// month, and keep their final value from then on. So a month with no
// publication of its own (one between publications, or one after the last)
// takes a note's value from the latest published month before it, but only
// when the note had reached final maturity by then; a note still earning
// then cannot be valued in that month. No screen, no files: the reports, the
// export and the command line all value through here.
#pragma once

#include <cstdint>

#include "valuation/treasury/table_months.h"
#include "valuation/values/published_values.h"

constexpr int NOTE_LIFE_MONTHS = 30 * 12;

// The month from which a note issued in `issue` earns no more interest.
constexpr CalendarMonth final_maturity(CalendarMonth issue) { return issue + NOTE_LIFE_MONTHS; }

enum class RedemptionStatus {
  VALUED,
  ISSUE_NOT_IN_TABLE,  // the issue month is not January 1967 to December 1970
  BEFORE_TABLE,        // the redemption month is before November 1991
  NO_NOTES_ISSUED,     // no Savings Notes were sold in the issue month
  NOT_YET_FINAL,       // no value published for the month while the note still earned
};

struct RedemptionValue {
  RedemptionStatus status = RedemptionStatus::ISSUE_NOT_IN_TABLE;
  int32_t cents = 0;  // per $25 of face value; 0 unless VALUED
};

// The value in the program's table. O(1): the cell is found by month
// arithmetic, not by a search.
RedemptionValue redemption_value(CalendarMonth issue, CalendarMonth redemption);
// The same rules over any published columns (the program's, or a test's).
RedemptionValue redemption_value_in(const PublishedValues& published, CalendarMonth issue,
                                    CalendarMonth redemption);

// True when Savings Notes were sold in the issue month (May 1967 to October
// 1970), as the published table's blank fields tell.
bool notes_issued_in(CalendarMonth issue);
// The last month the Treasury published values for.
CalendarMonth last_published_month();
// The redemption month of a period key '1' to '6'.
constexpr CalendarMonth period_month(int period) { return FIRST_REDEMPTION_MONTH + (period - '1'); }
// The period key '1' to '6' of a built-in month; 0 for any other month.
constexpr int period_key(CalendarMonth month) {
  return month >= FIRST_REDEMPTION_MONTH && month <= LAST_BUILT_IN_MONTH
             ? '1' + (month - FIRST_REDEMPTION_MONTH)
             : 0;
}
// The dollars a value in cents is held as: the single-precision number
// nearest the amount (a float quotient of two exact floats is exactly that).
constexpr float cents_to_dollars(int32_t cents) { return static_cast<float>(cents) / 100.0f; }
// Why a note cannot be valued, in a few words; nullptr for VALUED.
const char* redemption_status_text(RedemptionStatus status);
// The same in at most 19 characters, for a line with little room; nullptr
// for VALUED.
const char* redemption_status_short_text(RedemptionStatus status);
