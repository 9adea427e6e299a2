// Writing into the current window, relative to its interior and in its
// text attribute. Titles are the one thing cut to fit: to the interior
// width less a margin on each side.
#include "window/window_text.h"

#include <cstring>

#include "window/screen.h"
#include "window/window.h"
#include "window/window_internal.h"

namespace {
// Returns a reference to the live record, so it shows another window's values after any open or
// close.
const WindowRecord& current() { return window_manager().current_window; }
}  // namespace

void write_window_title(int edge, int placement, uint16_t attr, const char* text) {
  const WindowRecord& w = current();
  // A title is written outside the normal flow of text, so the output position is kept here and
  // put back at the end.
  int saved_position = video_state().output_position;
  int room = w.in_width - 2 * TITLE_MARGIN;
  size_t length = std::strlen(text);
  // Must come before the cast below, where a negative room would become a huge length and nothing
  // would be cut.
  if (room < 0) room = 0;
  if (length > static_cast<size_t>(room)) length = static_cast<size_t>(room);
  // Any edge other than TITLE_BOTTOM means the top row, and any placement other than left or right
  // is centred.
  int row = edge == TITLE_BOTTOM ? w.bottom : w.top;
  int len = static_cast<int>(length);
  if (placement == TITLE_LEFT) {
    write_chars_at(row, w.in_left + TITLE_MARGIN, attr, text, length);
  } else if (placement == TITLE_RIGHT) {
    write_chars_at(row, w.in_right - TITLE_MARGIN - len - 1, attr, text, length);
  } else {
    write_chars_centered(row, w.in_left, w.in_right, attr, text, length);
  }
  video_state().output_position = saved_position;
}

// Row 1, column 1 is the first interior cell; with an interior starting at row 12, column 21, row
// 3, column 5 lands on screen row 14, column 25.
void write_in_window(int row, int col, const char* text) {
  const WindowRecord& w = current();
  write_text_at(w.in_top + row - 1, w.in_left + col - 1, w.text_attr, text);
}

void write_centered_in_window(int row, const char* text) {
  const WindowRecord& w = current();
  write_text_centered(w.in_top + row - 1, w.in_left, w.in_right, w.text_attr, text);
}

void write_lines_in_window(std::span<const WindowLine> lines) {
  for (const WindowLine& line : lines) {
    if (line.col == LINE_CENTRED)
      write_centered_in_window(line.row, line.text);
    else
      write_in_window(line.row, line.col, line.text);
  }
}

void clear_window() {
  const WindowRecord& w = current();
  // Only the interior is filled, so a frame and its title survive.
  fill_cells(w.in_top, w.in_left, w.in_height, w.in_width, w.text_attr, ' ');
  // The output position and the cursor are kept separately, so each is sent home.
  set_output_position(w.in_top, w.in_left);
  set_window_cursor(1, 1);
}

void scroll_window_down() {
  const WindowRecord& w = current();
  scroll_cells_down(w.in_top, w.in_left, w.in_height, w.in_width, w.text_attr);
}

// The place is always recorded, but the real cursor moves only for a window that tracks it.
void set_window_cursor(int row, int col) {
  WindowRecord& w = window_manager().current_window;
  w.cursor_row = static_cast<uint8_t>(row);
  w.cursor_col = static_cast<uint8_t>(col);
  if (w.options & WO_TRACK_CURSOR) set_cursor_position(w.in_top + row - 1, w.in_left + col - 1);
}
