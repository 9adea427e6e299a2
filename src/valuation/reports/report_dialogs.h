// What the two reports share on the screen: the output dialog, the printer
// caution and the message of a report that could not be printed, the
// column headings above the report window and its colours, and in a month
// after the built-in ones the month on the window's frame and the rows
// under the window that explain the marks and what the totals leave out.
#pragma once

#include "notes/calendar/calendar_month.h"
#include "valuation/values/report_totals.h"
#include "window/attributes.h"
#include "window/dialog.h"

constexpr uint16_t REPORT_MARGIN = ATTR_BLACK_ON_GREY;  // the note numbers beside the window

// The report window of the single-note report (one line) and of the
// all-notes report (16 lines); both start on screen row 4, column 6.
constexpr uint16_t REPORT_WINDOW_ID = 1;
constexpr WindowSpec SINGLE_REPORT_WINDOW = dialog_window(4, 6, 7, 68, REPORT_WINDOW_ID);
constexpr WindowSpec ALL_NOTES_WINDOW = dialog_window(4, 6, 18, 68, REPORT_WINDOW_ID);

// The small dialog both reports ask in.
constexpr WindowSpec REPORT_DIALOG = dialog_window(5, 14, 5, 44, 32);

// Opens the small dialog both reports ask in, with its title.
void open_report_dialog(const char* title);
// Opens the output dialog and reads the choice, upper-cased; the dialog is
// left open for the caller to close.
int ask_output_choice();
// The caution before printing, and the pause for the user to act on it.
void show_printer_caution();
// A printed report's bytes go out between these two. When the printer took
// them all, a message box says where the report went and how many pages it
// has, until a key; when it did not, what it took is taken out again and a
// message box says that the report was not printed and why, until a key.
void begin_printed_report();
void end_printed_report(int pages);
// The two heading lines straight on the screen above the report window.
void write_column_headings();
// Opens the report window; in a month where the reports show each note's
// standing, with the month on its top frame.
void open_report_window(const WindowSpec& spec, CalendarMonth redemption);
// Screen row 24, under the window: what the maturity mark means, once the
// report has shown a marked note. Row 23: what the totals leave out, when
// they leave out any note; in the built-in months neither is shown.
void show_matured_legend(const ReportTotals& totals, CalendarMonth redemption);
void show_left_out_notes(const ReportTotals& totals, CalendarMonth redemption);
