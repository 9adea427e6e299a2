// What the register's dialogs share: a bounded view of a record's text
// fields and the label-and-value lines that show them.
#pragma once

#include <cstring>
#include <string>

#include "notes/register/note_record.h"
#include "window/dialog.h"
#include "window/screen.h"

// The value of a stored text field: up to its first NUL, never past its
// width, so a damaged record cannot lead a read beyond the field.
template <size_t WIDTH>
std::string field_text(const char (&field)[WIDTH]) {
  return std::string(field, field_length(field));
}

// A label centred on its row with the value straight after it, so that the
// pair stands right of centre.
inline void write_label_and_value(int row, const char* label, const std::string& value) {
  write_centered_in_window(row, label);
  write_text_here(ATTR_KEEP_WORD, value.c_str());
}

// The labels of a note's four fields, in record order.
struct NoteLabels {
  const char* serial;
  const char* face_value;
  const char* issue_year;
  const char* issue_month;
};

// The note's fields under their labels on interior rows 2, 4, 6 and 8, each
// value exactly as stored.
inline void write_note_fields(const NoteLabels& labels, const NoteRecord& note) {
  write_label_and_value(2, labels.serial, field_text(note.serial));
  write_label_and_value(4, labels.face_value, field_text(note.face_value));
  write_label_and_value(6, labels.issue_year, field_text(note.issue_year));
  write_label_and_value(8, labels.issue_month, field_text(note.issue_month));
}
