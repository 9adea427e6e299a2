// The CSV export: every registered note with its figures for one redemption
// month, as RFC 4180 text in UTF-8 (a header row, commas, CRLF, quotes where
// a field needs them), in the order of the all-notes report; a stored text's
// code page 437 bytes become the characters the screen shows for them. It
// reads the register as the check does (read-only, under the shared lock)
// and touches neither the register nor the report's work files; the figures
// come from the valuation the reports use.
#pragma once

#include <ostream>
#include <string>

#include "valuation/calendar_month.h"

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
int csv_export(CalendarMonth redemption, std::ostream& out, std::string& refusal);

// A field as RFC 4180 has it: as it is, or in double quotes with its quotes
// doubled when it holds a comma, a quote, a CR or an LF.
std::string csv_field(const std::string& text);
