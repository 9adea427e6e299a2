// The window manager's inner workings: the border table, the window records
// and the table of them, and the steps that open, close and switch windows.
// Used by the window library and its tests only; dialogs use window.h.
#pragma once

#include <cstdint>

#include "window/window.h"

constexpr int BORDER_SETS = 14;
constexpr int BORDER_PIECES = 15;
// The frame pieces of each set, in this order: top-left, top, top-right,
// left, right, bottom-left, bottom, bottom-right; then divider pieces.
extern const uint8_t border_table[BORDER_SETS][BORDER_PIECES];

constexpr int WINDOW_SLOTS = 6;

struct WindowRecord {
  uint8_t top, left, height, width;
  uint8_t bottom, right;
  uint8_t in_top, in_left, in_height, in_width, in_bottom, in_right;
  uint16_t text_attr;
  uint16_t border_attr;
  uint16_t border_style;
  uint16_t window_id;
  uint8_t cursor_row, cursor_col;  // 1-based within the interior
  uint16_t options;
  uint16_t cursor_shape;
  uint8_t save_left, save_width, save_height;  // the saved rectangle starts at row top
  uint16_t save_bytes;
  uint8_t* save_buffer;
  // The Screen's output state while this window was current.
  uint8_t output_page;
  int output_position;
};

// Everything the window manager keeps; one for the program.
struct WindowManager {
  WindowRecord window_table[WINDOW_SLOTS];
  WindowRecord current_window;
  int top_slot;
  int current_slot;
  int upper_bound;
  int permanent_count;
  uint16_t pending_options;
  uint16_t standard_cursor_shape;
  unsigned explode_delay;
};
WindowManager& window_manager();

// Internal steps, shared with the window text and error code.
void activate_window();
void store_current_window();
void load_window(int slot);
void draw_frame(int top, int left, int height, int width, bool clear);
void explode_window();
void draw_shadow();
