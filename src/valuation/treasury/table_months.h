// The months the redemption tables span: notes issued January 1967 to
// December 1970, and the six built-in redemption months, November 1991 to
// April 1992, after which the Treasury's published months begin. The tool
// that compiles the published tables and the valuation both size their
// tables from these.
#pragma once

#include "notes/calendar/calendar_month.h"

constexpr int ISSUE_MONTHS = 48;  // January 1967 to December 1970
constexpr int PERIODS = 6;        // the built-in redemption months

constexpr CalendarMonth FIRST_ISSUE_MONTH = CalendarMonth::of(1967, 1);
constexpr CalendarMonth LAST_ISSUE_MONTH = CalendarMonth::of(1970, 12);
constexpr CalendarMonth FIRST_REDEMPTION_MONTH = CalendarMonth::of(1991, 11);
constexpr CalendarMonth LAST_BUILT_IN_MONTH = CalendarMonth::of(1992, 4);
static_assert(LAST_ISSUE_MONTH - FIRST_ISSUE_MONTH + 1 == ISSUE_MONTHS);
static_assert(LAST_BUILT_IN_MONTH - FIRST_REDEMPTION_MONTH + 1 == PERIODS);
