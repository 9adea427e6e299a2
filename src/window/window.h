// The window stack: framed text windows that pop up over one another and
// vanish in reverse order, giving back what they covered. Slot 0 of the
// window table is the whole screen; stacked windows take slots 1 upwards.
// Exactly one window is current, and all window text goes into it.
//
// This header is what dialogs use: the window's description, its options,
// opening and closing. Window text, the shared prompt and the halt box have
// headers of their own. The manager's records and inner steps are in
// window_internal.h, for the window library and its tests.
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

constexpr uint16_t DOUBLE_LINE = 2;  // the border style of every framed window
constexpr uint16_t BORDER_NONE = 255;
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

// Forgets every window (without freeing save buffers), as before init_windows.
void window_manager_reset();

void init_windows(uint16_t base_attr, bool clear_screen, bool keep_cursor);
void set_window_options(uint16_t options);
void open_window(const WindowSpec& spec);
void close_window();

// The current window as it stands on the screen, and how many windows are
// stacked above the whole-screen window: what a caller may ask of the stack
// without reaching into its records. Rows and columns are 1-based.
struct WindowPlace {
  int stacked;
  uint8_t top, left, height, width;  // frame included
  uint8_t in_top, in_left, in_height, in_width, in_bottom, in_right;
  uint16_t options;
};
WindowPlace current_window_place();
