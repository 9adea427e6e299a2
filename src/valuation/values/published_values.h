// The redemption values the Treasury published for the months after the
// built-in ones, compiled into the program: the build reads the table files
// in data/treasury and writes them out as the constant behind
// published_values(). Nothing is read at run time.
//
// The columns run month by month from `first`, one for every month up to the
// last published one, with or without a publication; the months between
// publications have columns of blanks. `latest_published` names, for each
// column, the column of the latest published month at or before it (itself
// when it was published), so that a lookup needs no search.
#pragma once

#include <cstdint>

#include "notes/calendar/calendar_month.h"
#include "valuation/values/redemption_table.h"

// A cell where no note was issued in the issue month (the field was blank).
constexpr int32_t NO_PUBLISHED_VALUE = 0;

struct PublishedValues {
  CalendarMonth first;
  int32_t month_count = 0;
  // [column][issue month from January 1967]: cents for $25 of face value.
  const int32_t (*cents)[ISSUE_MONTHS] = nullptr;
  const int16_t* latest_published = nullptr;  // [column]
  const char* sources = "";                   // the table files it was read from
};

const PublishedValues& published_values();
