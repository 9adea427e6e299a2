// Leaves beside notes.idx the journal that a save cut short leaves: the
// journaled layer writes its journal for a change, then every write to
// notes.idx fails and the process dies. notes.idx itself is unchanged.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "index/index.h"
#include "platform/journaled_file_io.h"
#include "support/file_io_twins.h"

// `keep_bytes` cuts the journal to that many bytes (a torn journal); -1
// keeps it whole.
inline void leave_journal_of_notes_index(MemoryFileIo& files, long keep_bytes = -1) {
  std::vector<uint8_t> index_before = files.file_bytes("notes.idx");
  {
    FaultyFileIo below(files);
    JournaledFileIo layer(below, {"notes.idx"});
    int handle = layer.open_file("notes.idx");
    ASSERT_GT(handle, 0);
    const uint8_t change[4] = {1, 2, 3, 4};
    ASSERT_EQ(layer.write_at(handle, HEADER_SIZE - 6, change, sizeof change), 4);
    // The journal's own write goes through; the first to notes.idx fails.
    below.inject(IoCall::WRITE, 2, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
    ASSERT_FALSE(layer.sync_file(handle));
    below.close_all_open();
  }
  ASSERT_EQ(files.file_bytes("notes.idx"), index_before);
  ASSERT_EQ(journal_state(files, "notes.idx"), JournalState::COMPLETE);
  if (keep_bytes >= 0) {
    std::vector<uint8_t> journal = files.file_bytes("notes.idx-journal");
    journal.resize(static_cast<size_t>(keep_bytes));
    files.put_file("notes.idx-journal", journal);
    ASSERT_EQ(journal_state(files, "notes.idx"), JournalState::TORN);
  }
}
