// Standard output on a text page, as the PC's teletype service writes it:
// each byte at the cursor, carriage return, line feed and backspace moving
// the cursor, a tab to the next multiple of eight, a wrap after the last
// column and the page scrolled up by one row when a line feed or a wrap
// passes the last row. Pure, on a page of cells given by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

struct TeletypePage {
  uint8_t* cells;  // rows * columns cells, character byte then attribute byte
  int rows;
  int columns;
  uint8_t attribute;  // of written characters and of rows scrolled in
};

// Writes the bytes from the cursor (0-based row and column, kept inside the
// page) and leaves the cursor after them.
void teletype_write(const TeletypePage& page, int* row, int* col, const char* bytes, size_t n);
