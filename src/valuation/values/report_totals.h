// A report's running totals. The note figures are single precision, but a
// single-precision running sum drifts away from the lines printed above it
// (59 notes worth $15,131.88 would total 15131.87), so the totals are kept
// in whole cents, each note adding its figures rounded to the cent exactly
// as its line shows them, and the percent of the totals is worked out in
// double precision from those cents.
#pragma once

#include <cstdint>
#include <string>

#include "valuation/values/note_valuation.h"

struct ReportTotals {
  int64_t face_value_cents = 0;
  int64_t current_value_cents = 0;
  int64_t interest_cents = 0;
  double percent_earned = 0;  // of the totals: interest over 81 percent of face
  int32_t note_count = 0;     // notes put out, valued or not
  // What the totals leave out: the notes that could not be valued, and the
  // face value of those whose face value text is one.
  int32_t not_valued_count = 0;
  int64_t not_valued_face_cents = 0;
  int32_t matured_count = 0;  // notes shown as having reached final maturity
};

// Counts the note and adds its figures; a note that could not be valued
// adds nothing to the figures, and is counted among those left out.
void add_note_to_totals(ReportTotals& totals, const NoteValue& value);
// As add_note_to_totals for `count` notes of the same figures at once.
void add_notes_to_totals(ReportTotals& totals, const NoteValue& value, int32_t count);
// A figure in cents as the two-decimal text of its dollars: "1234.50".
std::string cents_text(int64_t cents);
// A single-precision figure rounded to the cent as "%.2f" prints it.
int64_t printed_cents(float value);
