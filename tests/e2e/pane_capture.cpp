// Parsing of tmux's capture with escape sequences. tmux writes an SGR
// sequence only where the attributes change, and the state runs on from one
// line to the next, so the whole capture is read as one stream.
#include "pane_capture.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Has static storage because `at` returns a reference, which must outlive the call even for a
// position outside the grid.
const PaneCell BLANK_CELL;

// Applies the parameters to the pen from left to right, so 0;1;31 resets it, then sets bold, then
// foreground 1. Codes not listed here leave the pen unchanged.
void apply_sgr(const std::vector<int>& params, PaneCell* pen) {
  // A sequence without parameters, ESC [ m, is a full reset, the same as parameter 0.
  if (params.empty()) {
    *pen = PaneCell{};
    return;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    int p = params[i];
    if (p == 0) {
      *pen = PaneCell{};
    } else if (p == 1) {
      pen->bold = true;
    } else if (p == 22) {
      pen->bold = false;
    } else if (p == 4) {
      pen->underline = true;
    } else if (p == 24) {
      pen->underline = false;
    } else if (p == 5) {
      pen->blink = true;
    } else if (p == 25) {
      pen->blink = false;
    } else if (p == 7) {
      pen->reverse = true;
    } else if (p == 27) {
      pen->reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen->fg = p - 30;
    } else if (p == 39) {
      pen->fg = -1;
    } else if (p >= 40 && p <= 47) {
      pen->bg = p - 40;
    } else if (p == 49) {
      pen->bg = -1;
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the eight basic ones: 91 gives 9, the number that 38;5;9 gives
      // too.
      pen->fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen->bg = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      // The extended forms carry operands, which must be stepped over together with the colour:
      // otherwise the 5 in 38;5;1 would be taken for blink and the 1 for bold.
      int* target = p == 38 ? &pen->fg : &pen->bg;
      if (params[i + 1] == 5 && i + 2 < params.size()) {
        *target = params[i + 2];
        i += 2;
      } else if (params[i + 1] == 2 && i + 4 < params.size()) {
        *target = -2;  // a direct colour: not one the program uses
        i += 4;
      }
    }
  }
}

// A byte that cannot lead a sequence counts as one byte long, so callers stepping by this length
// always move forward.
size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

int utf8_length(const std::string& text) {
  int n = 0;
  for (size_t i = 0; i < text.size(); i += utf8_sequence_length(text[i])) ++n;
  return n;
}

PaneCapture PaneCapture::parse(const std::string& capture) {
  PaneCapture pane;
  // The first row exists before any input is read, so `back()` is valid for the first glyph.
  pane.cells_.emplace_back();
  // Declared outside the loop and not reset at a line feed, since attributes carry over to the
  // next row.
  PaneCell pen;
  size_t i = 0;
  while (i < capture.size()) {
    unsigned char c = capture[i];
    if (c == '\n') {
      pane.cells_.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
      // Finds the byte that ends the sequence. If the capture stops before one, `end` is its size
      // and the outer loop finishes.
      size_t end = i + 2;
      while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
      if (end < capture.size() && capture[end] == 'm') {
        std::vector<int> params;
        std::string body = capture.substr(i + 2, end - i - 2);
        size_t start = 0;
        // The `<=` admits an empty field after a trailing separator: "1;" gives 1 and 0. An empty
        // body gives no parameters at all.
        while (start <= body.size() && !body.empty()) {
          size_t semi = body.find_first_of(";:", start);
          std::string field =
              body.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
          params.push_back(field.empty() ? 0 : std::atoi(field.c_str()));
          if (semi == std::string::npos) break;
          start = semi + 1;
        }
        apply_sgr(params, &pen);
      }
      i = end + 1;
    } else if (c < 0x20) {
      ++i;
    } else {
      size_t n = utf8_sequence_length(c);
      PaneCell cell = pen;
      // `substr` stops at the end of the capture, so a character cut off there yields a shorter
      // glyph.
      cell.glyph = capture.substr(i, n);
      pane.cells_.back().push_back(cell);
      i += n;
    }
  }
  // The capture ends with a line feed, which opens no row.
  if (!pane.cells_.empty() && pane.cells_.back().empty()) pane.cells_.pop_back();
  return pane;
}

const PaneCell& PaneCapture::at(int row, int col) const {
  if (row < 1 || row > rows()) return BLANK_CELL;
  const auto& line = cells_[row - 1];
  if (col < 1 || col > static_cast<int>(line.size())) return BLANK_CELL;
  return line[col - 1];
}

// Positions outside the grid add a blank each, so the result has `length` glyphs even past the end
// of a row.
std::string PaneCapture::text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length; ++c) out += at(row, c).glyph;
  return out;
}

// Only the glyph decides what is trimmed: trailing blanks go even when they have a background
// colour.
std::string PaneCapture::row_text(int row) const {
  if (row < 1 || row > rows()) return "";
  std::string out;
  int last = static_cast<int>(cells_[row - 1].size());
  while (last > 0 && cells_[row - 1][last - 1].glyph == " ") --last;
  for (int c = 1; c <= last; ++c) out += at(row, c).glyph;
  return out;
}

// The length is counted in characters, not bytes, because a cell holds a whole one: "╔═" is two
// cells but six bytes.
bool PaneCapture::has_text(int row, int col, const std::string& expected) const {
  return text(row, col, utf8_length(expected)) == expected;
}

int PaneCapture::first_glyph_column(int row, int from_col) const {
  if (row < 1 || row > rows()) return 0;
  for (int c = from_col; c <= static_cast<int>(cells_[row - 1].size()); ++c) {
    if (at(row, c).glyph != " ") return c;
  }
  return 0;
}

std::string PaneCapture::dump() const {
  std::string out;
  for (int r = 1; r <= rows(); ++r) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", r);
    out += number + row_text(r) + "\n";
  }
  return out;
}
