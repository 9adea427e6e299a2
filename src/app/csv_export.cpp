// The CSV export. The register is read through its read-only opening: the
// entries come from the index checker's walk of notes.idx, which vouches
// for the tree before any row is written, and the notes are put in the
// all-notes report's order by the code that defines it.
#include "app/csv_export.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "notes/note_order.h"
#include "notes/note_record.h"
#include "notes/register_reading.h"
#include "platform/cp437.h"
#include "valuation/note_valuation.h"
#include "valuation/redemption_table.h"
#include "valuation/redemption_values.h"

const char* const CSV_EXPORT_HEADER =
    "Serial,Face value,Issue year,Issue month,Redemption month,Current value,Purchase price,"
    "Interest earned,Percent earned,Not valued because,Final maturity\r\n";

namespace {

std::string figure(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

// A stored text as UTF-8: the register holds code page 437 bytes, as typed
// at the screen, and each is written as the character the screen shows for
// it, control bytes included (0x01 is the smiling face there too).
std::string as_shown(const std::string& stored) {
  std::string text;
  for (char byte : stored) append_utf8(text, cp437_glyph(static_cast<uint8_t>(byte)));
  return text;
}

// A year the entry dialogs store ("67") in four digits; anything else as
// it is stored, so that a damaged text shows.
std::string four_digit_year(const char* text) {
  bool two_digits = std::strlen(text) == 2 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' &&
                    text[1] <= '9';
  return two_digits ? std::string("19") + text : text;
}

void write_row(std::ostream& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    out << csv_field(fields[i]);
  }
  out << "\r\n";
}

// The month the note stops earning, "" when its issue month is no month in
// which Savings Notes were sold.
std::string final_maturity_text(const NoteTexts& texts) {
  CalendarMonth issue;
  if (!note_issue_month(texts, issue) || !notes_issued_in(issue)) return "";
  return month_text(final_maturity(issue));
}

void write_note(std::ostream& out, const NoteRecord& record, CalendarMonth redemption) {
  NoteTexts texts = note_texts_of(record);
  NoteValue value = value_note(texts, redemption);
  const char* problem = value.valued ? nullptr : note_value_problem(texts, redemption);
  if (!value.valued && problem == nullptr) problem = "it cannot be valued";
  write_row(out, {as_shown(texts.serial),
                  value.valued ? std::to_string(value.face_value) : as_shown(texts.face_value),
                  as_shown(four_digit_year(texts.issue_year)), as_shown(texts.issue_month),
                  month_text(redemption), value.valued ? figure(value.current_value) : "",
                  value.valued ? figure(value.purchase_price) : "",
                  value.valued ? figure(value.interest_earned) : "",
                  value.valued ? figure(value.percent_earned) : "", problem ? problem : "",
                  final_maturity_text(texts)});
}

// The refusal for an index that cannot be exported; empty when it was read.
std::string index_refusal(IndexReading reading) {
  switch (reading) {
    case IndexReading::READ:
      return "";
    case IndexReading::MISSING:
      return "savnotes: notes.idx is missing; 'savnotes --check' tells more";
    case IndexReading::NOT_OPENED:
      return "savnotes: notes.idx cannot be opened for reading; 'savnotes --check' tells more";
    case IndexReading::NOT_REGULAR:
      return "savnotes: notes.idx is not a regular file";
    case IndexReading::NOT_READ:
      return "savnotes: notes.idx cannot be read; 'savnotes --check' tells more";
    case IndexReading::DAMAGED:
      return "savnotes: notes.idx is damaged; 'savnotes --check' lists the problems";
  }
  return "";
}

}  // namespace

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

int csv_export(CalendarMonth redemption, std::ostream& out, std::string& refusal) {
  RegisterReading reg;
  if (!register_open_for_reading(reg, refusal)) return 1;
  std::vector<CheckedEntry> entries;
  bool readable = true;
  // A whole journal holds a save that the next start completes, so
  // notes.idx is not yet what the user was told; a torn one is dropped and
  // leaves notes.idx as it is.
  JournalState journal = register_journal_state();
  if (journal == JournalState::COMPLETE) {
    refusal =
        "savnotes: notes.idx-journal holds a save cut short; start savnotes once to finish it";
    readable = false;
  } else if (journal == JournalState::UNREADABLE || journal == JournalState::FOREIGN) {
    refusal = journal == JournalState::UNREADABLE
                  ? "savnotes: notes.idx-journal cannot be read; 'savnotes --check' tells more"
                  : "savnotes: notes.idx-journal is not a journal of notes.idx; 'savnotes --check' "
                    "tells more";
    readable = false;
  }
  if (readable) {
    refusal = index_refusal(register_read_entries(reg, entries));
    readable = refusal.empty();
  }
  if (!readable) {
    register_close_reading(reg);
    return 1;
  }

  std::vector<NoteRecord> notes;
  std::vector<const CheckedEntry*> missing;
  for (const CheckedEntry& entry : entries) {
    NoteRecord record;
    if (register_read_record(reg, entry.rec_pos, record))
      notes.push_back(record);
    else
      missing.push_back(&entry);
  }
  register_close_reading(reg);

  put_in_report_order(notes);
  out << CSV_EXPORT_HEADER;
  for (const NoteRecord& note : notes) write_note(out, note, redemption);
  // Entries whose record is not in notes.dat are not on the report; they
  // come last, in serial order, so that none goes missing unnoticed.
  for (const CheckedEntry* entry : missing)
    write_row(
        out,
        {as_shown(entry->key), "", "", "", month_text(redemption), "", "", "", "",
         "no whole record at position " + std::to_string(entry->rec_pos) + " of notes.dat", ""});
  out.flush();
  if (!out) {
    refusal = "savnotes: the export cannot be written";
    return 1;
  }
  return 0;
}
