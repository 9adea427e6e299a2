// Valuing one note. The texts are read as decimal integers the way the
// report has always read them (leading blanks, an optional sign, digits up
// to the first other character); the face value alone is held to stricter
// terms, digits and nothing else, because it multiplies every figure and a
// damaged one must not be taken for a smaller note.
#include "valuation/values/note_valuation.h"

#include <cstring>

#include "notes/register/note_texts.h"
#include "valuation/values/redemption_table.h"
#include "valuation/values/redemption_values.h"

namespace {

// A leading decimal integer; false when there are no digits or it does not
// fit 16 bits.
bool read_decimal(const char* text, int16_t& value) {
  while (*text == ' ') ++text;
  bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  if (*text < '0' || *text > '9') return false;
  long number = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    number = number * 10 + (*text - '0');
    if (number > INT16_MAX + 1L) return false;
  }
  if (negative) number = -number;
  if (number > INT16_MAX) return false;
  value = static_cast<int16_t>(number);
  return true;
}

// Leading blanks, then digits to the end of the text, worth 1 or more.
bool read_face_value(const char* text, int16_t& value) {
  while (*text == ' ') ++text;
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text)) return false;
  return read_decimal(text, value) && value > 0;
}

// The reports' month column: each month's abbreviation in capitals ("JAN"),
// made from the calendar's names once.
struct CapitalNames {
  char text[12][MONTH_ABBREVIATION_LENGTH + 1] = {};
};

constexpr CapitalNames make_capital_names() {
  CapitalNames made;
  for (size_t month = 0; month < MONTH_NAMES.size(); ++month)
    for (size_t i = 0; i < MONTH_ABBREVIATION_LENGTH; ++i) {
      char c = MONTH_NAMES[month][i];
      made.text[month][i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  return made;
}

constexpr CapitalNames CAPITAL_NAMES = make_capital_names();

// The issue year and month numbers of the texts and the month they name,
// read as the report has always read them; a month number outside 1 to 12
// names no month rather than one of the next year.
bool read_issue_date(const char* issue_year, const char* issue_month, int16_t& year, int16_t& month,
                     CalendarMonth& issue) {
  if (!read_decimal(issue_year, year) || !read_decimal(issue_month, month) || month < 1 ||
      month > 12)
    return false;
  issue = CalendarMonth::of(issue_year_in_full(year), month);
  return true;
}

bool issue_month_of(const char* issue_year, const char* issue_month, CalendarMonth& issue) {
  int16_t year = 0, month = 0;
  return read_issue_date(issue_year, issue_month, year, month, issue);
}

// The worth of $25 of face value issued in the texts' month: in the six
// built-in months the entry the scan of the built-in table finds for the
// two-digit year and the month, in any other the value of the one month axis.
RedemptionStatus table_value(const char* issue_year, const char* issue_month,
                             CalendarMonth redemption, float& dollars) {
  int16_t year = 0, month = 0;
  CalendarMonth issue;
  if (!read_issue_date(issue_year, issue_month, year, month, issue))
    return RedemptionStatus::ISSUE_NOT_IN_TABLE;
  if (int period = period_key(redemption); period != 0)
    return lookup_redemption_value(year, month, period, dollars)
               ? RedemptionStatus::VALUED
               : RedemptionStatus::ISSUE_NOT_IN_TABLE;
  RedemptionValue found = redemption_value(issue, redemption);
  if (found.status == RedemptionStatus::VALUED) dollars = cents_to_dollars(found.cents);
  return found.status;
}

template <size_t OUT, size_t IN>
void copy_field(char (&out)[OUT], const char (&in)[IN]) {
  static_assert(OUT > IN);
  size_t length = field_length(in);
  std::memcpy(out, in, length);
  out[length] = '\0';
}

}  // namespace

NoteTexts note_texts_of(const NoteRecord& record) {
  NoteTexts texts{};
  copy_field(texts.serial, record.serial);
  copy_field(texts.face_value, record.face_value);
  copy_field(texts.issue_year, record.issue_year);
  copy_field(texts.issue_month, record.issue_month);
  return texts;
}

namespace {

// The table holds the worth of $25, so a note is worth face / 25 times it.
float note_worth(int16_t face, float dollars) {
  return static_cast<float>(static_cast<double>(static_cast<float>(face)) / 25.0 *
                            static_cast<double>(dollars));
}

}  // namespace

bool note_current_value(const char* face_value, const char* issue_year, const char* issue_month,
                        CalendarMonth redemption, float& value) {
  int16_t face = 0;
  float dollars = 0;
  if (!read_face_value(face_value, face) ||
      table_value(issue_year, issue_month, redemption, dollars) != RedemptionStatus::VALUED) {
    return false;
  }
  value = note_worth(face, dollars);
  return true;
}

const char* month_name(const char* issue_month) {
  if (std::strcmp(issue_month, "12") == 0) return CAPITAL_NAMES.text[11];
  if (std::strcmp(issue_month, "11") == 0) return CAPITAL_NAMES.text[10];
  if (std::strcmp(issue_month, "10") == 0) return CAPITAL_NAMES.text[9];
  char first = issue_month[0];
  return first >= '1' && first <= '9' ? CAPITAL_NAMES.text[first - '1'] : nullptr;
}

namespace {

// The name and the number must be the same month: a text such as "10x"
// would otherwise be valued as October and listed as January.
bool names_a_month(const char* issue_month) {
  int16_t month = 0;
  const char* name = month_name(issue_month);
  return name != nullptr && read_decimal(issue_month, month) && month >= 1 && month <= 12 &&
         CAPITAL_NAMES.text[month - 1] == name;
}

}  // namespace

bool note_issue_month(const NoteTexts& note, CalendarMonth& issue) {
  return names_a_month(note.issue_month) &&
         issue_month_of(note.issue_year, note.issue_month, issue);
}

namespace {

// Why a note cannot be valued, in full and in short; both nullptr when it
// can.
struct ValueProblem {
  const char* text = nullptr;
  const char* short_text = nullptr;
};

ValueProblem value_problem(const NoteTexts& note, CalendarMonth redemption) {
  if (!names_a_month(note.issue_month))
    return {"the issue month is not a month", "no such issue month"};
  int16_t face = 0;
  if (!read_face_value(note.face_value, face))
    return {"the face value is not a positive whole number", "face value unusable"};
  float dollars = 0;
  RedemptionStatus status = table_value(note.issue_year, note.issue_month, redemption, dollars);
  return {redemption_status_text(status), redemption_status_short_text(status)};
}

}  // namespace

NoteValue value_note(const NoteTexts& note, CalendarMonth redemption) {
  // Valued exactly when value_problem finds nothing, and the table looked
  // up once: a report values every note.
  NoteValue v;
  if (!read_face_value(note.face_value, v.face_value)) {
    v.face_value = 0;
    return v;
  }
  if (!names_a_month(note.issue_month) ||
      !note_current_value(note.face_value, note.issue_year, note.issue_month, redemption,
                          v.current_value))
    return v;
  v.valued = true;
  v.purchase_price = static_cast<float>(v.face_value * PURCHASE_FRACTION);
  v.interest_earned = static_cast<float>(static_cast<double>(v.current_value) -
                                         static_cast<double>(v.purchase_price));
  v.percent_earned = static_cast<float>(static_cast<double>(v.interest_earned) * 100.0 /
                                        static_cast<double>(v.purchase_price));
  return v;
}

NoteStatus note_status(const NoteTexts& note, CalendarMonth redemption) {
  return note_status(note, redemption, value_note(note, redemption));
}

NoteStatus note_status(const NoteTexts& note, CalendarMonth redemption, const NoteValue& value) {
  NoteStatus status;
  CalendarMonth issue;
  if (note_issue_month(note, issue) && notes_issued_in(issue)) {
    status.has_maturity = true;
    status.maturity = final_maturity(issue);
  }
  // A valued note has no problem to tell: value_note values only a note
  // value_problem finds none in.
  ValueProblem problem;
  if (!value.valued) {
    problem = value_problem(note, redemption);
    if (problem.text == nullptr) problem = {"it cannot be valued", "cannot be valued"};
  }
  status.reason = problem.text;
  status.short_reason = problem.short_text;
  if (status.reason != nullptr) return status;
  status.standing = status.has_maturity && redemption >= status.maturity ? NoteStanding::MATURED
                                                                         : NoteStanding::EARNING;
  return status;
}
