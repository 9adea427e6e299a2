// Console services over the platform. The echo of typed keys and lines goes
// into the text area at the visible cursor, the way a PC console writes
// straight into display memory: control codes move the cursor, every other
// byte becomes one cell, and the area scrolls up when the cursor leaves its
// last row. A typed line is the exception: its echo keeps to one row. The
// screen geometry is read from the BIOS answers, since this layer sits below
// the window manager that works it out for itself.
#include "console/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/platform.h"
#include "platform/text_page.h"

namespace {

ConsoleState state;

struct ConsoleGeometry {
  uint8_t* cells;     // first cell of the visible page
  size_t cell_count;  // cells of that page
  int columns;
  uint8_t page;
};

ConsoleGeometry console_geometry() {
  Platform& p = the_platform();
  VideoModeAnswer mode = p.video_mode();
  uint16_t segment = (mode.mode & 0x7F) == 7 ? SEG_MONO : SEG_COLOUR;
  uint8_t page = p.bios_data(BDA_ACTIVE_PAGE) & 7;
  int rows = p.bios_data(BDA_ROWS_MINUS_ONE) + 1;
  if (rows < SCREEN_ROWS) rows = SCREEN_ROWS;
  int columns = mode.columns == 0 ? SCREEN_COLUMNS : mode.columns;
  TextPageSpan span = text_page_span(page, bios_page_size(p), static_cast<size_t>(rows) * columns);
  return {p.display_memory(segment) + span.offset, span.cells, columns, page};
}

void cursor_get(const ConsoleGeometry& g, int* row, int* col) {
  Platform& p = the_platform();
  *col = p.bios_data(bda_cursor_col(g.page)) + 1;
  *row = p.bios_data(bda_cursor_row(g.page)) + 1;
}

void cursor_set(const ConsoleGeometry& g, int row, int col) {
  the_platform().set_cursor_position(g.page, static_cast<uint8_t>(row - 1),
                                     static_cast<uint8_t>(col - 1));
}

void store_cell(const ConsoleGeometry& g, int row, int col, uint8_t ch, uint8_t attr) {
  long index = static_cast<long>(row - 1) * g.columns + (col - 1);
  if (index < 0 || static_cast<size_t>(index) >= g.cell_count) return;
  g.cells[index * 2] = ch;
  g.cells[index * 2 + 1] = attr;
}

// Moves the text area's rows up by one and blanks its last row.
void scroll_text_area_up(const ConsoleGeometry& g) {
  const TextArea& a = state.text_area;
  for (int row = a.top; row < a.bottom; ++row) {
    for (int col = a.left; col <= a.right; ++col) {
      long from = static_cast<long>(row) * g.columns + (col - 1);
      if (static_cast<size_t>(from) >= g.cell_count) continue;
      store_cell(g, row, col, g.cells[from * 2], g.cells[from * 2 + 1]);
    }
  }
  for (int col = a.left; col <= a.right; ++col) {
    store_cell(g, a.bottom, col, ' ', state.text_attribute);
  }
}

// Writes one character at the cursor as the console does: CR, LF, BS and BEL
// move the cursor or do nothing; anything else is a cell.
void console_put(uint8_t ch) {
  ConsoleGeometry g = console_geometry();
  const TextArea& a = state.text_area;
  int row, col;
  cursor_get(g, &row, &col);
  switch (ch) {
    case '\r':
      col = a.left;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (col > a.left) --col;
      break;
    case '\a':
      break;
    default:
      store_cell(g, row, col, ch, state.text_attribute);
      ++col;
      break;
  }
  if (col > a.right) {
    col = a.left;
    ++row;
  }
  if (row > a.bottom) {
    scroll_text_area_up(g);
    row = a.bottom;
  }
  cursor_set(g, row, col);
}

// The echo of a typed line. It keeps to the row the line began on, from
// that cell to the text area's right edge, so that it can never wrap or
// scroll the prompt before it out of a small window: a line longer than the
// field slides left, showing its last characters with the cursor on the
// blank after them. Cells past the end of a line that has always fitted are
// never touched, so a short line leaves its row exactly as a plain echo does.
class LineField {
 public:
  LineField() {
    g_ = console_geometry();
    cursor_get(g_, &row_, &start_col_);
    int right = state.text_area.right;
    width_ = right >= start_col_ ? right - start_col_ + 1 : 1;
  }

  // Shows the line's `length` characters in `text`.
  void show(const char* text, size_t length) {
    size_t room = static_cast<size_t>(width_ - 1);
    size_t first = length > room ? length - room : 0;
    size_t shown = length - first;
    if (length > room) painted_ = static_cast<size_t>(width_);
    painted_ = std::max(painted_, shown);
    for (size_t i = 0; i < painted_; ++i) {
      uint8_t ch = i < shown ? static_cast<uint8_t>(text[first + i]) : ' ';
      store_cell(g_, row_, start_col_ + static_cast<int>(i), ch, state.text_attribute);
    }
    cursor_set(g_, row_, start_col_ + static_cast<int>(shown));
  }

 private:
  ConsoleGeometry g_;
  int row_ = 1, start_col_ = 1;
  int width_ = 1;
  size_t painted_ = 0;  // cells of the field written so far
};

}  // namespace

ConsoleState& console_state() { return state; }

void console_reset() { state = ConsoleState{}; }

int read_key() { return the_platform().read_key_code(); }

int read_key_echo() {
  int code = read_key();
  if (code != KEY_CODE_EXTENDED) console_put(static_cast<uint8_t>(code));
  return code;
}

namespace {

// The line editor of both readers; false when ESC ended it (and ESC may).
bool edit_line(char* buffer, size_t capacity, bool escape_ends) {
  if (capacity == 0) return true;
  LineField field;
  size_t length = 0;
  for (;;) {
    int code = read_key();
    if (code == KEY_CODE_ENTER) break;
    if (code == KEY_CODE_ESCAPE && escape_ends) {
      buffer[0] = '\0';
      return false;
    }
    if (code == KEY_CODE_EXTENDED) {
      read_key();  // the second half of a function or cursor key
      continue;
    }
    if (code == KEY_CODE_BACKSPACE) {
      if (length > 0) field.show(buffer, --length);
      continue;
    }
    if (code < 32 || code == 127 || code > 255) continue;
    // A full buffer takes no more: the excess is neither kept nor shown.
    if (length + 1 >= capacity) continue;
    buffer[length++] = static_cast<char>(code);
    field.show(buffer, length);
  }
  buffer[length] = '\0';
  return true;
}

}  // namespace

void read_line(char* buffer, size_t capacity) { edit_line(buffer, capacity, false); }

bool read_line_or_escape(char* buffer, size_t capacity) {
  return edit_line(buffer, capacity, true);
}

int to_upper(int code) { return cp437_to_upper(code); }

void set_text_area(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom) {
  state.text_area = TextArea{left, top, right, bottom};
}

void set_text_attribute(uint8_t attribute) { state.text_attribute = attribute; }

void printer_begin_report() { the_platform().printer_start_job(); }

PrintOutcome printer_end_report() {
  Platform& p = the_platform();
  p.printer_end_job();
  PrintOutcome outcome;
  outcome.failure = p.printer_job_failure();
  if (outcome.failure.empty()) {
    outcome.place = p.printer_place();
    return outcome;
  }
  outcome.printed = false;
  outcome.taken_out = p.printer_cancel_job();
  return outcome;
}

void printer_bytes(const char* bytes, size_t n) { the_platform().printer_write(bytes, n); }

void printer(const char* text) { printer_bytes(text, std::strlen(text)); }

void run_command(const char* command_line) { the_platform().run_command(command_line); }

void end_if_signalled() { the_platform().end_if_signalled(); }

void terminate(int status) {
  the_platform().exit_process(status);
  std::abort();  // a platform whose exit returned must not carry on
}
