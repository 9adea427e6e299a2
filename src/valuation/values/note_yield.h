// A note's annual yield from its issue to a redemption month, stated as the
// Treasury states yields: compounded half-yearly over the whole months the
// note was held. With P the purchase price and V the current value, both
// to the cent as the reports show them, and m the months from the issue
// month to the redemption month, the yield is y = 2((V/P)^(6/m) - 1).
#pragma once

#include "notes/calendar/calendar_month.h"
#include "valuation/values/note_valuation.h"

// The yield in percent a year (6.86 for 6.86 percent); false for a note not
// valued in the month, or one held no whole month.
bool note_annual_yield(const NoteTexts& note, const NoteValue& value, CalendarMonth redemption,
                       double& percent);
