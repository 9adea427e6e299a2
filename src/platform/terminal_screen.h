// The curses side of the terminal backend: starting and ending the curses
// session, putting the 80 x 25 page of cells on the terminal centred and as
// changed cells only, the notice for a terminal that is too small, and
// waiting for input with a timeout. What the cells mean, the keys and the
// process are the backend's business (terminal_backend.cpp).
//
// Input comes as the terminal's characters: curses' own key decoding is off,
// as the backend's key decoder knows more keys and the ESC timing it needs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/terminal_render.h"

struct screen;  // curses' SCREEN, kept out of this header

constexpr int PAGE_ROWS = SCREEN_ROWS;
constexpr int PAGE_COLUMNS = SCREEN_COLUMNS;
constexpr size_t PAGE_BYTES = PAGE_ROWS * PAGE_COLUMNS * 2;

enum class InputKind {
  NOTHING,       // the wait timed out or was interrupted
  CHARACTER,     // value: a Unicode character (ASCII control codes included)
  RESIZED,       // the terminal changed size; the next show redraws everything
  END_OF_INPUT,  // the terminal is gone
};

struct TerminalInput {
  InputKind kind = InputKind::NOTHING;
  unsigned value = 0;
};

class TerminalScreen {
 public:
  // `term_name` nullptr: the TERM of the environment. Nothing starts yet.
  TerminalScreen(FILE* input, FILE* output, const char* term_name);
  ~TerminalScreen();
  TerminalScreen(const TerminalScreen&) = delete;
  TerminalScreen& operator=(const TerminalScreen&) = delete;

  // Chooses the character set and starts curses. false with the reason when
  // the terminal cannot be used.
  bool start(std::string* why);
  // Gives the terminal back as it was: colours reset, cursor visible, echo
  // and line mode on. Nothing happens when curses is not running.
  void stop();
  bool active() const { return active_; }
  // Puts the terminal back in the program's modes and makes the next show
  // redraw everything, after the process was stopped and continued (the
  // shell had the terminal meanwhile, in its own modes).
  void resume();

  ColourSupport colour_support() const { return support_; }
  bool utf8() const { return utf8_; }
  bool too_small() const { return too_small_; }

  // Puts the page (PAGE_BYTES of cells) on the terminal with one refresh,
  // sending only cells that differ from the last picture; the cursor at the
  // 0-based row and column, shaped after the cursor shape word.
  void show(const uint8_t* cells, int cursor_row, int cursor_col, uint16_t cursor_shape,
            int char_height);
  // Makes the next show clear the terminal and send every cell.
  void repaint();

  // Waits at most timeout_ms (0: only what is already there) for input.
  TerminalInput wait_input(int timeout_ms);

 private:
  void show_notice();
  void draw_cell(int y, int x, uint8_t ch, uint8_t attribute);
  void init_colour_pairs();
  void note_size();

  FILE* input_;
  FILE* output_;
  std::string term_name_;
  bool use_term_name_;
  screen* screen_ = nullptr;
  bool active_ = false;
  bool utf8_ = true;
  ColourSupport support_ = ColourSupport::MONOCHROME;
  bool too_small_ = false;
  bool notice_shown_ = false;
  bool picture_valid_ = false;
  int cursor_state_ = -1;  // the last curs_set argument
  int quick_errors_ = 0;   // reads that failed at once, one after another
  uint8_t picture_[PAGE_BYTES] = {};
};
