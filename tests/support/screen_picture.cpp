// Screen shots and pictures of the fake's display memory.
#include "support/screen_picture.h"

#include "platform/cp437.h"

// Each cell takes two bytes, so the cell's number is doubled. With 80 columns, row 2, column 3 is
// cell 82 and its character is byte 164, its attribute byte 165. Nothing checks the range: the
// position must lie inside the shot.
uint8_t ScreenShot::char_at(int row, int col) const {
  return cells[static_cast<size_t>((row - 1) * columns + (col - 1)) * 2];
}

uint8_t ScreenShot::attr_at(int row, int col) const {
  return cells[static_cast<size_t>((row - 1) * columns + (col - 1)) * 2 + 1];
}

std::string ScreenShot::row_text(int row) const { return text_at(row, 1, columns); }

// Gives the raw code page 437 bytes, not UTF-8. A length past the last column runs on into the
// next row.
std::string ScreenShot::text_at(int row, int col, int length) const {
  std::string text;
  for (int c = col; c < col + length; ++c) text += static_cast<char>(char_at(row, c));
  return text;
}

ScreenShot take_screen_shot(const FakePlatform& fake, int rows) {
  ScreenShot shot;
  shot.rows = rows;
  shot.columns = fake.mode_answer.columns;
  // Row by row, character before attribute: char_at and attr_at work out their offsets from this
  // order.
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= shot.columns; ++col) {
      shot.cells.push_back(fake.char_at(row, col));
      shot.cells.push_back(fake.attr_at(row, col));
    }
  }
  shot.cursor_row = fake.cursor_row();
  shot.cursor_col = fake.cursor_col();
  shot.cursor_shape = fake.cursor_shape();
  return shot;
}

namespace {
// Enough rows for any rectangle a test asks about.
int rows_to_cover(int top, int height) { return top + height - 1; }
}  // namespace

std::string screen_picture(const ScreenShot& shot, int top, int left, int height, int width) {
  std::string picture;
  for (int row = top; row < top + height; ++row) {
    for (int col = left; col < left + width; ++col)
      append_utf8(picture, cp437_glyph(shot.char_at(row, col)));
    picture += '\n';
  }
  return picture;
}

// The shot starts at screen row 1 whatever `top` is, so that row numbers mean the same in both
// overloads. A rectangle at top 5 of height 3 needs 7 rows.
std::string screen_picture(const FakePlatform& fake, int top, int left, int height, int width) {
  return screen_picture(take_screen_shot(fake, rows_to_cover(top, height)), top, left, height,
                        width);
}

std::string attr_picture(const ScreenShot& shot, int top, int left, int height, int width,
                         const AttrLegend& legend) {
  std::string picture;
  for (int row = top; row < top + height; ++row) {
    for (int col = left; col < left + width; ++col) {
      // Looked up with find, since the legend is const and a missing attribute must show up as a
      // mark.
      auto found = legend.find(shot.attr_at(row, col));
      picture += found == legend.end() ? '?' : found->second;
    }
    picture += '\n';
  }
  return picture;
}

std::string attr_picture(const FakePlatform& fake, int top, int left, int height, int width,
                         const AttrLegend& legend) {
  return attr_picture(take_screen_shot(fake, rows_to_cover(top, height)), top, left, height, width,
                      legend);
}
