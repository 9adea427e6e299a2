// The texts the reports put out: a note's line on the screen and on paper,
// the printed page heading and the totals, laid out so that every field
// stands under its column heading. A text longer than its field widens the
// line rather than being cut.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "valuation/values/note_valuation.h"
#include "valuation/values/report_totals.h"

// The month name a line shows; "???" for a note that could not be valued,
// so that a damaged record stands out on the report.
const char* shown_month_name(const NoteTexts& note, const NoteValue& value);
// A note's line in the report window, from window column 2.
std::string screen_note_line(const NoteTexts& note, const NoteValue& value);
// A note's printed line, ended by its line feed.
std::string printed_note_line(const NoteTexts& note, const NoteValue& value);
// Whether the reports show where each note stands in `redemption`: the
// month on the screen, the mark of a note that has reached final maturity,
// the reason of one not valued and what the totals leave out. Only in the
// months after the six built-in ones, which keep the look they always had.
bool shows_note_standing(CalendarMonth redemption);

// A note's lines where the reports show its standing: as above for a
// valued note, but that each carries the note's mark (the printed line in
// its column 4, the screen line in its first, so that it starts in the
// window's first column); a note not valued shows the short reason of
// `status` from its month's column on, in place of "???" and its figures.
std::string screen_note_line(const NoteTexts& note, const NoteValue& value,
                             const NoteStatus& status);
std::string printed_note_line(const NoteTexts& note, const NoteValue& value,
                              const NoteStatus& status);
// '*' for a note that has reached final maturity, a blank for any other.
char standing_mark(const NoteStatus& status);
// What the mark means, once on each screen and page that shows it.
extern const char* const MATURED_LEGEND;
// "Left out of the totals: 2 notes not valued ($50.00 face value)"; ""
// when every note was valued.
std::string left_out_text(const ReportTotals& totals);

// The note number beside a screen line, right-aligned in four columns, five
// from 10,000 on; from 100,000 on its last four digits behind an apostrophe
// ("'3456"), so that it never reaches the window's frame.
std::string note_number_text(int32_t note_count);

// The 10-line page heading of a printed report for the redemption month,
// each line ending in a line feed; the month is named "Nov 1991".
std::string report_heading_text(CalendarMonth redemption);

// The single-note report's line under the note, for a redemption month after
// the built-in ones: when the note reaches its final maturity or, from then
// on, that it reached it and earns no more interest. "" for a note whose
// issue month is no month in which Savings Notes were sold.
std::string final_maturity_line(const NoteTexts& note, CalendarMonth redemption);

// The four totals under the screen columns, in order: face value, current
// value and interest (each with its "$") and the percent of the totals.
struct ScreenTotalTexts {
  std::string face_value, current_value, interest_earned, percent_earned;
};
ScreenTotalTexts screen_total_texts(const ReportTotals& totals);

// One figure of the screen totals row and the screen column it starts at.
struct PlacedText {
  int col;
  std::string text;
};
// The four screen totals, in the order above, placed on a row `row_width`
// columns wide. Each stands at its column under the report (21, 44, 54, 65)
// where it fits; one too wide for its column pushes the next figures right,
// one blank after it, and a row that would then run past its width is pulled
// back left, the figures still a blank apart. No figure is ever cut. Each
// text carries the blanks that clear its field (and at least one after it).
std::array<PlacedText, 4> screen_totals_row(const ReportTotals& totals, int row_width);
// The dashes, an empty line and the totals line of a printed report, then
// each of `lines_under` on a line of its own from column 6, ending with the
// one blank that starts the next line.
std::string printed_totals_block(const ReportTotals& totals,
                                 const std::vector<std::string>& lines_under = {});
