// Valuing one stored note and putting out its report line, on the screen
// or on the printer, for both reports.
#pragma once

#include <cstdint>

#include "index/index.h"
#include "notes/calendar/calendar_month.h"
#include "valuation/values/report_totals.h"

constexpr int OUTPUT_SCREEN = 'S';
constexpr int OUTPUT_PRINTER = 'P';

// Reads the record at entry.rec_pos of `data_file` (a handle of the file
// seam) into the register's note buffer, values it in `redemption`, adds it to
// `totals` and puts out its line: on the screen (OUTPUT_SCREEN) in the report
// window at window row line_index + 2 with its number beside it in both
// margins, otherwise on the printer. When no whole record lies there it
// writes "Seek error - data file" on standard output and nothing else.
void report_note(const IndexEntry& entry, CalendarMonth redemption, int output, int line_index,
                 ReportTotals& totals, int data_file);
