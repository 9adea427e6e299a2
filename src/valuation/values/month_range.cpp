// The range of redemption months, its end read from the clock.
#include "valuation/values/month_range.h"

#include <algorithm>

#include "platform/platform.h"
#include "valuation/values/redemption_values.h"

CalendarMonth latest_redemption_month() {
  SystemDate date = today();
  // A clock month outside 1 to 12 never reaches CalendarMonth::of; the range is then November 1991
  // alone.
  if (date.month < 1 || date.month > 12) return FIRST_REDEMPTION_MONTH;
  // A clock set to 1980 gives November 1991 too.
  return std::max(CalendarMonth::of(date.year, date.month), FIRST_REDEMPTION_MONTH);
}

bool redemption_month_allowed(CalendarMonth month, CalendarMonth latest) {
  // Both ends count, so a one-month range still allows its month.
  return month >= FIRST_REDEMPTION_MONTH && month <= latest;
}

std::string redemption_range_text(CalendarMonth latest) {
  return month_text(FIRST_REDEMPTION_MONTH) + " to " + month_text(latest);
}
