// The report of one note, found by its typed serial.
#pragma once

#include "index/index.h"
#include "notes/calendar/calendar_month.h"

void single_note_report();
// The note of `entry` as the report shows it on the screen, read from
// `data_file` (a handle of the file seam): the report window under the
// column headings, the note's line with its number beside it and, for a
// month after the built-in ones, where it stands against its final
// maturity; then the pause, and the window closes.
void show_single_note_screen(const IndexEntry& entry, CalendarMonth month, int data_file);
