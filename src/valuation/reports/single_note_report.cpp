// The report of one note, found by its typed serial.
// A key other than S or P at the output prompt abandons the report: the
// user has not asked for either, so nothing is shown or printed.
#include "valuation/reports/single_note_report.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"
#include "notes/register/note_register.h"
#include "platform/cp437.h"
#include "valuation/reports/printed_page.h"
#include "valuation/reports/redemption_period.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/report_note.h"
#include "valuation/values/report_lines.h"
#include "window/attributes.h"
#include "window/prompt.h"
#include "window/screen.h"
#include "window/window_text.h"

namespace {

// The line feeds that end the printed page, in the printer's three writes:
// 23, 23 and the rest.
void feed_rest_of_page(int lines_used) {
  constexpr size_t WRITE = 23;
  std::string feeds = page_end_feeds(lines_used);
  printer(feeds.substr(0, WRITE).c_str());
  printer(feeds.substr(std::min(feeds.size(), WRITE), WRITE).c_str());
  printer(feeds.substr(std::min(feeds.size(), 2 * WRITE)).c_str());
}

// The note's line and, for a month after the built-in ones, where the note
// stands against its final maturity: on the screen on the free row under
// it, with the legend of its mark where it has one; on paper the legend on
// the line under it. The six built-in months show the line alone, as they
// always have. Result: the lines printed under the note.
int report_found_note(const IndexEntry& entry, CalendarMonth month, int output, int data_file) {
  ReportTotals totals;
  report_note(entry, month, output, 0, totals, data_file);
  if (output == OUTPUT_SCREEN && shows_note_standing(month)) {
    std::string maturity = final_maturity_line(note_texts_of(note_register().note_buffer), month);
    if (!maturity.empty()) write_in_window(4, 2, maturity.c_str());
    show_matured_legend(totals, month);
  } else if (output == OUTPUT_PRINTER && shows_note_standing(month) && totals.matured_count > 0) {
    printer((std::string("     ") + MATURED_LEGEND + "\n").c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void show_single_note_screen(const IndexEntry& entry, CalendarMonth month, int data_file) {
  set_window_options(WO_HIDE_CURSOR);
  open_report_window(SINGLE_REPORT_WINDOW, month);
  write_column_headings();
  report_found_note(entry, month, OUTPUT_SCREEN, data_file);
  press_any_key();
  close_window();
}

void single_note_report() {
  CalendarMonth month;
  if (!choose_redemption_month(month)) return;

  set_window_options(WO_HIDE_CURSOR);
  open_report_dialog(" Note Interest Report ");
  write_in_window(2, 2, "Enter Note Serial Number: ");
  place_cursor_at_output();
  IndexEntry entry;
  read_line(entry.key, sizeof entry.key);
  cp437_to_upper_in_place(entry.key);
  close_window();

  int output = ask_output_choice();
  // The printed page holds the heading, the note's line and the lines under
  // it; a serial not found leaves its line out and the feeds as they are.
  std::string heading = report_heading_text(month);
  int lines_used = printed_lines(heading) + 1;
  if (output == OUTPUT_PRINTER) {
    show_printer_caution();
    close_window();
    begin_printed_report();
    printer(heading.c_str());
  } else if (output == OUTPUT_SCREEN) {
    close_window();
    open_report_window(SINGLE_REPORT_WINDOW, month);
    write_column_headings();
  } else {
    close_window();
    clear_window();
    return;
  }

  NoteRegister& reg = note_register();
  if (index_find(entry, reg.note_index) == 1) {
    lines_used += report_found_note(entry, month, output, reg.note_file);
  } else {
    write_text_at(8, 19, ATTR_BLINKING_LIGHT_GREEN_ON_BLUE,
                  "This Serial Number not in index file!");
  }

  if (output == OUTPUT_PRINTER) {
    feed_rest_of_page(lines_used);
    end_printed_report(1);
  } else {
    press_any_key();
    close_window();
  }
  clear_window();
}
