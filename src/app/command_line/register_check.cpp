// The register check. Findings come in a fixed order: the journal, the
// index (every broken invariant the index checker finds), the data file's
// length, each entry whose key is no serial the program writes or whose
// record is missing, misplaced or holds texts the program never writes, and
// the counts; then one summary line. Everything
// is read through the register's read-only opening.
//
// The entries are judged in one of two ways that give the same lines. The
// survey (app/record_survey.h) rides on the index check's walk and then
// reads notes.dat once in file order: when it finds every entry sound,
// nothing about the entries is to be named, and notes.idx and notes.dat
// have each been read once. Otherwise the entries are read again one by
// one, each line naming its entry, which only a damaged register pays for.
#include "app/command_line/register_check.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "app/command_line/record_pages.h"
#include "app/command_line/record_survey.h"
#include "notes/register/note_record.h"
#include "notes/register/note_texts.h"
#include "notes/register/register_reading.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/text_format.h"

namespace {

// A byte as a message shows it: printable ASCII as it is, anything else as
// \xNN, so that a damaged byte shows and cannot reach the terminal raw.
void append_printable(std::string& out, unsigned char c) {
  if (c >= 0x20 && c < 0x7F) {
    out += static_cast<char>(c);
    return;
  }
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\x%02X", c);
  out += escape;
}

// A text from a file as a quoted C-like string: its quotes and backslashes
// escaped, each byte as append_printable has it.
std::string shown(const char* text, size_t length) {
  std::string out = "\"";
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') out += '\\';
    append_printable(out, c);
  }
  return out + "\"";
}

// A line of the index checker, which quotes keys as the file holds them.
std::string printable(const std::string& line) {
  std::string out;
  for (unsigned char c : line) append_printable(out, c);
  return out;
}

std::string plural(long long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* const NO_ENTRIES = "entries: none";
const char* const ENTRIES_SOUND =
    "entries: each names a whole record with its serial and texts the program writes";

// Whether a record has been named by an entry already: a bit a record, in
// pages of 4 KiB of bits.
using NamedRecords = RecordPages<bool, 32768>;

class Checker {
 public:
  Checker(FileIo& io, CheckWay way) : io_(io), way_(way) {}

  RegisterCheck run() {
    if (!register_open_for_reading(reg_, report_.refusal)) {
      report_.status = 1;
      return report_;
    }
    check_journal();
    check_index();
    check_data_length();
    if (index_readable_) check_entries();
    report_counts();
    register_close_reading(reg_);
    report_.lines.push_back(report_.problems == 0
                                ? "the register is sound"
                                : "the register is damaged: " +
                                      plural(report_.problems, "problem", "problems") + " found");
    report_.status = report_.problems == 0 ? 0 : 1;
    return report_;
  }

 private:
  void fact(const std::string& line) { report_.lines.push_back(line); }
  void problem(const std::string& line) {
    report_.lines.push_back(line);
    ++report_.problems;
  }

  // A journal is left only by a save cut short. The findings on notes.idx
  // that follow are of the file as the next start leaves it: a whole
  // journal replayed, a torn one dropped. Only a journal the next start
  // refuses is a problem.
  void check_journal() {
    const char* journal = journal_.c_str();
    // With no notes.idx to replay it onto, a journal is kept for when the
    // file is back, unless notes.dat holds no notes: the next start then
    // makes a new notes.idx and drops the journal with it.
    if (reg_.journal != JournalState::NONE && !io_.file_exists(NOTE_INDEX_FILE)) {
      fact(reg_.fresh_index == FreshIndex::MISSING
               ? format_text("%s: beside no %s; the next start makes a new %s, as %s holds no "
                             "notes, and removes the journal",
                             journal, NOTE_INDEX_FILE, NOTE_INDEX_FILE, NOTE_DATA_FILE)
               : format_text("%s: beside no %s; the next start keeps it for when %s is back",
                             journal, NOTE_INDEX_FILE, NOTE_INDEX_FILE));
      return;
    }
    switch (reg_.journal) {
      case JournalState::NONE:
        return;
      case JournalState::COMPLETE:
        fact(
            format_text("%s: a whole journal of a save cut short; the next start replays it "
                        "into %s, and %s is checked as that leaves it",
                        journal, NOTE_INDEX_FILE, NOTE_INDEX_FILE));
        return;
      case JournalState::APPLIED:
        fact(
            format_text("%s: a whole journal of a save that %s already holds; the next start "
                        "removes it",
                        journal, NOTE_INDEX_FILE));
        return;
      case JournalState::TORN:
        fact(
            format_text("%s: a torn journal of a save cut short; the next start discards it and "
                        "keeps %s as its last save left it",
                        journal, NOTE_INDEX_FILE));
        return;
      case JournalState::FOREIGN:
        problem(
            format_text("%s: not a journal that a save of this %s writes; the next start "
                        "refuses the register until it is moved away",
                        journal, NOTE_INDEX_FILE));
        return;
      case JournalState::UNREADABLE:
        problem(format_text("%s: cannot be read; the next start refuses the register until it can",
                            journal));
        return;
    }
  }

  // An index that is missing or empty beside an empty data file is what a
  // first start cut short leaves; the next start makes it afresh.
  void check_index() {
    if (reg_.fresh_index != FreshIndex::AS_IT_STANDS) {
      fact(format_text("%s: %s; the next start makes a new one, as %s holds no notes",
                       NOTE_INDEX_FILE, reg_.fresh_index == FreshIndex::EMPTY ? "empty" : "missing",
                       NOTE_DATA_FILE));
      return;
    }
    if (!io_.file_exists(NOTE_INDEX_FILE)) {
      problem(
          format_text("%s: missing beside a %s that holds notes", NOTE_INDEX_FILE, NOTE_DATA_FILE));
      return;
    }
    std::vector<std::string> problems = register_index_problems(
        [this](const char* key, int32_t position) { survey_.add_entry(key, position); });
    for (const std::string& line : problems)
      problem(format_text("%s: %s", NOTE_INDEX_FILE, printable(line).c_str()));
    if (problems.empty())
      fact(format_text("%s: every invariant of the tree and the free list holds", NOTE_INDEX_FILE));
    index_sound_ = problems.empty();
    index_readable_ = register_index_length() >= HEADER_SIZE;
  }

  void check_data_length() {
    length_ = io_.file_length(reg_.data_file);
    if (length_ < 0) {
      problem(format_text("%s: its length cannot be learnt", NOTE_DATA_FILE));
      length_ = 0;
      return;
    }
    records_ = whole_records_of(length_);
    int64_t torn = length_ % NOTE_RECORD_SIZE;
    std::string line =
        format_text("%s: %s, %s", NOTE_DATA_FILE, plural(length_, "byte", "bytes").c_str(),
                    plural(records_, "whole record", "whole records").c_str());
    // A torn last record is what an append cut short leaves (a crash, a full
    // disk): the index is committed after the data, so no entry names it
    // unless something else is wrong, which the entries' lines then say.
    if (torn != 0)
      line += " and " + plural(torn, "byte", "bytes") +
              " of a torn record at the end, what an append cut short leaves; the next note goes "
              "after it";
    fact(line);
  }

  template <size_t WIDTH>
  void check_field(const std::string& where, const char* name, const char (&field)[WIDTH],
                   bool (*written)(const char*)) {
    if (field_length(field) == WIDTH) {
      problem(where + ": " + name + " " + shown(field, WIDTH) + " has no end within its " +
              std::to_string(WIDTH) + " bytes");
      return;
    }
    if (!written(field))
      problem(where + ": " + name + " " + shown(field, std::strlen(field)) +
              " is not one the program writes");
  }

  // Entries of the walk, in walk order, whose records are read together.
  class EntrySlice {
   public:
    void add(const char* key, int32_t position) {
      key_starts_.push_back(keys_.size());
      keys_.append(key, std::strlen(key) + 1);
      positions_.push_back(position);
    }
    size_t size() const { return positions_.size(); }
    const char* key(size_t i) const { return keys_.data() + key_starts_[i]; }
    int32_t position(size_t i) const { return positions_[i]; }
    void clear() {
      keys_.clear();
      key_starts_.clear();
      positions_.clear();
    }

   private:
    std::string keys_;  // each key and its NUL
    std::vector<size_t> key_starts_;
    std::vector<int32_t> positions_;
  };
  // Enough entries for their records to be read in few calls, few enough
  // to hold in a few megabytes.
  static constexpr size_t SLICE_ENTRIES = 65536;

  // Nothing to name when the survey finds every entry sound. Otherwise each
  // entry against the record it names, in walk order. A record named
  // once already is found by one bit a record, held only for the pages of
  // records the entries name; the line that says so names the entry that
  // named it first, whose key a second walk finds, since only then is it
  // known which keys are wanted. The entries go in slices, so that the
  // records, which the walk meets in serial order, are read in file order.
  void check_entries() {
    if (way_ == CheckWay::SURVEY_FIRST && index_sound_ && entries_surveyed_sound()) {
      entries_ = survey_.entries();
      named_records_ = entries_;
      fact(entries_ == 0 ? NO_ENTRIES : ENTRIES_SOUND);
      return;
    }
    int before = report_.problems;
    NamedRecords named(false);
    EntrySlice slice;
    register_walk_entries(index_sound_, [&](const char* key, int32_t position) {
      slice.add(key, position);
      if (slice.size() == SLICE_ENTRIES) check_slice(slice, named);
    });
    check_slice(slice, named);
    name_first_namers();
    if (entries_ == 0)
      fact(NO_ENTRIES);
    else if (report_.problems == before)
      fact(ENTRIES_SOUND);
  }

  // Whether the survey of the index check's walk finds nothing to name.
  bool entries_surveyed_sound() {
    survey_.read_records(reg_, records_);
    return survey_.records_sound() && survey_.keys_written();
  }

  void check_slice(EntrySlice& slice, NamedRecords& named) {
    std::vector<int32_t> wanted;
    for (size_t i = 0; i < slice.size(); ++i)
      if (names_whole_record(slice.position(i), records_)) wanted.push_back(slice.position(i));
    std::vector<NoteRecord> records;
    std::vector<bool> read;
    register_read_records(reg_, wanted, records, read);
    size_t next = 0;
    for (size_t i = 0; i < slice.size(); ++i) {
      bool whole = names_whole_record(slice.position(i), records_);
      check_entry(slice.key(i), slice.position(i), named, whole ? &records[next] : nullptr,
                  whole && read[next]);
      if (whole) ++next;
    }
    slice.clear();
  }

  // `record` is the one the entry names when its position is that of a
  // whole record, `read` whether it could be read.
  void check_entry(const char* key, int32_t position, NamedRecords& named, const NoteRecord* record,
                   bool read) {
    ++entries_;
    std::string where = "entry " + shown(key, std::strlen(key));
    // A key the entry dialog could not have stored can never be typed to
    // find, delete or update its note.
    if (!note_serial_written(key)) problem(where + ": the key is not a serial the program writes");
    if (!record_position_on_grid(position)) {
      problem(where + ": position " + std::to_string(position) + " is not the start of a record");
      return;
    }
    if (!names_whole_record(position, records_)) {
      problem(where + format_text(": position %d is past the last whole record of %s", position,
                                  NOTE_DATA_FILE));
      return;
    }
    where += " (record at " + std::to_string(position) + ")";
    int64_t record_number = position / NOTE_RECORD_SIZE;
    if (named.at(record_number)) {
      second_namings_.push_back({report_.lines.size(), position});
      problem(where + ": the record is also named by entry ");
    } else {
      named.set(record_number, true);
      ++named_records_;
    }
    if (!read) {
      problem(where + ": the record cannot be read");
      return;
    }
    if (std::memchr(record->serial, '\0', sizeof record->serial) == nullptr)
      problem(where + ": serial " + shown(record->serial, sizeof record->serial) +
              " has no end within its " + std::to_string(sizeof record->serial) + " bytes");
    else if (std::strcmp(key, record->serial) != 0)
      problem(where + ": the record's serial is " +
              shown(record->serial, std::strlen(record->serial)));
    check_field(where, "face value", record->face_value, note_face_value_written);
    check_field(where, "issue year", record->issue_year, note_issue_year_written);
    check_field(where, "issue month", record->issue_month, note_issue_month_written);
  }

  // Ends each line of a record named a second time with the entry that
  // named it first: the first entry in walk order at that position, which
  // always lies on the grid and within notes.dat.
  void name_first_namers() {
    if (second_namings_.empty()) return;
    // The key shown, empty until the walk meets the record's first entry.
    std::map<int32_t, std::string> first_key;
    for (const SecondNaming& naming : second_namings_) first_key.emplace(naming.position, "");
    register_walk_entries(index_sound_, [&](const char* key, int32_t position) {
      auto it = first_key.find(position);
      if (it != first_key.end() && it->second.empty()) it->second = shown(key, std::strlen(key));
    });
    for (const SecondNaming& naming : second_namings_)
      report_.lines[naming.line] += first_key[naming.position];
  }

  void report_counts() {
    if (index_readable_) fact("notes registered: " + std::to_string(entries_));
    fact(format_text("records in %s: %lld", NOTE_DATA_FILE, static_cast<long long>(records_)));
    if (index_readable_)
      fact("records named by no entry (deleted or replaced notes): " +
           std::to_string(records_ - named_records_));
  }

  FileIo& io_;
  CheckWay way_;
  const std::string journal_ = journal_name_of(NOTE_INDEX_FILE);
  RegisterCheck report_;
  RegisterReading reg_;
  RecordSurvey survey_;
  int64_t length_ = 0;
  int64_t records_ = 0;
  int64_t named_records_ = 0;
  bool index_readable_ = false;
  bool index_sound_ = false;
  int64_t entries_ = 0;
  // A line that says a record is named again, still to be ended with the
  // entry that named it first.
  struct SecondNaming {
    size_t line;
    int32_t position;
  };
  std::vector<SecondNaming> second_namings_;
};

}  // namespace

RegisterCheck register_check(CheckWay way) { return Checker(file_io(), way).run(); }
