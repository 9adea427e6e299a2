/*
 * Reads the page size word low byte first and limits a page's cells to display memory.
 */
#include "platform/text_page.h"

uint16_t bios_page_size(Platform& p) {
  return static_cast<uint16_t>(p.bios_data(BDA_PAGE_SIZE) | (p.bios_data(BDA_PAGE_SIZE + 1) << 8));
}

TextPageSpan text_page_span(size_t page, size_t page_size, size_t cells) {
  size_t offset = page * page_size;
  // Done first so the subtraction below cannot wrap.
  if (offset >= DISPLAY_SEGMENT_BYTES) offset = 0;
  if (offset + cells * 2 > DISPLAY_SEGMENT_BYTES) cells = (DISPLAY_SEGMENT_BYTES - offset) / 2;
  return {offset, cells};
}
