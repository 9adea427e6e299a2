// Text inside the current window: a title on its frame, lines at interior
// positions or centred on an interior row, blanking and scrolling. Rows and
// columns are 1-based from the interior's first cell; nothing but titles is
// clipped, so callers keep their lines inside the interior.
#pragma once

#include <cstdint>
#include <span>

constexpr int TITLE_TOP = 4;
constexpr int TITLE_BOTTOM = 5;
constexpr int TITLE_LEFT = 8;
constexpr int TITLE_RIGHT = 9;
constexpr int TITLE_CENTRED = 11;
constexpr int TITLE_MARGIN = 1;

void write_window_title(int edge, int placement, uint16_t attr, const char* text);
void write_in_window(int row, int col, const char* text);
void write_centered_in_window(int row, const char* text);

// One line of a fixed text: its interior row, its interior column or
// LINE_CENTRED, and the text.
constexpr int LINE_CENTRED = 0;
struct WindowLine {
  int row;
  int col;
  const char* text;
};
// Writes the lines in their order, each at its place or centred on its row.
void write_lines_in_window(std::span<const WindowLine> lines);

void clear_window();
void scroll_window_down();
void set_window_cursor(int row, int col);
