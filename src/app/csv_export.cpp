// The CSV export. The entries come from the index checker's walk of
// notes.idx, which reads the file on its own, read-only, and vouches for
// the tree before any row is written; a damaged index is refused rather
// than exported in part. The all-notes report lists notes by issue month
// from a work index into which they go in serial order, each before the
// notes of its month already there, so that a month's notes come out by
// descending serial; the export gets the same order by sorting the walk,
// reversed, stably on the report's own sort key.
#include "app/csv_export.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/register_reading.h"
#include "index/index_check.h"
#include "notes/note_record.h"
#include "notes/note_register.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "valuation/note_valuation.h"
#include "valuation/redemption_values.h"
#include "valuation/sort_key.h"

const char* const CSV_EXPORT_HEADER =
    "Serial,Face value,Issue year,Issue month,Redemption month,Current value,Purchase price,"
    "Interest earned,Percent earned,Not valued because,Final maturity\r\n";

namespace {

struct ExportNote {
  NoteRecord record;
  char sort_key[8];
};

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

int64_t length_of(FileIo& io, const char* name) {
  int handle = io.open_read_only(name);
  if (handle <= 0) return -1;
  int64_t length = io.file_length(handle);
  io.close_file(handle);
  return length;
}

// The entries of notes.idx in walk order; false, with `refusal`, when the
// index is missing beside notes or fails its checks.
bool read_entries(FileIo& io, int data, std::vector<CheckedEntry>& entries, std::string& refusal) {
  bool exists = io.file_exists(NOTE_INDEX_FILE);
  // A missing or empty index beside an empty data file: a register with no
  // notes, which the next start completes.
  if (io.file_length(data) == 0 && (!exists || length_of(io, NOTE_INDEX_FILE) == 0)) return true;
  if (!exists) {
    refusal = "savnotes: notes.idx is missing; 'savnotes --check' tells more";
    return false;
  }
  // A file that cannot be opened or read (its permissions, a directory in
  // its place) says nothing of its bytes, so it is not called damaged.
  int index = io.open_read_only(NOTE_INDEX_FILE);
  if (index <= 0) {
    refusal =
        io.regular_file(NOTE_INDEX_FILE)
            ? "savnotes: notes.idx cannot be opened for reading; 'savnotes --check' tells more"
            : "savnotes: notes.idx is not a regular file";
    return false;
  }
  char first_byte;
  long got = io.read_at(index, 0, &first_byte, 1);
  io.close_file(index);
  if (got < 0) {
    refusal = "savnotes: notes.idx cannot be read; 'savnotes --check' tells more";
    return false;
  }
  if (!index_check(NOTE_INDEX_FILE, entries).empty()) {
    refusal = "savnotes: notes.idx is damaged; 'savnotes --check' lists the problems";
    return false;
  }
  return true;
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

int csv_export(int period, std::ostream& out, std::string& refusal) {
  return csv_export(period_month('0' + period), out, refusal);
}

int csv_export(CalendarMonth redemption, std::ostream& out, std::string& refusal) {
  FileIo& io = file_io();
  int data = register_open_shared(refusal);
  if (data <= 0) return 1;
  std::vector<CheckedEntry> entries;
  bool readable = true;
  // A whole journal holds a save that the next start completes, so
  // notes.idx is not yet what the user was told; a torn one is dropped and
  // leaves notes.idx as it is.
  JournalState journal = journal_state(io, NOTE_INDEX_FILE);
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
  readable = readable && read_entries(io, data, entries, refusal);

  std::vector<ExportNote> notes;
  std::vector<const CheckedEntry*> missing;
  for (auto it = entries.rbegin(); readable && it != entries.rend(); ++it) {
    ExportNote note;
    if (!read_note_record(data, it->rec_pos, note.record)) {
      missing.push_back(&*it);
      continue;
    }
    make_sort_key(note.record, note.sort_key);
    notes.push_back(note);
  }
  io.close_file(data);
  if (!readable) return 1;

  std::stable_sort(notes.begin(), notes.end(), [](const ExportNote& a, const ExportNote& b) {
    return std::strcmp(a.sort_key, b.sort_key) < 0;
  });
  out << CSV_EXPORT_HEADER;
  for (const ExportNote& note : notes) write_note(out, note.record, redemption);
  // Entries whose record is not in notes.dat are not on the report; they
  // come last, in serial order, so that none goes missing unnoticed.
  std::reverse(missing.begin(), missing.end());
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
