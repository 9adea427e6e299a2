// The teletype writer for standard output while the screen is in use.
#include "platform/teletype.h"

#include <cstring>

namespace {

void scroll_up(const TeletypePage& page) {
  size_t row_bytes = static_cast<size_t>(page.columns) * 2;
  // Source and destination overlap by all but one row, hence memmove; a one-row page moves nothing
  // and is just blanked.
  std::memmove(page.cells, page.cells + row_bytes, row_bytes * (page.rows - 1));
  uint8_t* last = page.cells + row_bytes * (page.rows - 1);
  for (int c = 0; c < page.columns; ++c) {
    last[2 * c] = ' ';
    last[2 * c + 1] = page.attribute;
  }
}

// Leaves the column alone, so a bare '\n' continues below at the same column.
void line_feed(const TeletypePage& page, int* row) {
  if (*row + 1 < page.rows) {
    ++*row;
  } else {
    scroll_up(page);
  }
}

}  // namespace

void teletype_write(const TeletypePage& page, int* row, int* col, const char* bytes, size_t n) {
  // Cell addresses below are computed unchecked, so a cursor outside the page, even a negative
  // one, is first put on the last row or column.
  if (*row < 0 || *row >= page.rows) *row = page.rows - 1;
  if (*col < 0 || *col >= page.columns) *col = page.columns - 1;
  for (size_t i = 0; i < n; ++i) {
    uint8_t byte = static_cast<uint8_t>(bytes[i]);
    switch (byte) {
      case '\r':
        *col = 0;
        continue;
      case '\n':
        line_feed(page, row);
        continue;
      case '\b':
        if (*col > 0) --*col;
        continue;
      case '\a':
        continue;  // the bell has no picture
      case '\t': {
        // From column 8 the stop is 16; from 77 it is 80, where an 80-column page ends the blanks
        // and the wrap below follows.
        int stop = (*col / 8 + 1) * 8;
        while (*col < stop && *col < page.columns) {
          uint8_t* cell = page.cells + (static_cast<size_t>(*row) * page.columns + *col) * 2;
          cell[0] = ' ';
          cell[1] = page.attribute;
          ++*col;
        }
        break;
      }
      default: {
        uint8_t* cell = page.cells + (static_cast<size_t>(*row) * page.columns + *col) * 2;
        cell[0] = byte;
        cell[1] = page.attribute;
        ++*col;
        break;
      }
    }
    // Wrapping at once keeps the column valid for the next byte; "\r\n" after a full row therefore
    // leaves an empty row.
    if (*col >= page.columns) {
      *col = 0;
      line_feed(page, row);
    }
  }
}
