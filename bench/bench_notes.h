// The notes the report benchmarks register: random serials of 8 to 12
// letters and digits, faces and issue months from the values note entry
// offers (48 issue months, so 48 sort keys). The same seed gives the same
// notes in every benchmark and with every standard library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "notes/register/note_record.h"

inline std::vector<NoteRecord> bench_notes(int count, uint32_t seed) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char* const FACES[] = {"25",  "50",   "75",   "100",  "200",
                                      "500", "1000", "5000", "10000"};
  std::mt19937 rng(seed);
  std::vector<NoteRecord> notes(static_cast<size_t>(count));
  for (NoteRecord& note : notes) {
    size_t length = 8 + rng() % 5;
    for (size_t c = 0; c < length; ++c) note.serial[c] = ALPHABET[rng() % 36];
    std::snprintf(note.face_value, sizeof note.face_value, "%s", FACES[rng() % 9]);
    std::snprintf(note.issue_year, sizeof note.issue_year, "%d", 67 + static_cast<int>(rng() % 4));
    std::snprintf(note.issue_month, sizeof note.issue_month, "%d",
                  1 + static_cast<int>(rng() % 12));
  }
  return notes;
}
