// Adding a note to a report's totals, in whole cents.
#include "valuation/values/report_totals.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "valuation/values/line_text.h"

int64_t printed_cents(float value) {
  // The sum is the sum of what the lines show, whatever way the conversion
  // rounds a value near half a cent: the figure the lines are made with,
  // or for a value they leave to printf, printf's own text read back.
  int64_t hundredths = 0;
  if (fixed2_hundredths(static_cast<double>(value), hundredths)) return hundredths;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  char* point = nullptr;
  long long dollars = std::strtoll(text, &point, 10);
  long long cents = (point[1] - '0') * 10 + (point[2] - '0');
  bool negative = text[0] == '-';
  return negative ? dollars * 100 - cents : dollars * 100 + cents;
}

std::string cents_text(int64_t cents) {
  char text[32];
  uint64_t magnitude = cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
  std::snprintf(text, sizeof text, "%s%" PRIu64 ".%02" PRIu64, cents < 0 ? "-" : "",
                magnitude / 100, magnitude % 100);
  return text;
}

void add_note_to_totals(ReportTotals& totals, const NoteValue& value) {
  add_notes_to_totals(totals, value, 1);
}

void add_notes_to_totals(ReportTotals& totals, const NoteValue& value, int32_t count) {
  totals.note_count += count;
  if (value.valued) {
    totals.face_value_cents += int64_t{value.face_value} * 100 * count;
    totals.current_value_cents += printed_cents(value.current_value) * count;
    totals.interest_cents += printed_cents(value.interest_earned) * count;
  } else {
    totals.not_valued_count += count;
    totals.not_valued_face_cents += int64_t{value.face_value} * 100 * count;
  }
  // Recomputed after every note, so it always describes the notes so far.
  totals.percent_earned =
      totals.face_value_cents == 0
          ? 0.0
          : static_cast<double>(totals.interest_cents) * 100.0 /
                (static_cast<double>(totals.face_value_cents) * PURCHASE_FRACTION);
}
