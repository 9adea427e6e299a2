// Formatting of report lines, headings and totals. Figures are printed from
// double-precision copies of the single-precision results, rounded to cents
// by the two-decimal conversion; totals are printed from their cents.
#include "valuation/values/report_lines.h"

#include <algorithm>
#include <cstdio>

#include "notes/register/note_texts.h"
#include "platform/text_format.h"
#include "valuation/values/line_text.h"
#include "valuation/values/redemption_table.h"
#include "valuation/values/redemption_values.h"

namespace {

std::string dollars(int64_t cents) {
  std::string text = "$";
  text.append(cents_text(cents));
  return text;
}

}  // namespace

const char* shown_month_name(const NoteTexts& note, const NoteValue& value) {
  const char* name = month_name(note.issue_month);
  return value.valued && name != nullptr ? name : "???";
}

namespace {

// Where the two note lines differ: what comes before the serial and before
// the face value, the widths of four fields, the line's end, whether a
// stored text's control bytes are written as visible pairs (on the screen
// every byte is a glyph, on paper a control byte would act), and which
// character of the lead is the note's mark where the line shows one. The
// line is made piece by piece, as printf would make
// "<lead>%-13s<before_face>%-7s 19%-<year>s %-<month>s %-9.2f %-<interest>.2f
// %-<percent>.2f<end>": a report makes one per note.
struct NoteLineLayout {
  const char* lead;
  const char* before_face;
  int year_width, month_width, interest_width, percent_width;
  const char* end;
  bool controls_shown;
  size_t mark_at;
};

constexpr NoteLineLayout SCREEN_LINE = {"", " ", 5, 6, 9, 4, "", false, 0};
// From the window's first column, the mark's.
constexpr NoteLineLayout SCREEN_MARKED_LINE = {" ", " ", 5, 6, 9, 4, "", false, 0};
constexpr NoteLineLayout PRINTED_LINE = {"     ", " $", 6, 7, 11, 6, "\n", true, 3};

// `status` is nullptr where the reports show no standing. Where they do,
// the lead carries the note's mark, and a note not valued has its reason
// from the month's column to the line's end.
std::string note_line(const NoteTexts& note, const NoteValue& value, const NoteLineLayout& layout,
                      const NoteStatus* status) {
  std::string line;
  line.reserve(96);
  auto append_stored = layout.controls_shown ? append_left_visible : append_left;
  line.append(layout.lead);
  if (status != nullptr) line[layout.mark_at] = standing_mark(*status);
  append_stored(line, note.serial, 13);
  line.append(layout.before_face);
  append_stored(line, note.face_value, 7);
  line.push_back(' ');
  line.append(ISSUE_CENTURY);
  append_stored(line, note.issue_year, layout.year_width);
  line.push_back(' ');
  if (status != nullptr && !value.valued) {
    line.append("not valued: ");
    line.append(status->short_reason);
    line.append(layout.end);
    return line;
  }
  append_left(line, shown_month_name(note, value), layout.month_width);
  line.push_back(' ');
  append_fixed2_left(line, value.current_value, 9);
  line.push_back(' ');
  append_fixed2_left(line, value.interest_earned, layout.interest_width);
  line.push_back(' ');
  append_fixed2_left(line, value.percent_earned, layout.percent_width);
  line.append(layout.end);
  return line;
}

}  // namespace

std::string screen_note_line(const NoteTexts& note, const NoteValue& value) {
  return note_line(note, value, SCREEN_LINE, nullptr);
}

std::string printed_note_line(const NoteTexts& note, const NoteValue& value) {
  return note_line(note, value, PRINTED_LINE, nullptr);
}

bool shows_note_standing(CalendarMonth redemption) { return redemption > LAST_BUILT_IN_MONTH; }

std::string screen_note_line(const NoteTexts& note, const NoteValue& value,
                             const NoteStatus& status) {
  return note_line(note, value, SCREEN_MARKED_LINE, &status);
}

std::string printed_note_line(const NoteTexts& note, const NoteValue& value,
                              const NoteStatus& status) {
  return note_line(note, value, PRINTED_LINE, &status);
}

char standing_mark(const NoteStatus& status) {
  return status.standing == NoteStanding::MATURED ? '*' : ' ';
}

const char* const MATURED_LEGEND = "* has reached final maturity and earns no more interest";

std::string left_out_text(const ReportTotals& totals) {
  if (totals.not_valued_count == 0) return "";
  std::string text = "Left out of the totals: " + std::to_string(totals.not_valued_count) +
                     (totals.not_valued_count == 1 ? " note" : " notes") + " not valued (" +
                     dollars(totals.not_valued_face_cents) + " face value)";
  return text;
}

std::string note_number_text(int32_t note_count) {
  // The left margin holds five columns before the window's frame: from
  // 100,000 on a number keeps its last four digits behind an apostrophe,
  // as a year drops its century ('3456 for 123,456).
  if (note_count >= 100000) return format_text("'%04d", note_count % 10000);
  return format_text("%4d", note_count);
}

// A built-in month is named by the period text of its key, any other by
// the month's text; both read "Nov 1991".
std::string report_heading_text(CalendarMonth redemption) {
  int period = period_key(redemption);
  std::string month = period != 0 ? redemption_period_text(period) : month_text(redemption);
  return "\n\n                       Savings Note Interest Earned Report\n"
         "\n"
         "                         For the Period Ending " +
         month +
         " \n\n\n     Serial        Face     Year    Month    Current   Interest    Percent\n"
         "     Number        Value    Purch   Purch    Value     Earned      Earned\n"
         "     -----------   ------   -----   -----    --------  --------    -------\n";
}

std::string final_maturity_line(const NoteTexts& note, CalendarMonth redemption) {
  CalendarMonth issue;
  if (!note_issue_month(note, issue) || !notes_issued_in(issue)) return "";
  CalendarMonth maturity = final_maturity(issue);
  if (maturity > redemption) return "Reaches final maturity in " + month_text(maturity) + ".";
  return "Reached final maturity in " + month_text(maturity) + "; earns no more interest.";
}

ScreenTotalTexts screen_total_texts(const ReportTotals& totals) {
  return {format_text("%-10s", dollars(totals.face_value_cents).c_str()),
          format_text("%-10s", dollars(totals.current_value_cents).c_str()),
          format_text("%-10s", dollars(totals.interest_cents).c_str()),
          format_text("%-7.2f", totals.percent_earned)};
}

namespace {

constexpr int TOTALS_FIGURES = 4;

// The length of a figure's text without the blanks after it.
int figure_length(const std::string& padded) {
  size_t last = padded.find_last_not_of(' ');
  return last == std::string::npos ? 0 : static_cast<int>(last) + 1;
}

// Where the totals' figures start, screen and paper alike: each at its own
// column under the report, or a blank after the figure before it when that
// one reaches past, so that no two figures ever run together.
void place_figures_apart(const int (&homes)[TOTALS_FIGURES], const int (&lengths)[TOTALS_FIGURES],
                         int (&cols)[TOTALS_FIGURES]) {
  for (int i = 0; i < TOTALS_FIGURES; ++i) {
    cols[i] = homes[i];
    if (i > 0) cols[i] = std::max(cols[i], cols[i - 1] + lengths[i - 1] + 1);
  }
}

}  // namespace

std::string printed_totals_block(const ReportTotals& totals,
                                 const std::vector<std::string>& lines_under) {
  std::string block = "    ";
  block.append(68, '-');
  block.append("\n\n");
  // The face value's "$" in column 20, the current value's in 45, the
  // interest's in 55 and the percent from 68, under the note lines; the
  // percent's field is 10 columns wide.
  constexpr int HOME_COLUMNS[TOTALS_FIGURES] = {20, 45, 55, 68};
  const std::string figures[TOTALS_FIGURES] = {
      dollars(totals.face_value_cents), dollars(totals.current_value_cents),
      dollars(totals.interest_cents), format_text("%.2f", totals.percent_earned)};
  int lengths[TOTALS_FIGURES], cols[TOTALS_FIGURES];
  for (int i = 0; i < TOTALS_FIGURES; ++i) lengths[i] = static_cast<int>(figures[i].size());
  place_figures_apart(HOME_COLUMNS, lengths, cols);
  size_t line_start = block.size();
  for (int i = 0; i < TOTALS_FIGURES; ++i) {
    block.resize(line_start + static_cast<size_t>(cols[i] - 1), ' ');
    block.append(figures[i]);
  }
  block.resize(std::max(block.size(), line_start + static_cast<size_t>(cols[3] - 1 + 10)), ' ');
  block.append("\n");
  for (const std::string& line : lines_under) block.append("     ").append(line).append("\n");
  block.append(" ");
  return block;
}

std::array<PlacedText, 4> screen_totals_row(const ReportTotals& totals, int row_width) {
  ScreenTotalTexts texts = screen_total_texts(totals);
  const std::string* padded[4] = {&texts.face_value, &texts.current_value, &texts.interest_earned,
                                  &texts.percent_earned};
  constexpr int HOME_COLUMNS[TOTALS_FIGURES] = {21, 44, 54, 65};
  int cols[TOTALS_FIGURES], lengths[TOTALS_FIGURES];
  for (int i = 0; i < TOTALS_FIGURES; ++i) lengths[i] = figure_length(*padded[i]);
  place_figures_apart(HOME_COLUMNS, lengths, cols);
  // From the right: each figure ends by its limit, the one before it ends a
  // blank earlier still.
  int limit = row_width;
  for (int i = 3; i >= 0; --i) {
    if (cols[i] + lengths[i] - 1 > limit) cols[i] = std::max(1, limit - lengths[i] + 1);
    limit = cols[i] - 2;
  }
  std::array<PlacedText, 4> row;
  for (int i = 0; i < 4; ++i) {
    // The field's own blanks, one after a figure that fills it, none past
    // the next figure's start or the row's end.
    int end = i < 3 ? cols[i + 1] - 1 : row_width;
    int width = std::max(static_cast<int>(padded[i]->size()), lengths[i] + 1);
    width = std::max(lengths[i], std::min(width, end - cols[i] + 1));
    std::string text = padded[i]->substr(0, static_cast<size_t>(lengths[i]));
    text.resize(static_cast<size_t>(width), ' ');
    row[static_cast<size_t>(i)] = PlacedText{cols[i], text};
  }
  return row;
}
