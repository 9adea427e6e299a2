// Month names for calendar months.
#include "valuation/calendar_month.h"

#include <cstdio>

namespace {
const char* const ABBREVIATIONS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
}

// REQUIRES: month from 1 to 12; 1 picks index 0, "Jan".
const char* month_abbreviation(int month) { return ABBREVIATIONS[month - 1]; }

std::string month_text(CalendarMonth m) {
  char text[16];
  // Month 2 of 1992 gives "Feb 1992"; a year below 1000 gets leading zeros.
  std::snprintf(text, sizeof text, "%s %04d", month_abbreviation(m.month()), m.year());
  return text;
}
