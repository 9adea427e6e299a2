// Pictures of the fake's text screen, so that a test can compare a window
// with a small drawing of it: the characters of a rectangle as their code
// page 437 glyphs, or its attributes as letters from a legend. A ScreenShot
// keeps the screen and cursor of one moment for later comparison.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/fake_platform.h"

struct ScreenShot {
  std::vector<uint8_t> cells;  // character then attribute, row after row
  int rows = 0;
  int columns = 0;
  int cursor_row = 0;  // 1-based, visible page
  int cursor_col = 0;
  uint16_t cursor_shape = 0;

  uint8_t char_at(int row, int col) const;  // 1-based
  uint8_t attr_at(int row, int col) const;
  std::string row_text(int row) const;  // the bytes of one row
  // The bytes of `length` cells of a row, from `col` on.
  std::string text_at(int row, int col, int length) const;
  bool operator==(const ScreenShot&) const = default;
};

ScreenShot take_screen_shot(const FakePlatform& fake, int rows);

// One line per row, each ended by a newline; every cell as its UTF-8 glyph.
std::string screen_picture(const ScreenShot& shot, int top, int left, int height, int width);
std::string screen_picture(const FakePlatform& fake, int top, int left, int height, int width);

// One line per row, each ended by a newline; every cell as the legend's
// letter for its attribute, or '?' for an attribute the legend lacks.
using AttrLegend = std::map<uint8_t, char>;
std::string attr_picture(const ScreenShot& shot, int top, int left, int height, int width,
                         const AttrLegend& legend);
std::string attr_picture(const FakePlatform& fake, int top, int left, int height, int width,
                         const AttrLegend& legend);
