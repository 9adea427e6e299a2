// The dialogs and screen texts the two reports share.
#include "valuation/reports/report_dialogs.h"

#include <string>

#include "console/console.h"
#include "window/prompt.h"
#include "window/screen.h"
#include "window/window_text.h"

void open_report_dialog(const char* title) { open_dialog(5, 14, 5, 44, 32, title); }

int ask_output_choice() {
  open_report_dialog(" Select Output ");
  write_in_window(2, 2, "Output to screen or printer? (S,P) ");
  place_cursor_at_output();
  return to_upper(read_key());
}

void show_printer_caution() {
  write_text_at(15, 15, ATTR_BLINKING_RED_ON_GREY,
                "MAKE SURE PRINTER IS ON AND PAPER IS LINED UP!");
  press_any_key();
}

void begin_printed_report() { printer_begin_report(); }

namespace {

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
  open_dialog(9, 10, 7, 62, 32, " Report Printed ");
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
  open_dialog(9, 10, 7, 62, 32, " Report Not Printed ");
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
