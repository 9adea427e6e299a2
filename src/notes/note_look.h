// What the register's dialogs share: a bounded view of a record's text
// fields and the label-and-value lines that show them.
#pragma once

#include <cstring>
#include <string>

#include "window/dialog.h"
#include "window/screen.h"

// The value of a stored text field: up to its first NUL, never past its
// width, so a damaged record cannot lead a read beyond the field.
template <size_t WIDTH>
std::string field_text(const char (&field)[WIDTH]) {
  const void* nul = std::memchr(field, '\0', WIDTH);
  size_t length = nul ? static_cast<const char*>(nul) - field : WIDTH;
  return std::string(field, length);
}

// A label centred on its row with the value straight after it, so that the
// pair stands right of centre.
inline void write_label_and_value(int row, const char* label, const std::string& value) {
  write_centered_in_window(row, label);
  write_text_here(ATTR_KEEP_WORD, value.c_str());
}
