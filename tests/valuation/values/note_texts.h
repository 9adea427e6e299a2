// A note's texts as the valuation code reads them from a record: each text
// cut to its field and ended by a NUL, the rest of the field zero.
#pragma once

#include <cstdio>

#include "valuation/values/note_valuation.h"

inline NoteTexts note_texts(const char* serial, const char* face, const char* year,
                            const char* month) {
  NoteTexts t{};
  std::snprintf(t.serial, sizeof t.serial, "%s", serial);
  std::snprintf(t.face_value, sizeof t.face_value, "%s", face);
  std::snprintf(t.issue_year, sizeof t.issue_year, "%s", year);
  std::snprintf(t.issue_month, sizeof t.issue_month, "%s", month);
  return t;
}
