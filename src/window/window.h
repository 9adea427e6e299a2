// The window stack: framed text windows that pop up over one another and
// vanish in reverse order, giving back what they covered. Slot 0 of the
// window table is the whole screen; stacked windows take slots 1 upwards.
// Exactly one window is current, and all window text goes into it.
#pragma once

#include <cstdint>

struct WindowSpec {
  uint16_t top;     // outer top row; 0 centres vertically
  uint16_t left;    // outer left column; 0 centres horizontally
  uint16_t height;  // outer height, frame included
  uint16_t width;   // outer width, frame included
  uint16_t text_attr;
  uint16_t border_attr;
  uint16_t border_style;  // 0 to 13, or BORDER_NONE
  uint16_t window_id;
};

constexpr uint16_t BORDER_NONE = 255;
constexpr int BORDER_SETS = 14;
constexpr int BORDER_PIECES = 15;
// The frame pieces of each set, in this order: top-left, top, top-right,
// left, right, bottom-left, bottom, bottom-right; then divider pieces.
extern const uint8_t border_table[BORDER_SETS][BORDER_PIECES];

enum WindowOption : uint16_t {
  WO_RELATIVE = 1,
  WO_PERMANENT = 2,
  WO_SHADOW_LEFT = 4,
  WO_SHADOW_RIGHT = 8,
  WO_EXPLODE = 16,
  WO_VIRTUAL_SCREEN = 32,
  WO_VIRTUAL_WINDOW = 64,
  WO_HIDE_CURSOR = 128,
  WO_NO_CLEAR = 256,
  WO_TRACK_CURSOR = 4096,
};
// Bits a new window takes from the current window, never from the options.
constexpr uint16_t WO_INHERITED = 0x7000;
constexpr uint16_t WO_SHADOW = WO_SHADOW_LEFT | WO_SHADOW_RIGHT;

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
// Forgets every window (without freeing save buffers), as before init_windows.
void window_manager_reset();

void init_windows(uint16_t base_attr, bool clear_screen, bool keep_cursor);
void set_window_options(uint16_t options);
void open_window(const WindowSpec& spec);
void close_window();

// Internal steps, shared with the window text and error code.
void activate_window();
void store_current_window();
void load_window(int slot);
void draw_frame(int top, int left, int height, int width, bool clear);
void explode_window();
void draw_shadow();
