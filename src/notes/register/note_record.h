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

// The length of a stored field's value: up to its first NUL, never past its
// width (a damaged record may have none), so no reader goes beyond it.
template <size_t WIDTH>
size_t field_length(const char (&field)[WIDTH]) {
  const void* nul = std::memchr(field, '\0', WIDTH);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - field) : WIDTH;
}
