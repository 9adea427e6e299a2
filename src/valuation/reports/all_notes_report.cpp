// The report of every note in order of issue date, from the sort files:
// 16 notes to a screen page with the running number in both margins and the
// totals under the columns, or printed pages of at most 50 notes, each with
// its heading, the totals block on the last. A key other than S or P at the
// output prompt abandons the report.
#include "valuation/reports/all_notes_report.h"

#include <string>
#include <vector>

#include "console/console.h"
#include "valuation/reports/printed_page.h"
#include "valuation/reports/redemption_period.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/report_note.h"
#include "valuation/reports/sort_files.h"
#include "valuation/values/report_lines.h"
#include "window/prompt.h"
#include "window/screen.h"
#include "window/window_text.h"

namespace {

constexpr int SCREEN_PAGE_LINES = 16;  // screen line indexes -1 to 14
constexpr int PRINTED_PAGE_NOTES = 50;
constexpr int TOTALS_ROW = 22;

void show_sort_file_failure() {
  write_text_centered(15, 1, video_state().screen_cols, ATTR_KEEP_WORD, "Unable to open sort file");
  press_any_key();
}

void show_screen_totals(int last_line_index, const ReportTotals& totals, CalendarMonth redemption) {
  // Rows the last page leaves empty may still carry the previous page's
  // numbers beside them, as wide as the widest number shown (the last).
  std::string blank(note_number_text(totals.note_count).size(), ' ');
  for (int index = last_line_index + 1; index < SCREEN_PAGE_LINES - 1; ++index) {
    write_text_at(index + 6, 1, REPORT_MARGIN, blank.c_str());
    write_text_at(index + 6, 74, REPORT_MARGIN, blank.c_str());
  }
  for (const PlacedText& figure : screen_totals_row(totals, video_state().screen_cols))
    write_text_at(TOTALS_ROW, figure.col, REPORT_MARGIN, figure.text.c_str());
  show_left_out_notes(totals, redemption);
  press_any_key();
  close_window();
}

// The totals block, with what the totals leave out and the legend of the
// maturity mark under it where the report shows them, then line feeds up
// to the end of the page, on which `lines_used` lines were printed before.
void print_totals(int lines_used, const ReportTotals& totals, CalendarMonth redemption) {
  std::vector<std::string> under;
  if (shows_note_standing(redemption)) {
    if (totals.not_valued_count > 0) under.push_back(left_out_text(totals));
    if (totals.matured_count > 0) under.push_back(MATURED_LEGEND);
  }
  std::string block = printed_totals_block(totals, under);
  printer(block.c_str());
  printer(page_end_feeds(lines_used + printed_lines(block)).c_str());
}

}  // namespace

void all_notes_report() {
  SortFiles& s = sort_files();
  if (s.sort_file <= 0 || !s.sort_index_open) {
    show_sort_file_failure();
    return;
  }
  CalendarMonth month;
  bool chosen = choose_redemption_month(month);
  clear_window();
  if (!chosen) return;

  const std::string heading = report_heading_text(month);
  const int heading_lines = printed_lines(heading);
  set_window_options(WO_HIDE_CURSOR | WO_SHADOW_RIGHT);
  int output = ask_output_choice();
  if (output == OUTPUT_SCREEN) {
    close_window();
    write_column_headings();
    set_window_options(WO_HIDE_CURSOR);
    open_report_window(ALL_NOTES_WINDOW, month);
  } else if (output == OUTPUT_PRINTER) {
    show_printer_caution();
    close_window();
    begin_printed_report();
    printer("\r");
    printer(heading.c_str());
  } else {
    close_window();
    return;
  }

  ReportTotals totals;
  int line_index = -2;
  int page_lines = 0;
  int pages = 1;
  bool legend_shown = false;
  IndexEntry entry;
  index_go_first(s.sort_index);
  while (index_next(entry, s.sort_index) == 1) {
    end_if_signalled();
    if (++page_lines > PRINTED_PAGE_NOTES && output == OUTPUT_PRINTER) {
      printer(page_end_feeds(heading_lines + PRINTED_PAGE_NOTES).c_str());
      printer(heading.c_str());
      page_lines = 1;
      ++pages;
    }
    if (++line_index == SCREEN_PAGE_LINES - 1) {
      if (output == OUTPUT_SCREEN) {
        press_any_key();
        clear_window();
      }
      line_index = -1;
    }
    report_note(entry, month, output, line_index, totals, s.sort_file);
    if (output == OUTPUT_SCREEN && !legend_shown && totals.matured_count > 0) {
      show_matured_legend(totals, month);
      legend_shown = true;
    }
  }

  if (output == OUTPUT_SCREEN) {
    show_screen_totals(line_index, totals, month);
  } else {
    print_totals(heading_lines + page_lines, totals, month);
    end_printed_report(pages);
  }
}
