// One look at every record the index names, for the readers of a register
// of any size (the check, the export), in two passes that each read their
// file once: the walk of notes.idx hands over each entry, and the survey
// keeps a bit for each record named and an order-free digest of the
// (key, position) pairs; then notes.dat is read once, in file order and in
// large pieces, only where named records lie, and each named record's
// texts are judged and its (serial, position) pair digested. Equal digests
// mean that each entry's record holds the entry's key as its serial, which
// no entry-by-entry reading of records in the walk's (serial) order has to
// find out.
//
// A survey that finds anything amiss says only that: the readers then go
// the slower way that names each entry at fault. Memory: a bit a record,
// held only for the pages of records that entries name.
#pragma once

#include <cstdint>
#include <functional>

#include "app/command_line/record_pages.h"
#include "notes/register/note_record.h"
#include "notes/register/register_reading.h"

// Two sums of 64-bit hashes of (text, position) pairs: the same pairs in
// any order give the same digest, and a pair that differs anywhere (another
// text, the same text at another position) changes both sums but for a
// chance of 2^-128.
class PairDigest {
 public:
  // REQUIRES: length <= 16.
  void add(const char* text, size_t length, int32_t position);
  bool operator==(const PairDigest& other) const = default;

 private:
  uint64_t first_ = 0;
  uint64_t second_ = 0;
};

// A named record whose texts are all ones the entry dialogs write: its
// number in notes.dat, the record, and its face value and date numbers
// (app/written_texts.h).
using SoundRecordSink =
    std::function<void(int64_t record_number, const NoteRecord& record, int face, int date)>;

class RecordSurvey {
 public:
  // Each entry of the walk, in walk order.
  void add_entry(const char* key, int32_t position);
  // Reads the named records of notes.dat, which holds `whole_records` whole
  // records, once in file order, and hands each one whose texts are all
  // ones the program writes to `each_sound` (when given), in file order.
  // Call once, after the walk.
  void read_records(const RegisterReading& reading, int64_t whole_records,
                    const SoundRecordSink& each_sound = {});

  // After read_records: every entry names a whole record of notes.dat that
  // no other entry names, that could be read, whose serial is the entry's
  // key and whose texts are all ones the program writes.
  bool records_sound() const { return sound_ && walk_digest_ == record_digest_; }
  // Every entry's key is a serial the program writes.
  bool keys_written() const { return keys_written_; }
  int64_t entries() const { return entries_; }
  // Whether the record is named by an entry.
  bool named(int64_t record_number) const { return named_.at(record_number); }

 private:
  using NamedBits = RecordPages<bool, 32768>;
  void judge_record(int64_t record_number, const NoteRecord& record,
                    const SoundRecordSink& each_sound);

  NamedBits named_{false};
  PairDigest walk_digest_;
  PairDigest record_digest_;
  int64_t entries_ = 0;
  bool sound_ = true;
  bool keys_written_ = true;
};
