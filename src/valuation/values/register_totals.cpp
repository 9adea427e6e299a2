// The register's totals from one pass over notes.dat. A note's worth
// depends on its face value and issue date alone, and a register holds few
// distinct ones (nine face values and 48 months as the dialogs write them),
// so the pass only counts the notes of each, and each is valued once at the
// end, through the same rules as every report line.
#include "valuation/values/register_totals.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "platform/text_format.h"
#include "valuation/values/note_valuation.h"

namespace {
const std::string RECORD_MISSING_TEXT =
    format_text("%s holds no whole record where its entry points", NOTE_DATA_FILE);
}  // namespace
// Made when the program starts, before any note is valued.
const char* const RECORD_MISSING_REASON = RECORD_MISSING_TEXT.c_str();
const char* const RECORD_MISSING_SHORT_REASON = "record missing";

namespace {

// Records are read in pieces of this many, a whole number of words of the
// bits below, and a piece no entry names is not read at all.
constexpr int64_t PIECE_RECORDS = 1 << 16;
static_assert(PIECE_RECORDS % 64 == 0);

// The records of notes.dat the index names: a bit for each, and how many
// more times a record is named (two entries naming one record are a damage
// the check reports; each is still a note of the list).
class NamedRecords {
 public:
  explicit NamedRecords(int64_t records) : bits_(static_cast<size_t>((records + 63) / 64), 0) {}

  void add(int64_t record) {
    uint64_t& word = bits_[static_cast<size_t>(record / 64)];
    uint64_t bit = uint64_t{1} << (record % 64);
    if (word & bit)
      ++named_again_[record];
    else
      word |= bit;
  }

  // Calls each(record, times) for every named record of [first, end), in
  // file order. REQUIRES: first is a multiple of 64.
  template <typename Each>
  void each_in(int64_t first, int64_t end, Each each) const {
    for (int64_t base = first; base < end; base += 64) {
      uint64_t word = bits_[static_cast<size_t>(base / 64)];
      while (word != 0) {
        int64_t record = base + std::countr_zero(word);
        word &= word - 1;
        if (record >= end) return;
        each(record, times(record));
      }
    }
  }

  bool any_in(int64_t first, int64_t end) const {
    size_t last_word = static_cast<size_t>((end + 63) / 64);
    for (size_t w = static_cast<size_t>(first / 64); w < last_word; ++w)
      if (bits_[w] != 0) return true;
    return false;
  }

 private:
  int32_t times(int64_t record) const {
    if (named_again_.empty()) return 1;
    auto again = named_again_.find(record);
    return again == named_again_.end() ? 1 : 1 + again->second;
  }

  std::vector<uint64_t> bits_;
  std::unordered_map<int64_t, int32_t> named_again_;
};

// Notes counted by the twelve bytes of their face value, issue year and
// issue month fields as stored. The bytes behind a field's NUL mean nothing
// and are counted apart all the same: notes of one face value and date then
// fall under a few keys rather than one, each valued the same, which costs
// far less than cutting every record's fields at their NULs. A table open
// by address, doubled when half full.
class FieldCounts {
 public:
  FieldCounts() : slots_(1024) {}

  void add(const NoteRecord& record, int32_t times) {
    uint64_t low = 0, high = 0;
    std::memcpy(&low, record.face_value, 8);
    std::memcpy(&high, record.face_value + 8, FIELDS_SIZE - 8);
    size_t at = slot_of(low, high);
    Slot& slot = slots_[at];
    if (slot.notes == 0) {
      slot.low = low;
      slot.high = high;
      slot.notes = times;
      if (++used_ * 2 > slots_.size()) grow();
      return;
    }
    slot.notes += times;
  }

  // Calls each(record, notes) for every key, the record holding its three
  // fields and an empty serial.
  template <typename Each>
  void each(Each each) const {
    for (const Slot& slot : slots_) {
      if (slot.notes == 0) continue;
      NoteRecord record{};
      std::memcpy(record.face_value, &slot.low, 8);
      std::memcpy(record.face_value + 8, &slot.high, FIELDS_SIZE - 8);
      each(record, slot.notes);
    }
  }

 private:
  // The three fields lie one after another from the face value on.
  static constexpr size_t FIELDS_SIZE = sizeof(NoteRecord::face_value) +
                                        sizeof(NoteRecord::issue_year) +
                                        sizeof(NoteRecord::issue_month);
  static_assert(FIELDS_SIZE > 8 && FIELDS_SIZE <= 16);
  static_assert(offsetof(NoteRecord, issue_month) + sizeof(NoteRecord::issue_month) ==
                offsetof(NoteRecord, face_value) + FIELDS_SIZE);

  struct Slot {
    uint64_t low = 0, high = 0;
    int64_t notes = 0;  // 0: an empty slot
  };

  // The slot of the key, or the empty one where it goes.
  size_t slot_of(uint64_t low, uint64_t high) const {
    size_t mask = slots_.size() - 1;
    size_t at =
        static_cast<size_t>((low * 0x9E3779B97F4A7C15ULL ^ high * 0xC2B2AE3D27D4EB4FULL) >> 20) &
        mask;
    while (slots_[at].notes != 0 && (slots_[at].low != low || slots_[at].high != high))
      at = (at + 1) & mask;
    return at;
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.notes != 0) slots_[slot_of(slot.low, slot.high)] = slot;
  }

  std::vector<Slot> slots_;
  size_t used_ = 0;
};

void count_left_out(RegisterTotals& totals, const char* reason, const char* short_reason,
                    int32_t notes) {
  totals.left_out += notes;
  for (LeftOutNotes& left : totals.reasons) {
    if (std::strcmp(left.reason, reason) == 0) {
      left.notes += notes;
      return;
    }
  }
  totals.reasons.push_back({reason, short_reason, notes});
}

}  // namespace

RegisterTotals register_totals(CalendarMonth redemption, const CheckedEntrySink& each_entry) {
  NoteRegister& reg = note_register();
  FileIo& io = file_io();
  int64_t records = records_within_reach(whole_records_of(io.file_length(reg.note_file)));

  RegisterTotals totals;
  NamedRecords named(records);
  int32_t missing = 0;
  index_check_whole(reg.note_index, [&](const char* key, int32_t rec_pos) {
    ++totals.notes;
    if (each_entry) each_entry(key, rec_pos);
    if (names_whole_record(rec_pos, records))
      named.add(rec_pos / NOTE_RECORD_SIZE);
    else
      ++missing;
  });

  FieldCounts counts;
  std::vector<NoteRecord> piece;
  for (int64_t first = 0; first < records; first += PIECE_RECORDS) {
    int64_t end = std::min(records, first + PIECE_RECORDS);
    if (!named.any_in(first, end)) continue;
    size_t bytes = static_cast<size_t>(end - first) * NOTE_RECORD_SIZE;
    int64_t position = first * NOTE_RECORD_SIZE;
    // In place where the seam shows the file, else read into a buffer; a
    // read cut short leaves the records past its end missing.
    const auto* shown = static_cast<const NoteRecord*>(io.view_at(reg.note_file, position, bytes));
    int64_t whole = end - first;
    if (shown == nullptr) {
      piece.resize(static_cast<size_t>(end - first));
      long got = io.read_at(reg.note_file, position, piece.data(), bytes);
      whole = got < 0 ? 0 : got / NOTE_RECORD_SIZE;
      shown = piece.data();
    }
    named.each_in(first, end, [&](int64_t record, int32_t times) {
      if (record - first < whole)
        counts.add(shown[record - first], times);
      else
        missing += times;
    });
  }

  counts.each([&](const NoteRecord& record, int64_t notes) {
    NoteTexts texts = note_texts_of(record);
    NoteStatus status = note_status(texts, redemption);
    if (status.standing == NoteStanding::NOT_VALUED)
      count_left_out(totals, status.reason, status.short_reason, static_cast<int32_t>(notes));
    else
      add_notes_to_totals(totals.valued, value_note(texts, redemption),
                          static_cast<int32_t>(notes));
  });
  if (missing > 0)
    count_left_out(totals, RECORD_MISSING_REASON, RECORD_MISSING_SHORT_REASON, missing);
  std::stable_sort(totals.reasons.begin(), totals.reasons.end(),
                   [](const LeftOutNotes& a, const LeftOutNotes& b) { return a.notes > b.notes; });
  return totals;
}
