// A value for each record of notes.dat, for the readers that meet records
// through the entries of the index (the check, the export). The values are
// held a page of records at a time, and only for the pages that an entry
// has named, so that what a reader holds follows the records the index
// names, not the length of notes.dat: a register of n notes in about n
// records fills its pages and holds what one flat table would, while a
// notes.dat of gigabytes beside a few entries (a sparse file, another
// program's file) costs a page an entry at most.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Value, int64_t PAGE_RECORDS>
class RecordPages {
 public:
  // `blank` is the value of every record of a page when the page is made.
  explicit RecordPages(Value blank) : blank_(blank) {}

  static constexpr int64_t page_records() { return PAGE_RECORDS; }
  // The first record of the page that holds `record`.
  static int64_t page_start(int64_t record) { return record / PAGE_RECORDS * PAGE_RECORDS; }

  // The records up to the end of the last page held; every page after it
  // is not held.
  int64_t records_spanned() const { return static_cast<int64_t>(slots_.size()) * PAGE_RECORDS; }
  // Whether the page of `record` is held. REQUIRES: record >= 0, here and below.
  bool held(int64_t record) const { return slot_of(record) != 0; }
  // The value of `record`; blank where its page is not held.
  Value at(int64_t record) const {
    uint32_t slot = slot_of(record);
    return slot == 0 ? blank_ : pages_[slot - 1][index_in_page(record)];
  }
  // Sets the value of `record`, making its page when it is not held.
  void set(int64_t record, Value value) { page_of(record)[index_in_page(record)] = value; }
  // The page of `record`, every value blank when it is made here.
  std::vector<Value>& page_of(int64_t record) {
    size_t page = static_cast<size_t>(record / PAGE_RECORDS);
    if (page >= slots_.size()) slots_.resize(page + 1, 0);
    if (slots_[page] == 0) {
      pages_.emplace_back(static_cast<size_t>(PAGE_RECORDS), blank_);
      slots_[page] = static_cast<uint32_t>(pages_.size());
    }
    return pages_[slots_[page] - 1];
  }
  static size_t index_in_page(int64_t record) { return static_cast<size_t>(record % PAGE_RECORDS); }

 private:
  uint32_t slot_of(int64_t record) const {
    size_t page = static_cast<size_t>(record / PAGE_RECORDS);
    return page < slots_.size() ? slots_[page] : 0;
  }

  Value blank_;
  // By page number: 0 where the page is not held, else its place in pages_
  // plus one. Four bytes a page up to the last page named.
  std::vector<uint32_t> slots_;
  std::vector<std::vector<Value>> pages_;
};
