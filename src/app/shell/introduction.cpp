// The introduction: three pages in one window, each turned by any key.
// Turning a page blanks the interior and leaves the frame and title.
#include <string>

#include "app/shell/app.h"
#include "valuation/values/redemption_values.h"
#include "window/attributes.h"
#include "window/dialog.h"
#include "window/prompt.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

constexpr WindowSpec INTRODUCTION_WINDOW = dialog_window(4, 14, 17, 49, 3);
constexpr char PAGE_HEADING[] = "Savings Note Valuation and Analysis";

// The texts keep their double blanks after full stops and the trailing
// blanks that close up against the word on the next line.
// Interior column 4: at most 44 characters a line.
constexpr WindowLine PAGE_ONE[] = {
    {2, LINE_CENTRED, "U.S. Savings Note Valuation and Analysis"},
    {4, LINE_CENTRED, "KARBO"},
    {5, LINE_CENTRED, "version " SAVNOTES_VERSION},
    {7, 4, ""},
    {8, 4, "is to maintain a file and determine the "},
    {9, 4, "value of variable rate United States "},
    {12, 4, "and each note's final value after that: all"},
    {13, 4, "notes reached final maturity by Oct 2000."},
    {14, 4, "The Treasury's tables are in data/treasury."},
    {15, 4, "The reports mark each matured note with a *."},
};

// The months the table covers, from the table itself, on rows 10 and 11.
void write_coverage_lines() {
  std::string first = "Savings Notes.  The values cover " + month_text(FIRST_REDEMPTION_MONTH);
  std::string second =
      "to " + month_text(last_published_month()) + " as the Treasury published them,";
  write_in_window(10, 4, first.c_str());
  write_in_window(11, 4, second.c_str());
}

// Interior column 4, rows 5 to 14: at most 44 characters a line.
constexpr WindowLine PAGE_TWO[] = {
    {2, LINE_CENTRED, PAGE_HEADING},
    {5, 4, "This program is distributed by its makers,"},
    {6, 4, "the savnotes developers.  The most current"},
    {7, 4, "version, with the redemption values of the"},
    {8, 4, "latest six-month table, is always available"},
    {9, 4, "from the place named in the README that"},
    {10, 4, "came with your copy."},
    {11, 4, "Each copy comes with the program, its"},
    {12, 4, "README (how to build, run and test it,"},
    {13, 4, "the keys and the files it keeps) and the"},
    {14, 4, "tests that show it works as described."},
};

// Interior column 6: at most 42 characters a line.
constexpr WindowLine PAGE_THREE[] = {
    {2, LINE_CENTRED, PAGE_HEADING},
    {4, 6, "If you have a suggestion that would make"},
    {5, 6, "this program more useful to you, or want"},
    {6, 6, "the latest copy, please get in touch."},
    {7, 6, "Problems and suggestions go to the issue"},
    {8, 6, "tracker of the repository you cloned this"},
    {9, 6, "copy from; the README says how to find it."},
    {11, 6, "The savnotes developers"},
    {12, 6, "Savings Note Valuation project"},
    {13, 6, "(README: Getting the latest copy)"},
    {15, 6, "Suggestions and orders are welcome."},
};

void turn_page() {
  press_any_key();
  clear_window();
  scroll_window_down();
}

}  // namespace

void show_introduction() {
  open_window(INTRODUCTION_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, ATTR_YELLOW_ON_BLUE, " Introduction ");
  write_lines_in_window(PAGE_ONE);
  write_coverage_lines();
  turn_page();
  write_lines_in_window(PAGE_TWO);
  turn_page();
  write_lines_in_window(PAGE_THREE);
  press_any_key();
  close_window();
}
