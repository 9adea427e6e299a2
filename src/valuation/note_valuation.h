// The worth of one note in a redemption period, from its stored texts: the
// current value from the table, the purchase price (81 percent of face),
// the interest earned and the percent earned, each a single-precision
// number rounded where it is stored, as the printed figures have always
// been. A note the table cannot value (only a damaged data file holds one)
// is marked so and carries zeros, never figures from undefined data.
#pragma once

#include <cstdint>

// A note's four texts, each NUL-terminated within its field's width, as the
// report reads them; copies of the stored fields, so a field without its NUL
// cannot lead a reader past it.
struct NoteTexts {
  char serial[14];
  char face_value[7];
  char issue_year[4];
  char issue_month[4];
};

struct NoteValue {
  bool valued = false;  // false: not in the table, or a face value or month that is no such thing
  int16_t face_value = 0;  // whole dollars
  float current_value = 0;
  float purchase_price = 0;
  float interest_earned = 0;
  float percent_earned = 0;
};

// The current value of a note from its texts; false when the face value is
// not a positive whole number or the issue month is not in the table for
// the period.
bool note_current_value(const char* face_value, const char* issue_year, const char* issue_month,
                        int period, float& value);
// Every figure of the note; NoteValue::valued false and zeros when it cannot
// be valued, which includes a month text that names no month.
NoteValue value_note(const NoteTexts& note, int period);
// Why value_note cannot value the note, in a few words ("the face value is
// not a positive whole number", ...); nullptr when it can.
const char* note_value_problem(const NoteTexts& note, int period);
// "JAN" ... "DEC" for the month texts "1" to "12"; nullptr for a text that
// names no month.
const char* month_name(const char* issue_month);
