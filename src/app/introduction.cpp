// The introduction: three pages in one window, each turned by any key.
// Turning a page blanks the interior and leaves the frame and title.
#include <cstddef>

#include "app/app.h"
#include "window/prompt.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

constexpr WindowSpec INTRODUCTION_WINDOW = {4, 14, 17, 49, 0x1F, 0x13, 2, 3};
constexpr char PAGE_HEADING[] = "Savings Note Valuation and Analysis";

struct PageLine {
  int row;
  const char* text;
};

// The texts keep their double blanks after full stops and the trailing
// blanks that close up against the word on the next line.
constexpr PageLine PAGE_ONE[] = {
    {7, ""},
    {8, "is to maintain a file and determine the "},
    {9, "value of variable rate United States "},
    {10, "Savings Notes.  The data is current through"},
    {11, "April 1992.  The Tables of Redemption"},
    {12, "Values are issued from the Bureau of the"},
    {13, "Public Debt every six months.  As a result,"},
    {14, "I must issue my program every six months."},
};

// Interior column 4, rows 5 to 14: at most 44 characters a line.
constexpr PageLine PAGE_TWO[] = {
    {5, "This program is distributed by its makers,"},
    {6, "the savnotes developers.  The most current"},
    {7, "version, with the redemption values of the"},
    {8, "latest six-month table, is always available"},
    {9, "from the place named in the README that"},
    {10, "came with your copy."},
    {11, "Each copy comes with the program, its"},
    {12, "README (how to build, run and test it,"},
    {13, "the keys and the files it keeps) and the"},
    {14, "tests that show it works as described."},
};

// Interior column 6: at most 42 characters a line.
constexpr PageLine PAGE_THREE[] = {
    {4, "If you have a suggestion that would make"},
    {5, "this program more useful to you, or want"},
    {6, "the latest copy, please get in touch."},
    {7, "Problems and suggestions are taken in by"},
    {8, "the project's issue tracker; the README"},
    {9, "says where to find it, or write to:"},
    {11, "The savnotes developers"},
    {12, "Savings Note Valuation project"},
    {13, "(address in the README)"},
    {15, "Suggestions and orders are welcome."},
};

template <size_t N>
void write_page(const PageLine (&lines)[N], int column) {
  for (const PageLine& line : lines) write_in_window(line.row, column, line.text);
}

void turn_page() {
  press_any_key();
  clear_window();
  scroll_window_down();
}

}  // namespace

void show_introduction() {
  open_window(INTRODUCTION_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, 0x1E, " Introduction ");

  write_centered_in_window(2, "U.S. Savings Note Valuation and Analysis");
  write_centered_in_window(4, "KARBO");
  write_centered_in_window(5, "version 4.0");
  write_page(PAGE_ONE, 4);
  turn_page();

  write_centered_in_window(2, PAGE_HEADING);
  write_page(PAGE_TWO, 4);
  turn_page();

  write_centered_in_window(2, PAGE_HEADING);
  write_page(PAGE_THREE, 6);
  press_any_key();
  close_window();
}
