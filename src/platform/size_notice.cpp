// The wordings of the size notice, longest first, and the wrapping.
#include "platform/size_notice.h"

#include <cstdio>
#include <sstream>

namespace {

// In the wordings '_' joins the parts of a size, so that a size is never
// split over two lines; it is shown as a space.
constexpr const char LONGEST_WORDING[] =
    "Please make the terminal at least 80_x_25 characters (it is %d_x_%d), or press ESC to "
    "quit.";
constexpr const char* WORDINGS[] = {
    LONGEST_WORDING,          "Needs 80_x_25, is %d_x_%d. ESC quits.",
    "80x25? %dx%d ESC quits", "80x25? %dx%d ESC",
    "80x25? %dx%d",
};

// Greedy wrapping between words; false when a word is wider than the
// terminal or the lines are more than it has rows.
bool wrap(const std::string& text, int columns, int rows, std::vector<std::string>* lines) {
  lines->clear();
  std::istringstream words(text);
  std::string word;
  std::string line;
  while (words >> word) {
    if (static_cast<int>(word.size()) > columns) return false;
    if (line.empty()) {
      line = word;
    } else if (static_cast<int>(line.size() + 1 + word.size()) <= columns) {
      line += ' ' + word;
    } else {
      lines->push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines->push_back(line);
  if (static_cast<int>(lines->size()) > rows) return false;
  for (std::string& l : *lines) {
    for (char& c : l) {
      if (c == '_') c = ' ';
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> size_notice_lines(int columns, int rows) {
  std::vector<std::string> lines;
  if (columns <= 0 || rows <= 0) return lines;
  for (const char* wording : WORDINGS) {
    char text[128];
    std::snprintf(text, sizeof text, wording, columns, rows);
    if (wrap(text, columns, rows, &lines)) return lines;
  }
  lines.assign(1, std::string("80x25?").substr(0, static_cast<size_t>(columns)));
  return lines;
}
