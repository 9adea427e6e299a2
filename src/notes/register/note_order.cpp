// The report's SortKey and order.
#include "notes/register/note_order.h"

#include <cstring>

#include "platform/cp437.h"

void make_sort_key(const NoteRecord& record, char* key) {
  size_t length = field_length(record.issue_year);
  std::memcpy(key, record.issue_year, length);
  const char* month = record.issue_month;
  char code = month[0];
  if (std::memcmp(month, "10", 3) == 0) code = 'a';
  if (std::memcmp(month, "11", 3) == 0) code = 'b';
  if (std::memcmp(month, "12", 3) == 0) code = 'c';
  key[length] = code;
  key[length + 1] = '\0';
  cp437_to_upper_in_place(key);
}
