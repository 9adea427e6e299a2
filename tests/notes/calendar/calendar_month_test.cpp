// The months a user types at the month dialog, as a table: every form it
// takes, the century a two-digit year is given, and texts it refuses.
#include "notes/calendar/calendar_month.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TypedMonth {
  const char* text;
  int latest_year;
  int year, month;  // 0, 0: refused
};

const TypedMonth TYPED_MONTHS[] = {
    {"12/2026", 2026, 2026, 12},
    {"3/2019", 2026, 2019, 3},
    {"  03/2019  ", 2026, 2019, 3},
    {"2026-12", 2026, 2026, 12},
    {" 1991-11 ", 2026, 1991, 11},
    {"12/26", 2026, 2026, 12},
    {"3/19", 2026, 2019, 3},
    {"11/91", 2026, 1991, 11},
    // A two-digit year after this year's is of the century before.
    {"1/27", 2026, 1927, 1},
    {"1/27", 2031, 2027, 1},
    {"12/00", 2026, 2000, 12},
    {"12/99", 2026, 1999, 12},
    {"13/2020", 2026, 0, 0},
    {"0/2020", 2026, 0, 0},
    {"12/202", 2026, 0, 0},
    {"12/2", 2026, 0, 0},
    {"123/2020", 2026, 0, 0},
    {"2026-3", 2026, 0, 0},  // as the command line: two digits of month
    {"2026-13", 2026, 0, 0},
    {"26-12", 2026, 0, 0},
    {"12-2026", 2026, 0, 0},
    {"12 / 2026", 2026, 0, 0},
    {"abc", 2026, 0, 0},
    {"", 2026, 0, 0},
    {"/", 2026, 0, 0},
};

TEST(CalendarMonth, TypedMonthsInEveryForm) {
  for (const TypedMonth& t : TYPED_MONTHS) {
    SCOPED_TRACE(std::string("\"") + t.text + "\" in " + std::to_string(t.latest_year));
    CalendarMonth month{-1};
    bool taken = parse_typed_month(t.text, t.latest_year, month);
    EXPECT_EQ(taken, t.year != 0);
    if (taken) {
      EXPECT_EQ(month_text(month), month_text(CalendarMonth::of(t.year, t.month)));
    }
  }
}

}  // namespace
