// The curses session of the terminal backend. This file and
// terminal_type.cpp are the only ones that speak curses.
#define NCURSES_WIDECHAR 1
#include "platform/terminal_screen.h"

#include <curses.h>
#include <langinfo.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/size_notice.h"

namespace {

// Reads that fail at once this many times in a row mean the terminal is gone.
constexpr int QUICK_ERRORS_FOR_END = 20;

bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

bool codeset_is_plain_ascii() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcmp(codeset, "ANSI_X3.4-1968") == 0 || strcasecmp(codeset, "ASCII") == 0);
}

// The glyphs need a UTF-8 character type. A user with no locale at all (the
// C locale) most likely has a UTF-8 terminal, so C.UTF-8 is taken; a locale
// that names another character set means the terminal uses that one, and
// UTF-8 would show as garbage there, so the ASCII look-alikes are used.
// Only LC_CTYPE is set: the numeric locale must stay "C" so that amounts keep
// their decimal point.
bool choose_utf8_character_type() {
  std::setlocale(LC_CTYPE, "");
  if (codeset_is_utf8()) return true;
  if (codeset_is_plain_ascii()) {
    for (const char* name : {"C.UTF-8", "C.utf8"}) {
      if (std::setlocale(LC_CTYPE, name) != nullptr && codeset_is_utf8()) return true;
    }
    std::setlocale(LC_CTYPE, "");
  }
  return false;
}

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

TerminalScreen::TerminalScreen(FILE* input, FILE* output, const char* term_name)
    : input_(input),
      output_(output),
      term_name_(term_name != nullptr ? term_name : ""),
      use_term_name_(term_name != nullptr) {}

TerminalScreen::~TerminalScreen() { stop(); }

bool TerminalScreen::start(std::string* why) {
  if (active_) return true;
  utf8_ = choose_utf8_character_type();
  // The size comes from the terminal, at the start and at every resize. Curses
  // lets LINES and COLUMNS in the environment stand for it, and a shell's
  // stale or exported ones would then hold for the whole run, resizes and
  // all, so they are removed. A stand-in that is no terminal has no size of
  // its own; there they are what gives it one.
  if (isatty(fileno(output_))) {
    unsetenv("LINES");
    unsetenv("COLUMNS");
  }
  screen_ = newterm(use_term_name_ ? term_name_.c_str() : nullptr, output_, input_);
  if (screen_ == nullptr) {
    const char* term = use_term_name_ ? term_name_.c_str() : std::getenv("TERM");
    *why = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
    return false;
  }
  set_term(screen_);
  // Every key goes to the program: Ctrl-C is key 3, Ctrl-S and Ctrl-Q are keys.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  if (has_colors()) start_color();
  support_ = colour_support_for(has_colors(), COLORS, COLOR_PAIRS);
  init_colour_pairs();
  active_ = true;
  cursor_state_ = -1;
  note_size();
  return true;
}

void TerminalScreen::stop() {
  if (!active_) return;
  active_ = false;
  set_term(screen_);
  curs_set(1);
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

void TerminalScreen::init_colour_pairs() {
  if (support_ == ColourSupport::MONOCHROME) return;
  int foregrounds = support_ == ColourSupport::SIXTEEN_COLOURS ? 16 : 8;
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < foregrounds; ++fg) {
      if (fg != bg) init_pair(static_cast<short>(colour_pair_of(fg, bg, support_)), fg, bg);
    }
  }
}

void TerminalScreen::note_size() {
  too_small_ = LINES < PAGE_ROWS || COLS < PAGE_COLUMNS;
  notice_shown_ = false;
  picture_valid_ = false;
  werase(stdscr);
  clearok(stdscr, TRUE);
}

void TerminalScreen::resume() {
  if (!active_) return;
  // Leaving curses and coming back at the next refresh sends everything that
  // starting did: the program's terminal modes, the alternate screen, the
  // cursor, and every cell from scratch.
  endwin();
  cursor_state_ = -1;
  note_size();
}

void TerminalScreen::repaint() {
  if (active_) note_size();
}

void TerminalScreen::draw_cell(int y, int x, uint8_t ch, uint8_t attribute) {
  CellLook look = cell_look(attribute, support_);
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.underline) attrs |= A_UNDERLINE;
  if (look.reverse) attrs |= A_REVERSE;
  short pair = support_ == ColourSupport::MONOCHROME
                   ? 0
                   : static_cast<short>(colour_pair_of(look.fg, look.bg, support_));
  if (utf8_) {
    wchar_t text[2] = {look.blank ? L' ' : static_cast<wchar_t>(cp437_glyph(ch)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, attrs, pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cell);
  } else {
    chtype glyph = look.blank ? ' ' : static_cast<unsigned char>(cp437_ascii_lookalike(ch));
    mvwaddch(stdscr, y, x, glyph | attrs | COLOR_PAIR(pair));
  }
}

void TerminalScreen::show(const uint8_t* cells, int cursor_row, int cursor_col,
                          uint16_t cursor_shape, int char_height) {
  if (!active_) return;
  if (too_small_) {
    show_notice();
    return;
  }
  int top = (LINES - PAGE_ROWS) / 2;
  int left = (COLS - PAGE_COLUMNS) / 2;
  for (int row = 0; row < PAGE_ROWS; ++row) {
    for (int col = 0; col < PAGE_COLUMNS; ++col) {
      size_t at = (static_cast<size_t>(row) * PAGE_COLUMNS + col) * 2;
      if (picture_valid_ && picture_[at] == cells[at] && picture_[at + 1] == cells[at + 1]) {
        continue;
      }
      draw_cell(top + row, left + col, cells[at], cells[at + 1]);
    }
  }
  std::memcpy(picture_, cells, PAGE_BYTES);
  picture_valid_ = true;

  bool on_page =
      cursor_row >= 0 && cursor_row < PAGE_ROWS && cursor_col >= 0 && cursor_col < PAGE_COLUMNS;
  int visibility = on_page ? cursor_visibility(cursor_shape, char_height) : 0;
  if (visibility != cursor_state_) {
    // A terminal that cannot change its cursor keeps the one it has. Some
    // terminal descriptions make the cursor "very visible" without showing
    // it, so a hidden cursor is shown first.
    if (visibility == 2 && cursor_state_ != 1) curs_set(1);
    curs_set(visibility);
    cursor_state_ = visibility;
  }
  if (on_page) wmove(stdscr, top + cursor_row, left + cursor_col);
  wrefresh(stdscr);
}

void TerminalScreen::show_notice() {
  if (notice_shown_) return;
  std::vector<std::string> lines = size_notice_lines(COLS, LINES);
  werase(stdscr);
  int top = (LINES - static_cast<int>(lines.size())) / 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    int length = static_cast<int>(lines[i].size());
    mvwaddnstr(stdscr, top + static_cast<int>(i), (COLS - length) / 2, lines[i].c_str(), length);
  }
  curs_set(0);
  cursor_state_ = 0;
  wrefresh(stdscr);
  notice_shown_ = true;
}

TerminalInput TerminalScreen::wait_input(int timeout_ms) {
  TerminalInput input;
  if (!active_) return input;
  wtimeout(stdscr, timeout_ms);
  long long started = now_ms();
  // Characters rather than bytes: curses turns the locale's encoding into
  // Unicode (wgetch would take the eighth bit off unless told to use it, and
  // telling the terminal so makes xterm send Alt combinations as 8-bit).
  wint_t ch = 0;
  int status = wget_wch(stdscr, &ch);
  if (status == ERR) {
    // A timed wait that fails long before its time has found no terminal
    // (or a signal, which the caller looks at first).
    if (timeout_ms > 0 && now_ms() - started < timeout_ms / 4) {
      if (++quick_errors_ >= QUICK_ERRORS_FOR_END) input.kind = InputKind::END_OF_INPUT;
    } else {
      quick_errors_ = 0;
    }
    return input;
  }
  quick_errors_ = 0;
  if (status == KEY_CODE_YES) {
    // With keypad off the one key curses makes itself is the resize.
    if (ch == KEY_RESIZE) {
      note_size();
      input.kind = InputKind::RESIZED;
    }
    return input;
  }
  input.kind = InputKind::CHARACTER;
  input.value = static_cast<unsigned>(ch);
  return input;
}
