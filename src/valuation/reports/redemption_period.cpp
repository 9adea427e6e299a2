// The small window in which the user picks the redemption month before each
// report, and the dialog that asks for any other month. The window takes any
// key; a key that is no choice ends the report, as it always has.
#include "valuation/reports/redemption_period.h"

#include <string>

#include "console/console.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/treasury/table_months.h"
#include "valuation/values/month_range.h"
#include "valuation/values/redemption_table.h"
#include "valuation/values/redemption_values.h"
#include "window/dialog.h"
#include "window/screen.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

constexpr WindowSpec PERIOD_WINDOW = dialog_window(5, 14, 12, 52, 32);
// The reports' own dialog, two rows deeper for the line that tells what was
// wrong with the text.
constexpr WindowSpec MONTH_DIALOG = [] {
  WindowSpec deeper = REPORT_DIALOG;
  deeper.height += 2;
  return deeper;
}();
constexpr int MONTH_KEY = '7';
constexpr int THIS_MONTH_KEY = '8';
constexpr int INTERIOR_WIDTH = MONTH_DIALOG.width - 2;
constexpr const char* MONTH_PROMPT = "Month and year (e.g. 12/2026): ";

// A choice's key as the window names it: " 7.  ".
std::string key_text(int key) { return std::string(" ") + static_cast<char>(key) + ".  "; }

// The built-in months by their keys, '1' to '6', three rows of two; the
// second column is spaced as it always has been ("4. Feb  1992 ").
void write_built_in_months() {
  constexpr int ROWS = PERIODS / 2;
  for (int row = 0; row < ROWS; ++row) {
    int left = '1' + row, right = left + ROWS;
    CalendarMonth month = period_month(right);
    std::string line = key_text(left) + month_text(period_month(left));
    line.resize(24, ' ');
    line += std::string(1, static_cast<char>(right)) + ". " + month_abbreviation(month.month()) +
            "  " + std::to_string(month.year()) + " ";
    write_in_window(2 + 2 * row, 2, line.c_str());
  }
}

// The text on one interior row, blanks to the frame after it.
void write_row(int row, const std::string& text) {
  std::string line = text;
  line.resize(INTERIOR_WIDTH - 1, ' ');
  write_in_window(row, 2, line.c_str());
}

}  // namespace

int select_redemption_period(CalendarMonth latest) {
  set_window_options(WO_HIDE_CURSOR | WO_SHADOW_RIGHT);
  open_dialog(PERIOD_WINDOW, " Select Redemption Month ");
  write_built_in_months();
  std::string other = key_text(MONTH_KEY) + "Another month, " + redemption_range_text(latest) + " ";
  write_in_window(8, 2, other.c_str());
  std::string this_month = key_text(THIS_MONTH_KEY) + "This month, " + month_text(latest) + " ";
  write_in_window(9, 2, this_month.c_str());
  int key = to_upper(read_key_echo());
  close_window();
  return key;
}

bool ask_redemption_month(CalendarMonth latest, CalendarMonth& month) {
  set_window_options(WO_HIDE_CURSOR);
  open_dialog(MONTH_DIALOG, " Redemption Month ");
  bool chosen = false;
  for (;;) {
    write_row(2, "");
    write_in_window(2, 2, MONTH_PROMPT);
    place_cursor_at_output();
    // Room for more than a month, so that a longer text is refused whole
    // rather than cut to one.
    char typed[16] = {};
    if (!read_line_or_escape(typed, sizeof typed)) break;
    std::string text = typed;
    if (text.find_first_not_of(' ') == std::string::npos) break;
    CalendarMonth candidate;
    if (!parse_typed_month(text, latest.year(), candidate)) {
      write_row(4, "Not a month: 12/2026, 2026-12 or 12/26.");
    } else if (!redemption_month_allowed(candidate, latest)) {
      write_row(4, "Out of range: " + redemption_range_text(latest) + " only.");
    } else {
      month = candidate;
      chosen = true;
      break;
    }
  }
  close_window();
  return chosen;
}

bool choose_redemption_month(CalendarMonth& month) {
  CalendarMonth latest = latest_redemption_month();
  int key = select_redemption_period(latest);
  if (is_redemption_period(key)) {
    month = period_month(key);
    return true;
  }
  if (key == THIS_MONTH_KEY) {
    month = latest;
    return true;
  }
  return key == MONTH_KEY && ask_redemption_month(latest, month);
}
