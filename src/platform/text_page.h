// The text pages of the PC's display memory and where the BIOS data area
// keeps each page's cursor: one reading of them for every layer that works
// on the display memory directly (the console, the Screen, the terminal).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Where the BIOS data area keeps the 0-based cursor column and row of
// display page `page`; it keeps eight, so the page's higher bits are dropped.
constexpr uint16_t bda_cursor_col(int page) {
  return static_cast<uint16_t>(BDA_CURSOR_POS + 2 * (page & 7));
}
constexpr uint16_t bda_cursor_row(int page) { return bda_cursor_col(page) + 1; }

// The display page size word of the BIOS data area.
uint16_t bios_page_size(Platform& p);

// The cells of one text page in the display memory: `page` pages of
// `page_size` bytes from its start, `cells` cells long. Whatever the BIOS
// data says, nothing outside the display memory is named: a page that
// would start beyond it is taken as the first page, and one that would run
// past its end is cut there.
struct TextPageSpan {
  size_t offset;  // bytes from the start of the display memory
  size_t cells;
};
TextPageSpan text_page_span(size_t page, size_t page_size, size_t cells);
