// What the two reports share on the screen: the output dialog, the printer
// caution, the column headings above the report window and its colours.
#pragma once

#include "window/window.h"

constexpr uint16_t REPORT_TEXT = 0x1F;
constexpr uint16_t REPORT_BORDER = 0x13;
constexpr uint16_t REPORT_TITLE = 0x1E;
constexpr uint16_t REPORT_MARGIN = 0x70;  // the note numbers beside the window
constexpr uint16_t DOUBLE_LINE = 2;

// The report window of the single-note report (one line) and of the
// all-notes report (16 lines); both start on screen row 4, column 6.
constexpr uint16_t REPORT_WINDOW_ID = 1;
constexpr WindowSpec SINGLE_REPORT_WINDOW = {.top = 4,
                                             .left = 6,
                                             .height = 7,
                                             .width = 68,
                                             .text_attr = REPORT_TEXT,
                                             .border_attr = REPORT_BORDER,
                                             .border_style = DOUBLE_LINE,
                                             .window_id = REPORT_WINDOW_ID};
constexpr WindowSpec ALL_NOTES_WINDOW = {.top = 4,
                                         .left = 6,
                                         .height = 18,
                                         .width = 68,
                                         .text_attr = REPORT_TEXT,
                                         .border_attr = REPORT_BORDER,
                                         .border_style = DOUBLE_LINE,
                                         .window_id = REPORT_WINDOW_ID};

// Opens the small dialog both reports ask in, with its title.
void open_report_dialog(const char* title);
// Opens the output dialog and reads the choice, upper-cased; the dialog is
// left open for the caller to close.
int ask_output_choice();
// The caution before printing, and the pause for the user to act on it.
void show_printer_caution();
// The two heading lines straight on the screen above the report window.
void write_column_headings();
