// Month names for calendar months, and the months as users type them.
#include "notes/calendar/calendar_month.h"

#include <cstdio>

namespace {

// The abbreviations as NUL-terminated texts, cut from the names once.
struct Abbreviations {
  char text[12][MONTH_ABBREVIATION_LENGTH + 1] = {};
};

constexpr Abbreviations make_abbreviations() {
  Abbreviations made;
  for (size_t month = 0; month < MONTH_NAMES.size(); ++month)
    for (size_t i = 0; i < MONTH_ABBREVIATION_LENGTH; ++i)
      made.text[month][i] = MONTH_NAMES[month][i];
  return made;
}

constexpr Abbreviations ABBREVIATIONS = make_abbreviations();

}  // namespace

const char* month_abbreviation(int month) { return ABBREVIATIONS.text[month - 1]; }

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits from `at` to `end` as a number; false when any is no digit.
bool digits(const std::string& text, size_t at, size_t end, int& value) {
  if (at >= end) return false;
  value = 0;
  for (size_t i = at; i < end; ++i) {
    if (!is_digit(text[i])) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

bool make_month(int year, int month, CalendarMonth& out) {
  if (month < 1 || month > 12) return false;
  out = CalendarMonth::of(year, month);
  return true;
}

}  // namespace

bool parse_typed_month(const std::string& text, int latest_year, CalendarMonth& month) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  size_t end = text.find_last_not_of(' ') + 1;
  if (parse_iso_month(text.substr(first, end - first), month)) return true;
  size_t slash = text.find('/', first);
  int number = 0, year = 0;
  if (slash == std::string::npos || slash > end || slash - first > 2 ||
      !digits(text, first, slash, number) || !digits(text, slash + 1, end, year))
    return false;
  size_t year_digits = end - slash - 1;
  if (year_digits == 2) {
    // The century that puts the year nearest before the latest one.
    int century = latest_year - latest_year % 100;
    year += century;
    if (year > latest_year) year -= 100;
  } else if (year_digits != 4) {
    return false;
  }
  return make_month(year, number, month);
}

bool parse_iso_month(const std::string& text, CalendarMonth& month) {
  int year = 0, number = 0;
  if (text.size() != 7 || text[4] != '-' || !digits(text, 0, 4, year) ||
      !digits(text, 5, 7, number))
    return false;
  return make_month(year, number, month);
}

std::string month_text(CalendarMonth m) {
  char text[16];
  std::snprintf(text, sizeof text, "%s %04d", month_abbreviation(m.month()), m.year());
  return text;
}
