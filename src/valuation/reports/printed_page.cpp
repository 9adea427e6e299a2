// The line count of the printed page.
#include "valuation/reports/printed_page.h"

#include <algorithm>

int printed_lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string page_end_feeds(int lines_used) {
  return std::string(static_cast<size_t>(std::max(0, PRINTED_PAGE_LINES - lines_used)), '\n');
}
