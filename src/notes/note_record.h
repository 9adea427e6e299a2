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

#include <cstdint>

constexpr int NOTE_RECORD_SIZE = 25;
constexpr int SERIAL_MAX = 12;

struct NoteRecord {
  char serial[SERIAL_MAX + 1];
  char face_value[6];
  char issue_year[3];
  char issue_month[3];
};
static_assert(sizeof(NoteRecord) == NOTE_RECORD_SIZE);
