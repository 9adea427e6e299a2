// Notes put straight into the register, for tests that need a register with
// notes in it before the dialog or report under test runs.
#pragma once

#include <gtest/gtest.h>

#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "support/note_bytes.h"

// Adds a note straight through the register, which commits it, as a
// confirmed entry does.
inline void add_note(const char* serial, const char* face, const char* year, const char* month) {
  NoteRecord& note = note_register().note_buffer;
  fill_field(note.serial, serial);
  fill_field(note.face_value, face);
  fill_field(note.issue_year, year);
  fill_field(note.issue_month, month);
  ASSERT_EQ(register_append(note), NoteChange::MADE);
}
