// The report's SortKey and order.
#include "notes/register/note_order.h"

#include <cstring>

#include "notes/register/note_texts.h"
#include "platform/cp437.h"

void make_sort_key(const NoteRecord& record, char* key) {
  size_t length = field_length(record.issue_year);
  std::memcpy(key, record.issue_year, length);
  // A month the entry window stores is filed by the key that picks it; any
  // other text by its first character.
  char month[sizeof record.issue_month + 1] = {};
  std::memcpy(month, record.issue_month, field_length(record.issue_month));
  int code = issue_month_key(month);
  key[length] = code != 0 ? static_cast<char>(code) : month[0];
  key[length + 1] = '\0';
  cp437_to_upper_in_place(key);
}
