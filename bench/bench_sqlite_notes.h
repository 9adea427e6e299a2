// The benchmark notes on SQLite's side: put into a table notes(serial,
// face, year, month) of numbers, as a user of SQLite would keep them.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <vector>

#include "bench_sqlite.h"
#include "notes/register/note_record.h"

// Inserts `notes` into the table notes, in their order, each face value,
// year and month as its number.
// REQUIRES: the table exists; the caller holds the transaction.
inline void sqlite_insert_notes(sqlite3* db, const std::vector<NoteRecord>& notes) {
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO notes VALUES(?, ?, ?, ?)", -1, &insert, nullptr) !=
      SQLITE_OK)
    std::abort();
  for (const NoteRecord& note : notes) {
    sqlite3_bind_text(insert, 1, note.serial, -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, std::atoi(note.face_value));
    sqlite3_bind_int(insert, 3, std::atoi(note.issue_year));
    sqlite3_bind_int(insert, 4, std::atoi(note.issue_month));
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}
