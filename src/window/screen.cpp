// Cell operations on the output page of the display memory.
//
// Every store goes through one place so that two rules hold everywhere:
// with snow avoidance on, a cell is stored only during a retrace, and no
// cell outside the output page is ever touched, whatever a caller passes
// (texts that run off the end of the screen are cut there).
#include "window/screen.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/text_page.h"

namespace {

VideoState state;

// Bounded so that a status port that never changes cannot hang the program.
constexpr int RETRACE_POLL_LIMIT = 4096;
constexpr uint8_t HORIZONTAL_RETRACE = 0x01;
constexpr uint8_t VERTICAL_RETRACE = 0x08;
// The bit of an attribute word that keeps each cell's attribute.
constexpr uint16_t KEEPS_ATTRIBUTE = 0x8000;

// Paces stores with the colour adapter's retrace. A text may finish in one
// burst once a vertical retrace has been seen; copies wait before each cell.
class RetraceGate {
 public:
  explicit RetraceGate(bool allow_burst) : allow_burst_(allow_burst) {}

  void wait() {
    if (!state.snow_avoidance || burst_) return;
    Platform& p = the_platform();
    int polls = 0;
    uint8_t status;
    // Let a horizontal retrace in progress end, then wait for the next one.
    do {
      status = p.retrace_status();
      if (status & VERTICAL_RETRACE) return enter_burst();
    } while ((status & HORIZONTAL_RETRACE) && ++polls < RETRACE_POLL_LIMIT);
    do {
      status = p.retrace_status();
      if (status & VERTICAL_RETRACE) return enter_burst();
    } while (!(status & HORIZONTAL_RETRACE) && ++polls < RETRACE_POLL_LIMIT);
  }

 private:
  void enter_burst() { burst_ = allow_burst_; }
  bool allow_burst_;
  bool burst_ = false;
};

struct Page {
  uint8_t* cells;
  int cell_count;
};

Page output_page() {
  Platform& p = the_platform();
  TextPageSpan span = text_page_span(state.output_page, bios_page_size(p),
                                     static_cast<size_t>(state.screen_rows) * state.screen_cols);
  return {p.display_memory(state.display_segment) + span.offset, static_cast<int>(span.cells)};
}

int cell_index(int row, int col) { return (row - 1) * state.screen_cols + (col - 1); }

void store(const Page& page, int index, uint16_t attr, uint8_t ch) {
  if (index < 0 || index >= page.cell_count) return;
  page.cells[index * 2] = ch;
  if (!(attr & KEEPS_ATTRIBUTE)) page.cells[index * 2 + 1] = static_cast<uint8_t>(attr);
}

void write_run(int index, uint16_t attr, const char* text, size_t length) {
  Page page = output_page();
  RetraceGate gate(true);
  for (size_t i = 0; i < length; ++i) {
    gate.wait();
    store(page, index + static_cast<int>(i), attr, static_cast<uint8_t>(text[i]));
  }
  state.output_position = index + static_cast<int>(length);
}

int centred_column(int left, int right, size_t length) {
  int spare = left + right + 1 - static_cast<int>(length);
  // Rounded down, also when the text is wider than the span.
  return spare >= 0 ? spare / 2 : -((-spare + 1) / 2);
}

void fill_from(int index, int height, int width, uint16_t attr, uint8_t ch) {
  if (height <= 0 || width <= 0) return;
  Page page = output_page();
  RetraceGate gate(false);
  int last = index;
  for (int r = 0; r < height; ++r) {
    int start = index + r * state.screen_cols;
    for (int c = 0; c < width; ++c) {
      gate.wait();
      store(page, start + c, attr, ch);
    }
    last = start + width;
  }
  state.output_position = last;
}

// Moves one row of a rectangle onto another, cell by cell.
void copy_row(const Page& page, int from, int to, int width) {
  RetraceGate gate(false);
  bool slow_processor = state.cpu_class < 2;
  for (int c = 0; c < width; ++c) {
    int src = from + c, dst = to + c;
    if (src < 0 || src >= page.cell_count) continue;
    if (slow_processor) gate.wait();
    uint8_t ch = page.cells[src * 2], at = page.cells[src * 2 + 1];
    gate.wait();
    store(page, dst, at, ch);
  }
}

}  // namespace

VideoState& video_state() { return state; }

void video_state_reset() { state = VideoState{}; }

void write_chars_at(int row, int col, uint16_t attr, const char* text, size_t length) {
  if (length == 0) {
    state.output_position = cell_index(row, col);
    return;
  }
  write_run(cell_index(row, col), attr, text, length);
}

void write_text_at(int row, int col, uint16_t attr, const char* text) {
  write_chars_at(row, col, attr, text, std::strlen(text));
}

void write_text_here(uint16_t attr, const char* text) {
  size_t length = std::strlen(text);
  if (length == 0) return;
  write_run(state.output_position, attr, text, length);
}

void write_chars_centered(int row, int left, int right, uint16_t attr, const char* text,
                          size_t length) {
  write_chars_at(row, centred_column(left, right, length), attr, text, length);
}

void write_text_centered(int row, int left, int right, uint16_t attr, const char* text) {
  write_chars_centered(row, left, right, attr, text, std::strlen(text));
}

void fill_cells(int row, int col, int height, int width, uint16_t attr, uint8_t ch) {
  fill_from(cell_index(row, col), height, width, attr, ch);
}

void fill_cells_here(int height, int width, uint16_t attr, uint8_t ch) {
  fill_from(state.output_position, height, width, attr, ch);
}

void save_cells(int row, int col, int height, int width, uint8_t* buffer) {
  if (height <= 0 || width <= 0) return;
  Page page = output_page();
  RetraceGate gate(false);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      int index = cell_index(row + r, col + c);
      uint8_t* out = buffer + (r * width + c) * 2;
      gate.wait();
      if (index >= 0 && index < page.cell_count) {
        out[0] = page.cells[index * 2];
        out[1] = page.cells[index * 2 + 1];
      } else {
        out[0] = ' ';
        out[1] = 0;
      }
    }
  }
}

void restore_cells(int row, int col, int height, int width, const uint8_t* buffer) {
  if (height <= 0 || width <= 0) return;
  Page page = output_page();
  RetraceGate gate(false);
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const uint8_t* in = buffer + (r * width + c) * 2;
      gate.wait();
      store(page, cell_index(row + r, col + c), in[1], in[0]);
    }
  }
}

void scroll_cells_up(int row, int col, int height, int width, uint16_t attr) {
  if (height <= 0 || width <= 0) return;
  Page page = output_page();
  for (int r = 1; r < height; ++r) {
    copy_row(page, cell_index(row + r, col), cell_index(row + r - 1, col), width);
  }
  fill_cells(row + height - 1, col, 1, width, attr, ' ');
  state.output_position = cell_index(row + height - 1, col);
}

void scroll_cells_down(int row, int col, int height, int width, uint16_t attr) {
  if (height <= 0 || width <= 0) return;
  Page page = output_page();
  for (int r = height - 1; r > 0; --r) {
    copy_row(page, cell_index(row + r - 1, col), cell_index(row + r, col), width);
  }
  fill_cells(row, col, 1, width, attr, ' ');
  state.output_position = cell_index(row, col);
}

void set_output_position(int row, int col) { state.output_position = cell_index(row, col); }

void place_cursor_at_output() {
  int row = state.output_position / state.screen_cols + 1;
  int col = state.output_position % state.screen_cols + 1;
  set_cursor_position(row, col);
}

void set_cursor_position(int row, int col) {
  the_platform().set_cursor_position(state.output_page, static_cast<uint8_t>(row - 1),
                                     static_cast<uint8_t>(col - 1));
}

void set_cursor_shape(uint16_t shape) { the_platform().set_cursor_shape(shape); }

uint16_t read_cursor_shape() {
  Platform& p = the_platform();
  return static_cast<uint16_t>(p.bios_data(BDA_CURSOR_TYPE) |
                               (p.bios_data(BDA_CURSOR_TYPE + 1) << 8));
}

int read_cursor_row() { return the_platform().bios_data(bda_cursor_row(state.output_page)) + 1; }

int read_cursor_col() { return the_platform().bios_data(bda_cursor_col(state.output_page)) + 1; }

void select_output_page(uint8_t page) { state.output_page = page; }

void show_page(uint8_t page) { the_platform().set_visible_page(page); }

uint8_t visible_page() { return the_platform().bios_data(BDA_ACTIVE_PAGE); }
