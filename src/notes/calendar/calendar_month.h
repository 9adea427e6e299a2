// A calendar month as one number, year * 12 + (month - 1), so that months
// compare, subtract and index tables by plain arithmetic. Issue months and
// redemption months are both held this way.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

struct CalendarMonth {
  int32_t number = 0;  // year * 12 + (month - 1)

  static constexpr CalendarMonth of(int year, int month) { return {year * 12 + (month - 1)}; }
  constexpr int year() const { return number / 12; }
  constexpr int month() const { return number % 12 + 1; }  // 1 (January) to 12

  friend constexpr auto operator<=>(CalendarMonth, CalendarMonth) = default;
};

constexpr CalendarMonth operator+(CalendarMonth m, int months) { return {m.number + months}; }
constexpr int operator-(CalendarMonth a, CalendarMonth b) { return a.number - b.number; }

// The months' names, January first: every text that names a month (the
// entry dialog's, the reports', the import's) is made from these.
inline constexpr std::array<std::string_view, 12> MONTH_NAMES = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// A month's abbreviation is the first three letters of its name.
constexpr size_t MONTH_ABBREVIATION_LENGTH = 3;

// "Jan", "Feb", ... for the month 1 to 12.
const char* month_abbreviation(int month);
// "Nov 1991": the month as the reports head a period.
std::string month_text(CalendarMonth m);
// A month as a user types it at the screen, blanks around it allowed: its
// number and its year in four digits ("12/2026", "3/2019"), or in two
// ("12/26", "3/19"), or as the command line takes it ("2026-12"). A
// two-digit year is the latest year ending in those digits that is not
// after `latest_year` (with 2026, "95" is 1995 and "26" is 2026). False for
// any other text or a month number outside 1 to 12.
bool parse_typed_month(const std::string& text, int latest_year, CalendarMonth& month);
// A month as the command line takes it, "2026-12" exactly; false otherwise.
bool parse_iso_month(const std::string& text, CalendarMonth& month);
