// The dialogs and screen texts the two reports share.
#include "valuation/reports/report_dialogs.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "valuation/values/report_lines.h"
#include "window/prompt.h"
#include "window/screen.h"
#include "window/window_text.h"

void open_report_dialog(const char* title) { open_dialog(REPORT_DIALOG, title); }

int ask_output_choice() {
  open_report_dialog(" Select Output ");
  write_in_window(2, 2, "Output to screen or printer? (S,P) ");
  place_cursor_at_output();
  // Any key comes back: "p" as 'P', which matches OUTPUT_PRINTER, while "x" gives 'X', on which
  // both reports stop.
  return to_upper(read_key());
}

void show_printer_caution() {
  write_text_at(15, 15, ATTR_BLINKING_RED_ON_GREY,
                "MAKE SURE PRINTER IS ON AND PAPER IS LINED UP!");
  press_any_key();
}

void begin_printed_report() { printer_begin_report(); }

namespace {

// The box that tells whether a printed report went out.
constexpr WindowSpec PRINT_OUTCOME_BOX = dialog_window(9, 10, 7, 62, 32);

// The box's interior is 60 columns; a longer path keeps its end, where the
// file's own name and directory are, from a "/" on where it can.
constexpr size_t PLACE_ROOM = 56;

std::string shown_place(const std::string& place) {
  if (place.size() <= PLACE_ROOM) return place;
  std::string tail = place.substr(place.size() - (PLACE_ROOM - 3));
  size_t slash = tail.find('/');
  return "..." + (slash == std::string::npos ? tail : tail.substr(slash));
}

void show_report_printed(int pages, const std::string& place) {
  std::string shown = shown_place(place);
  std::string what = "The report, " + std::to_string(pages) + (pages == 1 ? " page" : " pages") +
                     ", was added to the end of";
  set_window_options(WO_HIDE_CURSOR);
  open_dialog(PRINT_OUTCOME_BOX, " Report Printed ");
  write_centered_in_window(2, what.c_str());
  write_centered_in_window(3, shown.c_str());
  write_centered_in_window(5, "Print it with lp (or lpr), then remove the file.");
  press_any_key();
  close_window();
}

}  // namespace

void end_printed_report(int pages) {
  PrintOutcome outcome = printer_end_report();
  if (outcome.printed) {
    show_report_printed(pages, outcome.place);
    return;
  }
  set_window_options(WO_HIDE_CURSOR);
  open_dialog(PRINT_OUTCOME_BOX, " Report Not Printed ");
  write_centered_in_window(2, "The report could not be printed.");
  write_centered_in_window(3, outcome.failure.c_str());
  write_centered_in_window(5, outcome.taken_out
                                  ? "printer.txt is left as it was before the report."
                                  : "The end of printer.txt is an unfinished report.");
  press_any_key();
  close_window();
}

void write_column_headings() {
  write_text_at(2, 10, REPORT_MARGIN,
                " Serial     Face    Year   Month   Current   Interest  Percent");
  write_text_at(3, 10, REPORT_MARGIN,
                " Number     Value   Purch  Purch   Value     Earned    Earned");
}

void open_report_window(const WindowSpec& spec, CalendarMonth redemption) {
  open_window(spec);
  if (!shows_note_standing(redemption)) return;
  std::string title = " Redemption Month: " + month_text(redemption) + " ";
  write_window_title(TITLE_TOP, TITLE_CENTRED, ATTR_YELLOW_ON_BLUE, title.c_str());
}

namespace {

// A text on a row under the report window from column 7, under the window's
// interior; one too long for the row is moved left, and cut only past the
// screen's width.
void write_under_window(int row, const std::string& text) {
  int cols = video_state().screen_cols;
  std::string shown = text.substr(0, static_cast<size_t>(cols));
  int col = std::max(1, std::min(7, cols + 1 - static_cast<int>(shown.size())));
  write_text_at(row, col, REPORT_MARGIN, shown.c_str());
}

}  // namespace

void show_matured_legend(const ReportTotals& totals, CalendarMonth redemption) {
  if (shows_note_standing(redemption) && totals.matured_count > 0)
    write_under_window(24, MATURED_LEGEND);
}

void show_left_out_notes(const ReportTotals& totals, CalendarMonth redemption) {
  if (shows_note_standing(redemption) && totals.not_valued_count > 0)
    write_under_window(23, left_out_text(totals));
}
