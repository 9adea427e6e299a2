// The CSV import, in three steps: the file read and every row checked
// (ImportRows), the rows matched against the notes already registered, and
// the new notes added in one commit.
#include "app/command_line/csv_import.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "app/command_line/csv_reader.h"
#include "app/command_line/import_fields.h"
#include "app/command_line/shown_text.h"
#include "notes/register/full_disk.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/text_format.h"

namespace {

// The columns an import reads, as the export's header names them.
enum Needed { SERIAL, FACE_VALUE, ISSUE_YEAR, ISSUE_MONTH, NEEDED_COUNT };
const char* const NEEDED_NAMES[NEEDED_COUNT] = {"Serial", "Face value", "Issue year",
                                                "Issue month"};
// The export's column that says why a note has no figures: a row with it
// and with no face value, year or month is a note whose record could not
// be read, which the export lists last and an import passes over.
const char* const REASON_NAME = "Not valued because";
constexpr size_t NO_COLUMN = SIZE_MAX;

// The file can name no more notes than notes.dat has positions for.
constexpr size_t MOST_ROWS = INT32_MAX / NOTE_RECORD_SIZE;

std::string plural(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The file's errors as messages: the first few in full, all of them counted.
class ErrorList {
 public:
  explicit ErrorList(const std::string& file_name) : file_name_(file_name) {}

  void add(int64_t line, const std::string& column, const std::string& what) {
    if (lines_.size() < IMPORT_ERRORS_SHOWN)
      lines_.push_back(file_name_ + ":" + std::to_string(line) + ": " + column + ": " + what);
    ++count_;
  }
  size_t count() const { return count_; }
  // Errors counted but not shown, the first few being named already.
  void count_more(size_t n) { count_ += n; }

  // The lines shown and the one that counts them.
  std::vector<std::string> lines() const {
    std::vector<std::string> all = lines_;
    std::string last = "savnotes: " + plural(count_, "error", "errors") + " in " + file_name_;
    if (count_ > lines_.size()) last += " (the first " + std::to_string(lines_.size()) + " shown)";
    all.push_back(last + "; nothing was imported");
    return all;
  }

 private:
  const std::string& file_name_;
  std::vector<std::string> lines_;
  size_t count_ = 0;
};

// The line of each record's row, held as the rows where the lines do not
// simply go on by one (a field over several lines, an empty line, a row
// left out): nothing for most files, however long.
class RowLines {
 public:
  void add(uint32_t row, int64_t line) {
    if (starts_.empty() || line != line_of(row)) starts_.push_back({row, line});
  }
  // REQUIRES: the row was added.
  int64_t line_of(uint32_t row) const {
    auto after = std::upper_bound(starts_.begin(), starts_.end(), row,
                                  [](uint32_t r, const Start& s) { return r < s.row; });
    const Start& start = *(after - 1);
    return start.line + (row - start.row);
  }

 private:
  struct Start {
    uint32_t row;
    int64_t line;
  };
  std::vector<Start> starts_;
};

// Where the header put each column the import reads.
struct Columns {
  size_t count = 0;  // fields the header has
  size_t needed[NEEDED_COUNT] = {NO_COLUMN, NO_COLUMN, NO_COLUMN, NO_COLUMN};
  size_t reason = NO_COLUMN;
  std::vector<std::string> names;  // as the header has them, for messages
};

// The first step: reads the rows the reader gives, the header first, and
// keeps every note that checks out as its record, with its line.
class ImportRows : public CsvSink {
 public:
  explicit ImportRows(ErrorList& errors) : errors_(errors) {}

  // The header could not be read or names no column the import needs: no
  // row after it can be read, so reading goes no further.
  bool stopped() const { return stopped_; }
  bool header_read() const { return header_read_; }

  std::vector<NoteRecord> records;
  RowLines lines;              // of each record's row
  size_t unreadable_rows = 0;  // export rows of notes whose record could not be read

  void csv_row(int64_t line, const std::vector<std::string_view>& fields) override {
    if (stopped_) return;
    if (!header_read_) {
      read_header(line, fields);
      return;
    }
    if (fields.size() != columns_.count) {
      std::string counts = "the row has " + plural(fields.size(), "field", "fields") +
                           ", the header " + std::to_string(columns_.count);
      errors_.add(line, column_name(std::min(fields.size(), columns_.count)), counts);
      return;
    }
    if (names_no_record(fields)) {
      ++unreadable_rows;
      return;
    }
    NoteRecord note{};
    bool sound = true;
    using Reader = std::string (*)(std::string_view, NoteRecord&);
    const Reader readers[NEEDED_COUNT] = {import_serial, import_face_value, import_issue_year,
                                          import_issue_month};
    for (int k = 0; k < NEEDED_COUNT; ++k) {
      std::string problem = readers[k](fields[columns_.needed[k]], note);
      if (!problem.empty()) {
        errors_.add(line, NEEDED_NAMES[k], problem);
        sound = false;
      }
    }
    if (!sound) return;
    if (records.size() == MOST_ROWS) {
      errors_.add(
          line, "row",
          "the file holds more notes than a register can (" + std::to_string(MOST_ROWS) + ")");
      stopped_ = true;
      return;
    }
    lines.add(static_cast<uint32_t>(records.size()), line);
    records.push_back(note);
  }

  void csv_error(const CsvError& error) override {
    if (stopped_) return;
    if (!header_read_) {
      // A header is there, but no column can be told from it.
      header_read_ = true;
      errors_.add(error.line, "header", csv_problem_text(error.problem));
      stopped_ = true;
      return;
    }
    errors_.add(error.line, column_name(error.field), csv_problem_text(error.problem));
  }

 private:
  void read_header(int64_t line, const std::vector<std::string_view>& fields) {
    header_read_ = true;
    columns_.count = fields.size();
    std::string needed_keys[NEEDED_COUNT];
    for (int k = 0; k < NEEDED_COUNT; ++k) needed_keys[k] = import_column_key(NEEDED_NAMES[k]);
    std::string reason_key = import_column_key(REASON_NAME);
    for (size_t i = 0; i < fields.size(); ++i) {
      columns_.names.emplace_back(fields[i]);
      std::string key = import_column_key(fields[i]);
      for (int k = 0; k < NEEDED_COUNT; ++k) {
        if (key != needed_keys[k]) continue;
        if (columns_.needed[k] != NO_COLUMN) {
          errors_.add(line, "header",
                      std::string(NEEDED_NAMES[k]) + " is named twice, as columns " +
                          std::to_string(columns_.needed[k] + 1) + " and " + std::to_string(i + 1));
          stopped_ = true;
        }
        columns_.needed[k] = i;
      }
      if (key == reason_key && columns_.reason == NO_COLUMN) columns_.reason = i;
    }
    for (int k = 0; k < NEEDED_COUNT; ++k) {
      if (columns_.needed[k] != NO_COLUMN) continue;
      errors_.add(line, "header", std::string("no ") + NEEDED_NAMES[k] + " column");
      stopped_ = true;
    }
  }

  // A column as a message names it: the needed ones by their own names,
  // others as the header has them, and a field past the header's by its
  // number.
  std::string column_name(size_t field) const {
    for (int k = 0; k < NEEDED_COUNT; ++k)
      if (columns_.needed[k] == field) return NEEDED_NAMES[k];
    if (field < columns_.names.size() && !columns_.names[field].empty())
      return shown_text(columns_.names[field]);
    return "field " + std::to_string(field + 1);
  }

  // No face value, year or month, and a reason given for the missing
  // figures: what the export writes for an entry whose record is not in
  // notes.dat.
  bool names_no_record(const std::vector<std::string_view>& fields) const {
    if (columns_.reason == NO_COLUMN || fields[columns_.reason].empty()) return false;
    return fields[columns_.needed[FACE_VALUE]].empty() &&
           fields[columns_.needed[ISSUE_YEAR]].empty() &&
           fields[columns_.needed[ISSUE_MONTH]].empty();
  }

  ErrorList& errors_;
  Columns columns_;
  bool header_read_ = false;
  bool stopped_ = false;
};

// The rows' order by serial, and among rows of one serial by their order in
// the file. Sorted on the serial's first eight bytes held beside each row,
// so that most comparisons touch no record.
std::vector<uint32_t> serial_order(const std::vector<NoteRecord>& records) {
  struct Item {
    uint64_t prefix;
    uint32_t row;
  };
  std::vector<Item> items(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    uint64_t prefix = 0;
    for (int b = 0; b < 8; ++b)
      prefix = prefix << 8 | static_cast<unsigned char>(records[i].serial[b]);
    items[i] = {prefix, static_cast<uint32_t>(i)};
  }
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    int rest =
        std::memcmp(records[a.row].serial + 8, records[b.row].serial + 8, SERIAL_MAX + 1 - 8);
    return rest != 0 ? rest < 0 : a.row < b.row;
  });
  std::vector<uint32_t> order(records.size());
  for (size_t i = 0; i < items.size(); ++i) order[i] = items[i].row;
  return order;
}

bool same_serial(const NoteRecord& a, const NoteRecord& b) {
  return std::memcmp(a.serial, b.serial, sizeof a.serial) == 0;
}

// A note's data beside its serial, as stored texts; a damaged record's
// fields are read only up to their width.
struct NoteData {
  std::string face_value, issue_year, issue_month;
  bool operator==(const NoteData&) const = default;
};

template <size_t WIDTH>
std::string field_text(const char (&field)[WIDTH]) {
  return std::string(field, field_length(field));
}

NoteData data_of(const NoteRecord& note) {
  return {field_text(note.face_value), field_text(note.issue_year), field_text(note.issue_month)};
}

// "face value 100, issued 5/1968": a registered note's data in a message.
std::string data_text(const NoteData& data) {
  return "face value " + shown_text(data.face_value) + ", issued " + shown_text(data.issue_month) +
         "/19" + shown_text(data.issue_year);
}

// One registered data of a serial: how often it is registered, and how many
// of those the file's rows have not yet met.
struct Registered {
  NoteData data;
  size_t unmet;
};

// The notes of `serial` in the register as it stood before the import.
std::vector<Registered> registered_with(const NoteRecord& serial) {
  std::vector<Registered> found;
  NoteRegister& reg = note_register();
  IndexEntry entry;
  std::memcpy(entry.key, serial.serial, sizeof serial.serial);
  if (index_find(entry, reg.note_index) != 1) return found;
  do {
    NoteRecord record;
    // An entry whose record cannot be read names no data any row can match.
    NoteData data;
    if (read_note_record(reg.note_file, entry.rec_pos, record)) data = data_of(record);
    auto same = std::find_if(found.begin(), found.end(),
                             [&](const Registered& r) { return r.data == data; });
    if (same == found.end())
      found.push_back({data, 1});
    else
      ++same->unmet;
  } while (index_next(entry, reg.note_index) == 1 &&
           std::strncmp(entry.key, serial.serial, sizeof serial.serial) == 0);
  return found;
}

// The second step: which rows are notes already registered (`skip`), and
// the rows whose serial is registered only with other data (`conflicts`),
// which are errors; only their numbers are held, since every row of a
// large file may be one.
// The register is read in serial order, one find for each serial of the
// file.
size_t match_registered(const ImportRows& rows, const std::vector<uint32_t>& order,
                        bool allow_duplicates, std::vector<bool>& skip,
                        std::vector<uint32_t>& conflicts) {
  const std::vector<NoteRecord>& records = rows.records;
  size_t skipped = 0;
  skip.assign(records.size(), false);
  for (size_t start = 0; start < order.size();) {
    const NoteRecord& first = records[order[start]];
    size_t end = start + 1;
    while (end < order.size() && same_serial(records[order[end]], first)) ++end;
    std::vector<Registered> registered = registered_with(first);
    for (size_t k = start; k < end && !registered.empty(); ++k) {
      uint32_t row = order[k];
      NoteData data = data_of(records[row]);
      auto same = std::find_if(registered.begin(), registered.end(),
                               [&](const Registered& r) { return r.data == data; });
      if (same != registered.end()) {
        // Met one for one: the rows beyond the registered count are new.
        if (same->unmet > 0) {
          --same->unmet;
          skip[row] = true;
          ++skipped;
        }
      } else if (!allow_duplicates) {
        conflicts.push_back(row);
      }
    }
    start = end;
  }
  return skipped;
}

// Takes the skipped rows out of `records` (kept in file order) and of
// `order`, which then numbers the rows that are left.
void drop_skipped(std::vector<NoteRecord>& records, std::vector<uint32_t>& order,
                  const std::vector<bool>& skip) {
  std::vector<uint32_t> renumbered(records.size());
  size_t kept = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    renumbered[i] = static_cast<uint32_t>(kept);
    if (!skip[i]) records[kept++] = records[i];
  }
  records.resize(kept);
  size_t at = 0;
  for (uint32_t row : order)
    if (!skip[row]) order[at++] = renumbered[row];
  order.resize(at);
}

ImportResult refused(const std::string& line) {
  ImportResult result;
  result.errors.push_back(line);
  return result;
}

// Why the register could not be opened for the import.
ImportResult opening_refused(NoteFilesOpening why) {
  switch (why) {
    case NoteFilesOpening::OPENED:
      break;
    case NoteFilesOpening::DATA_NOT_OPENED: {
      // As the check and the export tell it: the seam opens regular files only.
      FileIo& io = file_io();
      if (io.file_exists(NOTE_DATA_FILE) && !io.regular_file(NOTE_DATA_FILE))
        return refused(format_text("savnotes: %s is not a regular file", NOTE_DATA_FILE));
      ImportResult result = refused(
          format_text("savnotes: %s cannot be opened for reading and writing; nothing was imported",
                      NOTE_DATA_FILE));
      if (file_io().last_failure() == FileFailure::DISK_FULL)
        result.errors.push_back(full_disk_notice(NOTE_DATA_FILE));
      return result;
    }
    case NoteFilesOpening::IN_USE:
      return refused(REGISTER_IN_USE_REFUSAL);
    case NoteFilesOpening::DATA_MISSING:
      return refused(DATA_FILE_MISSING_REFUSAL);
    case NoteFilesOpening::ENTRIES_OUTSIDE:
      return refused(ENTRIES_OUTSIDE_REFUSAL);
  }
  return refused("savnotes: the register cannot be opened; nothing was imported");
}

// A change that failed before its commit: dropped, the register as it was.
ImportResult not_written(const std::string& what) {
  bool disk_full = file_io().last_failure() == FileFailure::DISK_FULL;
  abandon_note_files();
  ImportResult result = refused(std::string("savnotes: ") + what + "; nothing was imported");
  if (disk_full) result.errors.push_back(full_disk_notice(NOTE_DATA_FILE));
  return result;
}

}  // namespace

FileImportSource::~FileImportSource() {
  if (handle_ > 0) file_io().close_file(handle_);
}

bool FileImportSource::open(const std::string& name, std::string& refusal) {
  FileIo& io = file_io();
  std::string cannot = "savnotes: cannot import " + quoted_text(name) + ": ";
  if (!io.file_exists(name.c_str())) {
    refusal = cannot + "there is no such file";
    return false;
  }
  handle_ = io.open_read_only(name.c_str());
  if (handle_ > 0) return true;
  handle_ = 0;
  refusal = cannot + (io.regular_file(name.c_str())
                          ? "it cannot be opened for reading"
                          : "it is not a regular file (- reads standard input)");
  return false;
}

long FileImportSource::read(void* buffer, size_t n) {
  long got = file_io().read_at(handle_, position_, buffer, n);
  if (got > 0) position_ += got;
  return got;
}

ImportResult csv_import(ImportSource& source, const ImportOptions& options) {
  ErrorList errors(options.file_name);
  ImportRows rows(errors);
  {
    CsvReader reader(rows);
    std::vector<char> buffer(1 << 20);
    for (;;) {
      long got = source.read(buffer.data(), buffer.size());
      if (got < 0) return refused("savnotes: " + options.file_name + " cannot be read");
      if (got == 0) break;
      reader.feed(buffer.data(), static_cast<size_t>(got));
      if (rows.stopped()) break;
    }
    if (!rows.stopped()) reader.finish();
  }
  if (!rows.header_read())
    errors.add(1, "header",
               "the file holds no header row; the first row names the columns, among them "
               "Serial, Face value, Issue year and Issue month");
  if (errors.count() > 0) {
    ImportResult result;
    result.errors = errors.lines();
    return result;
  }

  if (!note_files_can_be_saved())
    return refused(
        "savnotes: nothing can be imported here: this directory does not let savnotes make a "
        "new file in it");
  NoteFilesOpening opening = note_files_open();
  if (opening != NoteFilesOpening::OPENED) return opening_refused(opening);

  std::vector<NoteRecord>& records = rows.records;
  std::vector<uint32_t> order = serial_order(records);
  size_t already = 0;
  // An empty tree has an empty root; nothing can be registered already.
  if (note_register().note_index.header.root.used > 0) {
    std::vector<bool> skip;
    std::vector<uint32_t> conflicts;
    already = match_registered(rows, order, options.allow_duplicates, skip, conflicts);
    if (!conflicts.empty()) {
      // In the file's order; the register is read again for the ones named.
      std::sort(conflicts.begin(), conflicts.end());
      for (size_t i = 0; i < conflicts.size() && i < IMPORT_ERRORS_SHOWN; ++i) {
        uint32_t row = conflicts[i];
        errors.add(rows.lines.line_of(row), "Serial",
                   quoted_text(field_text(records[row].serial)) +
                       " is registered already, only with other data (" +
                       data_text(registered_with(records[row]).front().data) +
                       "); --allow-duplicates adds it all the same");
      }
      errors.count_more(conflicts.size() - std::min(conflicts.size(), IMPORT_ERRORS_SHOWN));
      close_note_files();
      ImportResult result;
      result.errors = errors.lines();
      return result;
    }
    if (already > 0) drop_skipped(records, order, skip);
  }
  switch (register_append_batch(records, order)) {
    case NoteChange::MADE:
      break;
    case NoteChange::SEEK_ERROR:
      close_note_files();
      return refused(
          format_text("savnotes: %s has no room for %zu more records; nothing was "
                      "imported",
                      NOTE_DATA_FILE, records.size()));
    case NoteChange::REFUSED:
      return not_written(format_text("%s cannot take the new notes (its tree would be too deep)",
                                     NOTE_INDEX_FILE));
    case NoteChange::NOT_FOUND:
    case NoteChange::NOT_WRITTEN:
      return not_written(format_text("%s could not be written", NOTE_DATA_FILE));
  }
  if (!note_data_synced())
    return not_written(format_text("%s could not be written to the disk", NOTE_DATA_FILE));
  index_flush(note_register().note_index);
  close_note_files();

  ImportResult result;
  result.status = 0;
  result.summary = plural(records.size(), "note", "notes") + " added, " +
                   plural(already, "row", "rows") + " skipped as already registered";
  if (rows.unreadable_rows > 0)
    result.summary += ", " + plural(rows.unreadable_rows, "row", "rows") +
                      " skipped as notes whose record could not be read";
  return result;
}

std::vector<std::string> import_index_failure_lines(const IndexFailure& failure) {
  const char* name = failure.file_name != nullptr ? failure.file_name : NOTE_INDEX_FILE;
  std::vector<std::string> lines{std::string("savnotes: ") + name + ": " + failure.message +
                                 " - Record Number " + std::to_string(failure.position)};
  if (failure.disk_full) {
    lines.push_back(full_disk_notice(name));
  } else if (journal_state(file_io(), NOTE_INDEX_FILE) == JournalState::COMPLETE) {
    lines.push_back("savnotes: the import is whole in " + journal_name_of(NOTE_INDEX_FILE) +
                    ", and the next start of savnotes finishes it");
  } else {
    lines.push_back("savnotes: nothing was imported; 'savnotes --check' tells more");
  }
  return lines;
}
