// Notes as the bytes notes.dat holds, for tests and fuzz tools that lay out
// a register file by hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "notes/register/note_record.h"

// Fills a field with the text, cut to fit, and NULs behind it.
template <size_t WIDTH>
void fill_field(char (&field)[WIDTH], const char* text) {
  std::memset(field, 0, WIDTH);
  std::memcpy(field, text, std::min(std::strlen(text), WIDTH - 1));
}

// The texts of one note as the entry dialog writes them.
struct NoteTextsIn {
  const char* serial;
  const char* face_value;
  const char* year;
  const char* month;
};

// The 25-byte record of a note: each field its text and NULs behind it.
inline std::vector<uint8_t> record_bytes(const NoteTextsIn& note) {
  NoteRecord record = {};
  fill_field(record.serial, note.serial);
  fill_field(record.face_value, note.face_value);
  fill_field(record.issue_year, note.year);
  fill_field(record.issue_month, note.month);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
  return {bytes, bytes + sizeof record};
}
