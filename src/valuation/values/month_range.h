// The redemption months a user may ask for: from the first month of the
// table, November 1991, to the current month by the clock.
#pragma once

#include "notes/calendar/calendar_month.h"

// The current month by the platform's clock; never before November 1991,
// so that the range is never empty whatever the clock says.
CalendarMonth latest_redemption_month();
// True when `month` is in the range, November 1991 to `latest`.
bool redemption_month_allowed(CalendarMonth month, CalendarMonth latest);
// "Nov 1991 to Jul 2026": the range as the screens and the usage name it.
std::string redemption_range_text(CalendarMonth latest);
