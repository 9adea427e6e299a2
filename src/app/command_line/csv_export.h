// The CSV export: every registered note with its figures for one redemption
// month, as RFC 4180 text in UTF-8 (a header row, commas, CRLF, quotes where
// a field needs them), in the order of the all-notes report; a stored text's
// code page 437 bytes become the characters the screen shows for them. It
// reads the register as the check does (read-only, under the shared lock)
// and touches neither the register nor the report's work files; the figures
// come from the valuation the reports use.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "notes/calendar/calendar_month.h"

// The header row, CRLF included.
extern const char* const CSV_EXPORT_HEADER;

// Writes the export for the redemption month on `out`. After the figures and
// the reason a note is not valued come each note's final maturity ("Oct
// 2000", empty where the issue month is no month in which Savings Notes were
// sold), whether it still earns interest in the month ("yes" or "no") and
// its annual yield from its issue to the month (percent a year, two
// decimals); the last two are empty, as the figures are, for a note not
// valued.
// Status 0 when written; 1, with the one line for standard error in
// `refusal`, when the register cannot be read (missing, in use, damaged
// index, a journal left to finish) or `out` fails. Nothing is written to
// `out` when the register cannot be read.
// How the export reads the register; the program takes the defaults, and
// tests hold the ways to each other. Either way the bytes are the same.
struct ExportWay {
  // Each entry's record read where it lies, which any register can be
  // exported by; else through the survey of the entries and one reading of
  // notes.dat, falling back to the first way for a register the survey does
  // not find sound.
  bool entry_by_entry = false;
  // Through the survey, the rows' data (about 12 bytes a note) is held in
  // memory up to this many bytes and beyond it in a temporary work file.
  size_t rows_in_memory = size_t{16} << 20;
};
int csv_export(CalendarMonth redemption, std::ostream& out, std::string& refusal,
               const ExportWay& way = {});

// A field as RFC 4180 has it: as it is, or in double quotes with its quotes
// doubled when it holds a comma, a quote, a CR or an LF.
std::string csv_field(const std::string& text);
