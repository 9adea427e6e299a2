// The report's SortKey and order.
#include "notes/note_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "console/console.h"

// Sorts notes by building a short text key for each, ordering copies by key and writing them back
// over the input.
void make_sort_key(const NoteRecord& record, char* key) {
  size_t length = field_length(record.issue_year);
  std::memcpy(key, record.issue_year, length);
  const char* month = record.issue_month;
  char code = month[0];
  // Three bytes take in the NUL, so "1" keeps '1' while "10" gives 'a', upper-cased below to sort
  // after '9'.
  if (std::memcmp(month, "10", 3) == 0) code = 'a';
  if (std::memcmp(month, "11", 3) == 0) code = 'b';
  if (std::memcmp(month, "12", 3) == 0) code = 'c';
  // A year lacking its NUL has length 3, so the code and NUL still fit, at 3 and 4. An empty month
  // leaves the year alone as key, ahead of that year's months.
  key[length] = code;
  key[length + 1] = '\0';
  to_upper_in_place(key);
}

void put_in_report_order(std::vector<NoteRecord>& notes) {
  std::vector<std::pair<std::string, NoteRecord>> keyed;
  keyed.reserve(notes.size());
  // Walked backwards into a stable sort: equal keys keep the newest first.
  for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
    char key[SORT_KEY_CAPACITY];
    make_sort_key(*it, key);
    keyed.emplace_back(key, *it);
  }
  // Only keys are compared; comparing more would undo the newest-first order of equal keys.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) notes[i] = keyed[i].second;
}
