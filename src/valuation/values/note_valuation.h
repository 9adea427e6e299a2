// The worth of one note in a redemption month, from its stored texts: the
// current value from the table, the purchase price (81 percent of face),
// the interest earned and the percent earned, each a single-precision
// number rounded where it is stored, as the printed figures have always
// been. A note the table cannot value (only a damaged data file holds one)
// is marked so and carries zeros, never figures from undefined data.
#pragma once

#include <cstdint>

#include "notes/calendar/calendar_month.h"
#include "notes/register/note_record.h"

// A note's four texts, each NUL-terminated within its field's width, as the
// report reads them; copies of the stored fields, so a field without its NUL
// cannot lead a reader past it.
struct NoteTexts {
  char serial[14];
  char face_value[7];
  char issue_year[4];
  char issue_month[4];
};

// The four texts of a record, each cut at its NUL or its field's width.
NoteTexts note_texts_of(const NoteRecord& record);

// What a note cost: this fraction of its face value.
constexpr double PURCHASE_FRACTION = 0.81;

struct NoteValue {
  bool valued = false;  // false: not in the table, or a face value or month that is no such thing
  // Whole dollars; also for a note not valued, when its face value text is
  // a positive whole number, so that what a report leaves out can be told.
  int16_t face_value = 0;
  float current_value = 0;
  float purchase_price = 0;
  float interest_earned = 0;
  float percent_earned = 0;
};

// The redemption month is any calendar month; a period key '1' to '6' of the
// built-in table travels as its month (period_month), and in those six
// months the value comes from the scanned table (lookup_redemption_value).

// The current value of a note from its texts; false (and `value` untouched)
// when the face value is not a positive whole number or the note cannot be
// valued in that month.
bool note_current_value(const char* face_value, const char* issue_year, const char* issue_month,
                        CalendarMonth redemption, float& value);
// Every figure of the note; NoteValue::valued false and zero figures when it
// cannot be valued, which includes a month text that names no month.
NoteValue value_note(const NoteTexts& note, CalendarMonth redemption);
// The note's issue month from its year and month texts ("67", "1"); false
// when they name no month. Its final maturity is final_maturity() of it.
bool note_issue_month(const NoteTexts& note, CalendarMonth& issue);
// Where a note stands in a redemption month. A note earns in every month
// before its final-maturity month; from that month on it has matured and
// earns no more. One the table cannot value says why.
enum class NoteStanding { EARNING, MATURED, NOT_VALUED };
struct NoteStatus {
  NoteStanding standing = NoteStanding::NOT_VALUED;
  // The final maturity, when the issue month is one in which Savings Notes
  // were sold (even for a note not valued in the month asked).
  bool has_maturity = false;
  CalendarMonth maturity{};
  // Why the note is not valued, in a few words ("the face value is not a
  // positive whole number", "no Savings Notes were issued in that month",
  // ...); nullptr when it is.
  const char* reason = nullptr;
  // The same in at most 19 characters, for a line with little room ("none
  // sold in month"); nullptr when the note is valued.
  const char* short_reason = nullptr;
};
NoteStatus note_status(const NoteTexts& note, CalendarMonth redemption);
// The same for a note already valued in that month: `value` is what
// value_note gave for it, so that a report valuing every note works out
// each note's figures once.
NoteStatus note_status(const NoteTexts& note, CalendarMonth redemption, const NoteValue& value);

// "JAN" ... "DEC" for the month texts "1" to "12"; nullptr for a text that
// names no month.
const char* month_name(const char* issue_month);
