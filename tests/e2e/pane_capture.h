// A tmux pane as a grid of cells, read from `capture-pane -p -e -N` output:
// each cell's glyph (as UTF-8), colours and attributes. Colours are terminal
// colour numbers, 0 to 255, with -1 for the terminal's default colour, so a
// test can check what the user would see and not which escape sequences got
// there.
#pragma once

#include <string>
#include <vector>

struct PaneCell {
  std::string glyph = " ";
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool underline = false;
  bool blink = false;
  bool reverse = false;
};

class PaneCapture {
 public:
  static PaneCapture parse(const std::string& capture);

  int rows() const { return static_cast<int>(cells_.size()); }
  // 1-based; a cell beyond the captured text is a default blank.
  const PaneCell& at(int row, int col) const;
  // `length` glyphs from (row, col).
  std::string text(int row, int col, int length) const;
  // The glyphs of a row, trailing blanks dropped.
  std::string row_text(int row) const;
  // Whether the row holds `text` starting at `col`.
  bool has_text(int row, int col, const std::string& text) const;
  // The 1-based column of the first glyph that is not a blank, 0 for none.
  int first_glyph_column(int row, int from_col = 1) const;
  // All rows, numbered, for failure messages.
  std::string dump() const;

 private:
  std::vector<std::vector<PaneCell>> cells_;
};

// The number of UTF-8 characters in `text`.
int utf8_length(const std::string& text);
