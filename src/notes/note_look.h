// What the register's dialogs share: the colours of their windows and a
// bounded view of a record's text fields.
#pragma once

#include <cstring>
#include <string>

#include "window/screen.h"
#include "window/window.h"

constexpr uint16_t DIALOG_TEXT = 0x1F;    // bright white on blue
constexpr uint16_t DIALOG_BORDER = 0x13;  // cyan on blue
constexpr uint16_t DIALOG_TITLE = 0x1E;   // yellow on blue
constexpr uint16_t DOUBLE_LINE = 2;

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

// Opens a dialog window with the register's colours and its title centred
// on the top frame.
inline void open_dialog(uint16_t top, uint16_t left, uint16_t height, uint16_t width,
                        uint16_t window_id, const char* title) {
  open_window(WindowSpec{.top = top,
                         .left = left,
                         .height = height,
                         .width = width,
                         .text_attr = DIALOG_TEXT,
                         .border_attr = DIALOG_BORDER,
                         .border_style = DOUBLE_LINE,
                         .window_id = window_id});
  write_window_title(TITLE_TOP, TITLE_CENTRED, DIALOG_TITLE, title);
}
