// The notes list's texts. A row's figures are the report line's figures:
// the same valuation, rounded to the cent as the lines and totals round.
#include "valuation/values/list_lines.h"

#include <cstring>

#include "valuation/values/line_text.h"
#include "valuation/values/redemption_values.h"
#include "valuation/values/report_lines.h"

namespace {

// The columns of a row and their widths, a blank between each two: number,
// serial, face value, issue month, value, interest, final maturity, mark.
constexpr int NUMBER_WIDTH = 7;
constexpr int SERIAL_WIDTH = 12;
constexpr int FACE_WIDTH = 5;
constexpr int MONTH_WIDTH = 8;
constexpr int FIGURE_WIDTH = 9;
// The two figures and the blank between them, where a note not valued
// shows why.
constexpr int REASON_WIDTH = 2 * FIGURE_WIDTH + 1;
constexpr int MATURITY_WIDTH = 8;

void append_right(std::string& line, const std::string& text, int width) {
  if (static_cast<int>(text.size()) < width)
    line.append(static_cast<size_t>(width) - text.size(), ' ');
  line.append(text);
}

std::string figure_text(float value) { return cents_text(printed_cents(value)); }

// The issue month as "Jan 1967", or, when the texts name no month, the
// texts as stored, so that a damaged record shows what it holds.
std::string issue_text(const NoteTexts& note) {
  CalendarMonth issue;
  if (note_issue_month(note, issue)) return month_text(issue);
  return std::string(note.issue_month) + "/" + note.issue_year;
}

const char* mark_text(NoteStanding standing) {
  switch (standing) {
    case NoteStanding::EARNING:
      return "earning";
    case NoteStanding::MATURED:
      return "matured";
    case NoteStanding::NOT_VALUED:
      break;
  }
  return "not valued";
}

// Number, serial, face value and issue month, each followed by its blank.
std::string row_start(int64_t number, const char* serial, const char* face,
                      const std::string& issue) {
  std::string row;
  row.reserve(LIST_WIDTH + 16);
  append_right(row, std::to_string(number), NUMBER_WIDTH);
  row.push_back(' ');
  append_left(row, serial, SERIAL_WIDTH);
  row.push_back(' ');
  append_right(row, face, FACE_WIDTH);
  row.push_back(' ');
  append_left(row, issue.c_str(), MONTH_WIDTH);
  row.push_back(' ');
  return row;
}

// The maturity and the mark after the figures or the reason.
void append_row_end(std::string& row, const std::string& maturity, const char* mark) {
  row.push_back(' ');
  append_left(row, maturity.c_str(), MATURITY_WIDTH);
  row.push_back(' ');
  row.append(mark);
}

// The reasons note_status gives, and the list's own.

std::string dollars(int64_t cents) {
  std::string text = "$";
  text.append(cents_text(cents));
  return text;
}

}  // namespace

std::string list_line(std::string text) {
  text.resize(LIST_WIDTH, ' ');
  return text;
}

std::string list_headings() {
  std::string row;
  append_right(row, "No.", NUMBER_WIDTH);
  row.push_back(' ');
  append_left(row, "Serial", SERIAL_WIDTH);
  row.push_back(' ');
  append_right(row, "Face", FACE_WIDTH);
  row.push_back(' ');
  append_left(row, "Issued", MONTH_WIDTH);
  row.push_back(' ');
  append_right(row, "Value", FIGURE_WIDTH);
  row.push_back(' ');
  append_right(row, "Interest", FIGURE_WIDTH);
  append_row_end(row, "Maturity", "Status");
  return list_line(row);
}

std::string list_note_row(int64_t number, const NoteTexts& note, CalendarMonth redemption) {
  NoteStatus status = note_status(note, redemption);
  std::string row = row_start(number, note.serial, note.face_value, issue_text(note));
  if (status.standing == NoteStanding::NOT_VALUED) {
    append_left(row, status.short_reason, REASON_WIDTH);
  } else {
    NoteValue value = value_note(note, redemption);
    append_right(row, figure_text(value.current_value), FIGURE_WIDTH);
    row.push_back(' ');
    append_right(row, figure_text(value.interest_earned), FIGURE_WIDTH);
  }
  append_row_end(row, status.has_maturity ? month_text(status.maturity) : "",
                 mark_text(status.standing));
  return list_line(row);
}

std::string list_missing_row(int64_t number, const char* serial) {
  std::string row = row_start(number, serial, "", "");
  append_left(row, RECORD_MISSING_SHORT_REASON, REASON_WIDTH);
  append_row_end(row, "", mark_text(NoteStanding::NOT_VALUED));
  return list_line(row);
}

std::string list_totals_line(const RegisterTotals& totals) {
  const ReportTotals& valued = totals.valued;
  // Two blanks between the figures where they fit, one where they would not
  // (a register worth billions).
  std::string line;
  for (const char* gap : {"  ", " "}) {
    line = std::string("Totals: face ") + dollars(valued.face_value_cents) + gap + "value " +
           dollars(valued.current_value_cents) + gap + "interest " + dollars(valued.interest_cents);
    if (line.size() <= LIST_WIDTH) break;
  }
  return list_line(line);
}

std::string list_count_line(const RegisterTotals& totals) {
  std::string line = std::to_string(totals.notes) + (totals.notes == 1 ? " note" : " notes");
  if (totals.left_out == 0) return list_line(line + ", none left out of the totals.");
  line += "; " + std::to_string(totals.left_out) + " left out of the totals: ";
  // As many reasons as fit, the reason of most notes first.
  for (size_t i = 0; i < totals.reasons.size(); ++i) {
    std::string part =
        std::to_string(totals.reasons[i].notes) + " " + totals.reasons[i].short_reason;
    std::string separator = i == 0 ? "" : ", ";
    bool last = i + 1 == totals.reasons.size();
    // Room is kept for the ", ..." that says more reasons follow.
    if (line.size() + separator.size() + part.size() + (last ? 0 : 5) > LIST_WIDTH) {
      line += separator + "...";
      break;
    }
    line += separator + part;
  }
  return list_line(line);
}

std::string list_standing_line(const NoteTexts& note, CalendarMonth redemption) {
  NoteStatus status = note_status(note, redemption);
  std::string serial = std::string(note.serial) + ": ";
  if (status.standing == NoteStanding::NOT_VALUED)
    return list_line(serial + "not valued: " + status.reason + ".");
  std::string maturity = final_maturity_line(note, redemption);
  return list_line(serial +
                   (maturity.empty() ? std::string(mark_text(status.standing)) : maturity));
}
