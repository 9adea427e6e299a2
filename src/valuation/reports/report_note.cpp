// One note of a report. The note buffer is cleared by a failed read, so a
// missing record can never be shown with the previous note's data; a note
// the table cannot value is still listed, with its stored texts, "???" for
// its month and zeros in the built-in months, and in a later month with the
// reason in their place, so that it is visible on the report. In a later
// month a note that has reached final maturity carries its mark.
#include "valuation/reports/report_note.h"

#include <string>

#include "console/console.h"
#include "notes/register/note_register.h"
#include "valuation/values/report_lines.h"
#include "window/attributes.h"
#include "window/screen.h"
#include "window/window_text.h"

void report_note(const IndexEntry& entry, CalendarMonth redemption, int output, int line_index,
                 ReportTotals& totals, int data_file) {
  NoteRecord& buffer = note_register().note_buffer;
  if (!read_note_record(data_file, entry.rec_pos, buffer)) {
    standard_output("Seek error - data file");
    return;
  }
  NoteTexts texts = note_texts_of(buffer);
  NoteValue value = value_note(texts, redemption);
  add_note_to_totals(totals, value);
  bool standing = shows_note_standing(redemption);
  NoteStatus status;
  if (standing) {
    status = note_status(texts, redemption, value);
    if (status.standing == NoteStanding::MATURED) ++totals.matured_count;
  }

  if (output == OUTPUT_SCREEN) {
    std::string number = note_number_text(totals.note_count);
    write_text_at(line_index + 6, 1, ATTR_BLACK_ON_GREY, number.c_str());
    if (standing) {
      write_in_window(line_index + 2, 1, screen_note_line(texts, value, status).c_str());
    } else {
      write_in_window(line_index + 2, 2, screen_note_line(texts, value).c_str());
    }
    write_text_at(line_index + 6, 74, ATTR_BLACK_ON_GREY, number.c_str());
  } else {
    printer((standing ? printed_note_line(texts, value, status) : printed_note_line(texts, value))
                .c_str());
  }
}
