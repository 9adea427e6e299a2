// One savings note as it is stored: four text fields, each ended by a NUL.
//
//   offset  size  field        content
//   0       13    serial       at most 12 characters, letters in upper case
//   13      6     face_value   whole dollars: "25" ... "10000"
//   19      3     issue_year   last two digits of the year: "67" ... "70"
//   22      3     issue_month  "1" ... "12", no leading zero
//
// A field's value ends at its first NUL; the bytes behind it, up to the
// field's width, mean nothing (remnants of an earlier note that passed
// through the same buffer). Readers never read a field past its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr int NOTE_RECORD_SIZE = 25;
constexpr int SERIAL_MAX = 12;

struct NoteRecord {
  char serial[SERIAL_MAX + 1];
  char face_value[6];
  char issue_year[3];
  char issue_month[3];
};
static_assert(sizeof(NoteRecord) == NOTE_RECORD_SIZE);

// Whether a record can start at `position`: records lie one after another
// from byte 0, so only a whole multiple of their size is the start of one.
// Any other position names the bytes of two records, which are no note.
constexpr bool record_position_on_grid(int64_t position) {
  return position >= 0 && position % NOTE_RECORD_SIZE == 0;
}

// The whole records of a notes.dat of `data_length` bytes: a torn record at
// its end is none, and a length that could not be learnt (negative) holds
// none.
constexpr int64_t whole_records_of(int64_t data_length) {
  return data_length > 0 ? data_length / NOTE_RECORD_SIZE : 0;
}

// Whether an entry's `position` names one of the first `whole_records`
// records: the start of a record that notes.dat holds in full.
constexpr bool names_whole_record(int64_t position, int64_t whole_records) {
  return record_position_on_grid(position) && position / NOTE_RECORD_SIZE < whole_records;
}

// The records an entry can name at all: its position is 32 bits, so no
// record past the one that starts at the last such multiple of the record
// size. What a reader holds for the records (a bit, a number) is bounded
// by this, however long notes.dat is.
constexpr int64_t RECORDS_WITHIN_REACH = INT32_MAX / NOTE_RECORD_SIZE + 1;
constexpr int64_t records_within_reach(int64_t whole_records) {
  return whole_records < RECORDS_WITHIN_REACH ? whole_records : RECORDS_WITHIN_REACH;
}

// The length of a stored field's value: up to its first NUL, never past its
// width (a damaged record may have none), so no reader goes beyond it.
template <size_t WIDTH>
size_t field_length(const char (&field)[WIDTH]) {
  const void* nul = std::memchr(field, '\0', WIDTH);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : WIDTH;
}
