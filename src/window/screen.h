// The Screen: the text display as a grid of character cells, each a code
// page 437 character and an attribute byte, addressed by 1-based row and
// column. This file holds the adapter facts found at start (VideoState) and
// the primitive cell operations the window manager and a few dialogs use.
// Cells go straight into the display memory of the output page; only the
// cursor, its shape and the visible page go through the BIOS.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Attribute word: the low byte is the attribute byte (bits 0-3 foreground,
// 4-6 background, 7 blink). With bit 15 set only characters are written and
// each cell keeps its attribute; ATTR_KEEP_WORD is the word callers pass
// for that.
constexpr uint16_t ATTR_KEEP_WORD = 0xFFFF;
// Cursor shape word: start line high byte, end line low byte; bit 13 hides it.
constexpr uint16_t CURSOR_HIDDEN = 0x2000;

enum DisplayClass : uint8_t {
  DISPLAY_MDA = 1,
  DISPLAY_CGA = 2,
  DISPLAY_EGA_COLOUR = 4,
  DISPLAY_EGA_MONO = 5,
};

struct VideoState {
  uint8_t mode = 3;  // bit 7 dropped
  uint8_t screen_cols = SCREEN_COLUMNS;
  uint8_t screen_rows = SCREEN_ROWS;
  uint8_t display_class = DISPLAY_CGA;  // or the VGA-class display code (7 and above)
  bool snow_avoidance = false;
  uint8_t cpu_class = 3;
  uint16_t startup_cursor_shape = 0x0607;
  uint16_t underline_cursor_shape = 0x0607;
  uint16_t display_segment = 0xB800;
  uint8_t active_page = 0;  // as the mode query gave it
  uint8_t output_page = 0;
  int output_position = 0;  // (row - 1) * screen_cols + (column - 1)
};

// The one VideoState of the program.
VideoState& video_state();
void video_state_reset();

void write_text_at(int row, int col, uint16_t attr, const char* text);
void write_text_here(uint16_t attr, const char* text);
void write_text_centered(int row, int left, int right, uint16_t attr, const char* text);
// Counted writes, for texts that are cut short (titles).
void write_chars_at(int row, int col, uint16_t attr, const char* text, size_t length);
void write_chars_centered(int row, int left, int right, uint16_t attr, const char* text,
                          size_t length);
void fill_cells(int row, int col, int height, int width, uint16_t attr, uint8_t ch);
void fill_cells_here(int height, int width, uint16_t attr, uint8_t ch);
// The buffer holds height x width x 2 bytes, row after row, character then attribute.
void save_cells(int row, int col, int height, int width, uint8_t* buffer);
void restore_cells(int row, int col, int height, int width, const uint8_t* buffer);
void scroll_cells_up(int row, int col, int height, int width, uint16_t attr);
void scroll_cells_down(int row, int col, int height, int width, uint16_t attr);
void set_output_position(int row, int col);
void place_cursor_at_output();
void set_cursor_position(int row, int col);
void set_cursor_shape(uint16_t shape);
uint16_t read_cursor_shape();
int read_cursor_row();
int read_cursor_col();
void select_output_page(uint8_t page);
void show_page(uint8_t page);
uint8_t visible_page();
