// The CSV export. The register is read through its read-only opening: the
// entries come from the index checker's walk of notes.idx, which vouches
// for the tree before any row is written. The notes are written in the
// all-notes report's order (notes/note_order.h). A register whose survey
// (app/record_survey.h) finds every entry sound is exported from one
// reading of notes.dat in file order and a second walk of the index, its
// rows' data filed by issue date in a work area; any other is exported
// entry by entry: only each note's record position is held, filed under
// its SortKey, and the records are read again, in file order a slice of
// rows at a time, as the rows are written. Both ways hold little memory
// for a register of any size and write the same bytes.
#include "app/command_line/csv_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/command_line/record_pages.h"
#include "app/command_line/record_survey.h"
#include "app/command_line/work_area.h"
#include "app/command_line/written_texts.h"
#include "notes/register/note_order.h"
#include "notes/register/note_record.h"
#include "notes/register/note_texts.h"
#include "notes/register/register_reading.h"
#include "platform/cp437.h"
#include "platform/journaled_file_io.h"
#include "platform/text_format.h"
#include "valuation/values/note_valuation.h"
#include "valuation/values/note_yield.h"
#include "valuation/values/redemption_table.h"
#include "valuation/values/redemption_values.h"

const char* const CSV_EXPORT_HEADER =
    "Serial,Face value,Issue year,Issue month,Redemption month,Current value,Purchase price,"
    "Interest earned,Percent earned,Not valued because,Final maturity,Still earns interest,"
    "Annual yield percent\r\n";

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
  return two_digits ? issue_year_text_in_full(text) : text;
}

// One write a row: the stream may be standard output, which costs a call
// for every insertion.
void write_row(std::ostream& out, const std::vector<std::string>& fields) {
  std::string row;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    row += csv_field(fields[i]);
  }
  row += "\r\n";
  out.write(row.data(), static_cast<std::streamsize>(row.size()));
}

// The month the note stops earning, "" when its issue month is no month in
// which Savings Notes were sold.
std::string final_maturity_text(const NoteTexts& texts) {
  CalendarMonth issue;
  if (!note_issue_month(texts, issue) || !notes_issued_in(issue)) return "";
  return month_text(final_maturity(issue));
}

// Whether the note earns interest in the month: "yes" before its final
// maturity, "no" from it on; empty, as its figures are, for a note not
// valued.
const char* earning_text(const NoteStatus& status) {
  switch (status.standing) {
    case NoteStanding::EARNING:
      return "yes";
    case NoteStanding::MATURED:
      return "no";
    case NoteStanding::NOT_VALUED:
      return "";
  }
  return "";
}

// The annual yield with two decimals; empty for a note not valued.
std::string yield_text(const NoteTexts& texts, const NoteValue& value, CalendarMonth redemption) {
  double percent = 0;
  if (!note_annual_yield(texts, value, redemption, percent)) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", percent);
  return text;
}

void write_note(std::ostream& out, const NoteRecord& record, CalendarMonth redemption) {
  NoteTexts texts = note_texts_of(record);
  NoteValue value = value_note(texts, redemption);
  NoteStatus status = note_status(texts, redemption, value);
  write_row(out, {as_shown(texts.serial),
                  value.valued ? std::to_string(value.face_value) : as_shown(texts.face_value),
                  as_shown(four_digit_year(texts.issue_year)), as_shown(texts.issue_month),
                  month_text(redemption), value.valued ? figure(value.current_value) : "",
                  value.valued ? figure(value.purchase_price) : "",
                  value.valued ? figure(value.interest_earned) : "",
                  value.valued ? figure(value.percent_earned) : "",
                  status.reason != nullptr ? status.reason : "", final_maturity_text(texts),
                  earning_text(status), yield_text(texts, value, redemption)});
}

// The SortKey of the records the entries name, learnt by reading notes.dat
// in large pieces, a page of records at a time, the first time an entry
// names a record of the page: the walk of the index, which meets the
// records in serial order, then reads none of them one by one, and nothing
// is read or held for pages no entry names, however long notes.dat is.
// Each key is held once and each record of a page read has its key's
// number, in two bytes; past as many keys as they can number (only a
// damaged notes.dat holds so many), the records of further keys are left to
// be read where an entry names them, so that the keys held are at most
// those of the notes exported.
class RecordSortKeys {
 public:
  static constexpr uint32_t UNKNOWN = UINT32_MAX;

  explicit RecordSortKeys(const RegisterReading& reg)
      : reg_(reg), records_(records_within_reach(whole_records_of(register_data_length(reg)))) {}

  // The key's number of the record at `position`; UNKNOWN when it lies off
  // the grid of whole records or could not be read with its page.
  uint32_t at(int32_t position) {
    if (!names_whole_record(position, records_)) return UNKNOWN;
    int64_t record = position / NOTE_RECORD_SIZE;
    if (!of_record_.held(record)) read_page(record);
    uint16_t number = of_record_.at(record);
    return number == NOT_HELD ? UNKNOWN : number;
  }

  uint32_t number_of(const NoteRecord& record) {
    char key[SORT_KEY_CAPACITY];
    make_sort_key(record, key);
    auto [it, added] = numbers_.emplace(key, static_cast<uint32_t>(numbers_.size()));
    return it->second;
  }

  // The keys' numbers in the keys' byte order.
  std::vector<uint32_t> numbers_in_order() const {
    std::vector<uint32_t> order;
    for (const auto& [key, number] : numbers_) order.push_back(number);
    return order;
  }
  size_t key_count() const { return numbers_.size(); }

 private:
  static constexpr uint16_t NOT_HELD = UINT16_MAX;
  // 65,000 bytes of notes.dat a read.
  using KeyNumbers = RecordPages<uint16_t, 2600>;

  void read_page(int64_t record) {
    std::vector<uint16_t>& numbers = of_record_.page_of(record);
    int64_t first = KeyNumbers::page_start(record);
    int64_t count = std::min<int64_t>(KeyNumbers::page_records(), records_ - first);
    piece_.resize(static_cast<size_t>(KeyNumbers::page_records()));
    long got = register_read_data(reg_, first * NOTE_RECORD_SIZE, piece_.data(),
                                  static_cast<size_t>(count) * NOTE_RECORD_SIZE);
    // Records a short read left out stay unknown and are read one by one.
    int64_t whole = got > 0 ? got / NOTE_RECORD_SIZE : 0;
    for (int64_t i = 0; i < whole; ++i) {
      char key[SORT_KEY_CAPACITY];
      make_sort_key(piece_[static_cast<size_t>(i)], key);
      auto it = numbers_.find(key);
      if (it == numbers_.end() && numbers_.size() < NOT_HELD)
        it = numbers_.emplace(key, static_cast<uint32_t>(numbers_.size())).first;
      if (it != numbers_.end()) numbers[static_cast<size_t>(i)] = static_cast<uint16_t>(it->second);
    }
  }

  const RegisterReading& reg_;
  int64_t records_;
  std::map<std::string, uint32_t> numbers_;
  KeyNumbers of_record_{NOT_HELD};
  std::vector<NoteRecord> piece_;
};

// The refusal for an index that cannot be exported; empty when it was read.
std::string index_refusal(IndexReading reading) {
  switch (reading) {
    case IndexReading::READ:
      return "";
    case IndexReading::MISSING:
      return format_text("savnotes: %s is missing; 'savnotes --check' tells more", NOTE_INDEX_FILE);
    case IndexReading::NOT_OPENED:
      return format_text("savnotes: %s cannot be opened for reading; 'savnotes --check' tells more",
                         NOTE_INDEX_FILE);
    case IndexReading::NOT_REGULAR:
      return format_text("savnotes: %s is not a regular file", NOTE_INDEX_FILE);
    case IndexReading::NOT_READ:
      return format_text("savnotes: %s cannot be read; 'savnotes --check' tells more",
                         NOTE_INDEX_FILE);
    case IndexReading::DAMAGED:
      return format_text("savnotes: %s is damaged; 'savnotes --check' lists the problems",
                         NOTE_INDEX_FILE);
  }
  return "";
}

// Closes the register, writes the rows of the entries whose record is not
// in notes.dat and sees the export out.
int finish_export(RegisterReading& reg, const std::vector<CheckedEntry>& missing,
                  CalendarMonth redemption, std::ostream& out, std::string& refusal) {
  register_close_reading(reg);
  // Entries whose record is not in notes.dat are not on the report; they
  // come last, in serial order, so that none goes missing unnoticed.
  for (const CheckedEntry& entry : missing)
    write_row(out,
              {as_shown(entry.key), "", "", "", month_text(redemption), "", "", "", "",
               format_text("no whole record at position %d of %s", entry.rec_pos, NOTE_DATA_FILE),
               "", "", ""});
  out.flush();
  if (!out) {
    refusal = "savnotes: the export cannot be written";
    return 1;
  }
  return 0;
}

// Each entry's record read where it lies: the way for any register, and the
// one a register the survey does not find sound is exported by.
int export_entry_by_entry(RegisterReading& reg, CalendarMonth redemption, std::ostream& out,
                          std::string& refusal) {
  // The report's order: by SortKey, and among notes of one key the later in
  // the walk first. Each key's positions are kept in walk order and written
  // from the back.
  RecordSortKeys sort_keys(reg);
  std::vector<std::vector<int32_t>> by_sort_key;
  std::vector<CheckedEntry> missing;
  register_walk_sound_entries(reg, [&](const char* key, int32_t position) {
    uint32_t number = sort_keys.at(position);
    if (number == RecordSortKeys::UNKNOWN) {
      // Past the whole records or not read in order: the record is read
      // where the entry says, as the full-screen program reads it. An entry
      // off the grid names no record and comes last with those past the end.
      NoteRecord record;
      if (!register_read_record(reg, position, record)) {
        missing.push_back({key, position});
        return;
      }
      number = sort_keys.number_of(record);
    }
    if (number >= by_sort_key.size()) by_sort_key.resize(sort_keys.key_count());
    by_sort_key[number].push_back(position);
  });

  out << CSV_EXPORT_HEADER;
  // The rows go in slices, the records of each read in file order.
  constexpr size_t SLICE_ROWS = 65536;
  std::vector<int32_t> slice;
  std::vector<NoteRecord> records;
  std::vector<bool> read;
  // Writes the rows of the slice; false when a record read a moment ago
  // no longer reads, which nothing should cause while the shared lock is
  // held: the export is then cut short rather than showing a row it could
  // not vouch for.
  auto write_slice = [&] {
    register_read_records(reg, slice, records, read);
    if (std::find(read.begin(), read.end(), false) != read.end()) return false;
    for (const NoteRecord& record : records) write_note(out, record, redemption);
    slice.clear();
    return true;
  };
  bool all_read = true;
  for (uint32_t number : sort_keys.numbers_in_order()) {
    if (number >= by_sort_key.size()) continue;
    const std::vector<int32_t>& positions = by_sort_key[number];
    for (auto it = positions.rbegin(); it != positions.rend() && all_read; ++it) {
      slice.push_back(*it);
      if (slice.size() == SLICE_ROWS) all_read = write_slice();
    }
  }
  if (all_read) all_read = write_slice();
  if (!all_read) {
    register_close_reading(reg);
    refusal = format_text("savnotes: %s cannot be read", NOTE_DATA_FILE);
    return 1;
  }
  return finish_export(reg, missing, redemption, out, refusal);
}

// What became of the export through the survey.
enum class Surveyed {
  WRITTEN,    // every row, from the work area
  NOT_TAKEN,  // nothing written: the register is to be exported entry by entry
  CUT_SHORT,  // rows written, then the work area could not be read back
};

// A row's data in the work area: one byte holding the serial's length and
// the face value's number, then the serial's bytes.
constexpr size_t ROW_DATA_MAX = 1 + SERIAL_MAX;
constexpr int LENGTH_BITS = 4;
static_assert(SERIAL_MAX < (1 << LENGTH_BITS));

// The export of a register whose survey found every entry sound: each
// entry's record then holds the entry's key as its serial and texts the
// dialogs write, so a row needs only the key and the record's face value
// and date numbers. notes.dat is read once, in file order, for the
// numbers (held two bytes a named record); a second walk of the index
// files each entry's row data in the work area under its date's place in
// the report's order, each part filled from its end, so that each part
// read from its start gives its notes later in the walk first, as the
// report lists them.
Surveyed export_surveyed(RegisterReading& reg, RecordSurvey& survey, CalendarMonth redemption,
                         std::ostream& out, size_t rows_in_memory) {
  const WrittenTexts& texts = WrittenTexts::get();
  if (texts.face_count() > (1 << (8 - LENGTH_BITS))) return Surveyed::NOT_TAKEN;
  // A part is a date's; were two dates to share a place, the row data
  // would not tell them apart.
  for (int place = 0; place < texts.sort_place_count(); ++place)
    if (texts.date_at_place(place) == WrittenTexts::NOT_WRITTEN) return Surveyed::NOT_TAKEN;
  int64_t whole_records = whole_records_of(register_data_length(reg));
  // Each named record's face value and date numbers, 0 where not known.
  RecordPages<uint16_t, 32768> numbers(0);
  std::vector<int64_t> part_sizes(static_cast<size_t>(texts.sort_place_count()), 0);
  survey.read_records(
      reg, whole_records, [&](int64_t record, const NoteRecord& note, int face, int date) {
        numbers.set(record, static_cast<uint16_t>(1 + date * texts.face_count() + face));
        part_sizes[static_cast<size_t>(texts.sort_place(date))] +=
            static_cast<int64_t>(1 + field_length(note.serial));
      });
  if (!survey.records_sound()) return Surveyed::NOT_TAKEN;

  WorkArea area(part_sizes, rows_in_memory);
  if (!area.usable()) return Surveyed::NOT_TAKEN;
  // The second walk must meet the entries the first met: one that does not
  // fit its part, or parts not filled, leave the way entry by entry.
  bool filed = true;
  register_walk_sound_entries(reg, [&](const char* key, int32_t position) {
    uint16_t number = filed ? numbers.at(position / NOTE_RECORD_SIZE) : 0;
    size_t length = std::strlen(key);
    if (number == 0 || length > SERIAL_MAX) {
      filed = false;
      return;
    }
    int date = (number - 1) / texts.face_count();
    int face = (number - 1) % texts.face_count();
    uint8_t row[ROW_DATA_MAX];
    row[0] = static_cast<uint8_t>(length | static_cast<size_t>(face) << LENGTH_BITS);
    std::memcpy(row + 1, key, length);
    filed = area.put_in_front(static_cast<size_t>(texts.sort_place(date)), row, 1 + length);
  });
  if (!area.finish_filling() || !filed) return Surveyed::NOT_TAKEN;

  out << CSV_EXPORT_HEADER;
  // Each part in pieces; a row's data that a piece cuts goes on from the
  // piece's start next time.
  std::vector<uint8_t> piece(64 * 1024);
  for (int place = 0; place < texts.sort_place_count(); ++place) {
    size_t part = static_cast<size_t>(place);
    int date = texts.date_at_place(place);
    int64_t offset = 0;
    size_t held = 0;
    while (offset < area.part_size(part) || held > 0) {
      long got = area.read(part, offset, piece.data() + held, piece.size() - held);
      if (got < 0 || (got == 0 && held > 0)) return Surveyed::CUT_SHORT;
      offset += got;
      held += static_cast<size_t>(got);
      size_t at = 0;
      while (at < held && at + 1 + (piece[at] & ((1 << LENGTH_BITS) - 1)) <= held) {
        size_t length = piece[at] & ((1 << LENGTH_BITS) - 1);
        int face = piece[at] >> LENGTH_BITS;
        NoteRecord record;
        texts.rebuild(record, reinterpret_cast<const char*>(&piece[at + 1]), length, face, date);
        write_note(out, record, redemption);
        at += 1 + length;
      }
      std::memmove(piece.data(), piece.data() + at, held - at);
      held -= at;
    }
  }
  return Surveyed::WRITTEN;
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

int csv_export(CalendarMonth redemption, std::ostream& out, std::string& refusal,
               const ExportWay& way) {
  RegisterReading reg;
  if (!register_open_for_reading(reg, refusal)) return 1;
  bool readable = true;
  // notes.idx is read as the next start leaves it: a whole journal
  // replayed, a torn one dropped. Beside a journal the next start refuses,
  // the register is not what the user was told, so nothing is written.
  if (reg.journal == JournalState::UNREADABLE || reg.journal == JournalState::FOREIGN) {
    std::string journal = journal_name_of(NOTE_INDEX_FILE);
    refusal =
        reg.journal == JournalState::UNREADABLE
            ? format_text("savnotes: %s cannot be read; 'savnotes --check' tells more",
                          journal.c_str())
            : format_text("savnotes: %s is not a journal of %s; 'savnotes --check' tells more",
                          journal.c_str(), NOTE_INDEX_FILE);
    readable = false;
  }
  // The walk that judges the index is also the survey's.
  RecordSurvey survey;
  if (readable) {
    refusal = index_refusal(register_judge_index(
        reg, [&](const char* key, int32_t position) { survey.add_entry(key, position); }));
    readable = refusal.empty();
  }
  if (!readable) {
    register_close_reading(reg);
    return 1;
  }
  if (!way.entry_by_entry) {
    switch (export_surveyed(reg, survey, redemption, out, way.rows_in_memory)) {
      case Surveyed::WRITTEN:
        return finish_export(reg, {}, redemption, out, refusal);
      case Surveyed::CUT_SHORT:
        register_close_reading(reg);
        refusal = "savnotes: the export's work file cannot be read";
        return 1;
      case Surveyed::NOT_TAKEN:
        break;
    }
  }
  return export_entry_by_entry(reg, redemption, out, refusal);
}
