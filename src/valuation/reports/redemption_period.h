// Choosing the redemption month before each report: the small window of the
// six built-in months, "another month" and "this month", then, for another
// month, the dialog that asks for it.
#pragma once

#include <string>

#include "notes/calendar/calendar_month.h"

// Shows the redemption month window, waits for one key (echoed) and returns
// it upper-cased; any key is returned, the caller decides what it means.
// Row 8 offers key 7, another month from November 1991 to `latest`, and row
// 9 key 8, `latest` itself, the month of the clock.
int select_redemption_period(CalendarMonth latest);

// Asks for a month in the reports' dialog until one from November 1991 to
// `latest` is typed ("12/2026", "2026-12", "12/26"); each text that is no month, or a month
// outside the range, is told in the dialog and asked again. False when the
// user ends it with Enter alone or ESC.
bool ask_redemption_month(CalendarMonth latest, CalendarMonth& month);

// The window, then the dialog when key 7 is chosen: true with the month for
// keys 1 to 6, for a month typed after 7 and for this month by key 8; false
// for any other key, or a dialog ended without a month, which ends the
// report.
bool choose_redemption_month(CalendarMonth& month);
