// The Reports menu and its two reports: one note found by its serial, or
// every note in order of issue date with totals, on the screen or on paper.
#pragma once

// Called by the main menu; returns to it.
void reports_menu();
void single_note_report();

// The all-notes report and its work files, in the order the menu runs them.
void build_sort_data_file();
void build_sort_index();
void all_notes_report();
// Closes the sort index after a report (when one was made).
void close_sort_index();
// Closes both sort files if open; the exit calls it.
void close_sort_files();
