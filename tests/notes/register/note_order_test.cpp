// The report's SortKey: calendar order by issue date, a month text filed by
// its first character unless it is 10, 11 or 12.
#include "notes/register/note_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

NoteRecord note(const char* serial, const char* year, const char* month) {
  NoteRecord record{};
  std::strncpy(record.serial, serial, sizeof record.serial - 1);
  // The closing NUL is copied only when it fits: "67" brings its own, while "670" fills the field
  // and leaves none.
  std::memcpy(record.issue_year, year, std::min(std::strlen(year) + 1, sizeof record.issue_year));
  std::memcpy(record.issue_month, month,
              std::min(std::strlen(month) + 1, sizeof record.issue_month));
  return record;
}

std::string key_of(const NoteRecord& record) {
  // The array starts uninitialised, so turning it into a string relies on make_sort_key writing
  // the closing NUL.
  char key[SORT_KEY_CAPACITY];
  make_sort_key(record, key);
  return key;
}

TEST(SortKey, KeysAreYearThenOneMonthCodeInCalendarOrder) {
  struct Case {
    const char* year;
    const char* month;
    const char* key;
  };
  // Letters in the year come out upper-cased, and an empty month adds no character, leaving the
  // year alone.
  const Case cases[] = {
      {"67", "1", "671"},  {"67", "9", "679"}, {"67", "10", "67A"},  {"67", "11", "67B"},
      {"67", "12", "67C"}, {"68", "1", "681"}, {"67", "13", "671"},   // filed by its '1'
      {"67", "", "67"},    {"6x", "2", "6X2"}, {"670", "1", "6701"},  // a year with no NUL
      {"70", "1x", "701"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_of(note("S", c.year, c.month)), c.key) << c.year << "/" << c.month;

  std::vector<std::string> months;
  for (int m = 1; m <= 12; ++m)
    months.push_back(key_of(note("S", "69", std::to_string(m).c_str())));
  // Digits sort before capital letters, so 699 precedes 69A; a month kept as plain text would put
  // 10 before 2.
  EXPECT_TRUE(std::is_sorted(months.begin(), months.end())) << ::testing::PrintToString(months);
  // The year leads the key, so December's 69C still sorts before 701.
  EXPECT_LT(months.back(), key_of(note("S", "70", "1")));
}

}  // namespace
