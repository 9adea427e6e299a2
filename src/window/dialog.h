// The look every dialog window of the program shares: bright white on blue
// inside a cyan double-line frame, the title in yellow centred on the top
// frame. A dialog gives its place, size and id; the rest is the same.
#pragma once

#include <cstdint>

#include "window/attributes.h"
#include "window/window.h"
#include "window/window_text.h"

constexpr WindowSpec dialog_window(uint16_t top, uint16_t left, uint16_t height, uint16_t width,
                                   uint16_t window_id) {
  return WindowSpec{.top = top,
                    .left = left,
                    .height = height,
                    .width = width,
                    .text_attr = ATTR_WHITE_ON_BLUE,
                    .border_attr = ATTR_CYAN_ON_BLUE,
                    .border_style = DOUBLE_LINE,
                    .window_id = window_id};
}

// Opens the window with the options in force and writes its title.
inline void open_dialog(const WindowSpec& spec, const char* title) {
  open_window(spec);
  write_window_title(TITLE_TOP, TITLE_CENTRED, ATTR_YELLOW_ON_BLUE, title);
}
inline void open_dialog(uint16_t top, uint16_t left, uint16_t height, uint16_t width,
                        uint16_t window_id, const char* title) {
  open_dialog(dialog_window(top, left, height, width, window_id), title);
}
