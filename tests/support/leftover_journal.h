// Leaves beside notes.idx the journal that a save cut short leaves, in a
// register in memory or on disk: the journaled layer writes its journal for
// the save, then every write to notes.idx fails and the process dies.
// notes.idx itself is unchanged; a replay of the journal makes it hold the
// bytes the save gave it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/journaled_file_io.h"
#include "support/file_io_twins.h"

// Cuts short a save of the index at `index_path` (a notes.idx) on `files`
// that gives it the bytes `saved`: the journaled layer writes its journal
// for them, then every write to the index fails and the handles are
// dropped, as when the process dies.
inline void cut_save_of_notes_index_short(FileIo& files, const std::string& index_path,
                                          const std::vector<uint8_t>& saved) {
  FaultyFileIo below(files);
  JournaledFileIo layer(below, {"notes.idx"});
  int handle = layer.open_file(index_path.c_str());
  ASSERT_GT(handle, 0);
  ASSERT_EQ(layer.write_at(handle, 0, saved.data(), saved.size()), static_cast<long>(saved.size()));
  // The journal's own write goes through; the first to notes.idx fails.
  below.inject(IoCall::WRITE, 2, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
  ASSERT_FALSE(layer.sync_file(handle));
  below.close_all_open();
}

// The same on a register in memory, checked: notes.idx unchanged and its
// journal whole. `keep_bytes` then cuts the journal to that many bytes (a
// torn journal); -1 keeps it whole.
inline void leave_journal_of_notes_index(MemoryFileIo& files, const std::vector<uint8_t>& saved,
                                         long keep_bytes = -1) {
  std::vector<uint8_t> index_before = files.file_bytes("notes.idx");
  ASSERT_NO_FATAL_FAILURE(cut_save_of_notes_index_short(files, "notes.idx", saved));
  ASSERT_EQ(files.file_bytes("notes.idx"), index_before);
  ASSERT_EQ(journal_state(files, "notes.idx"), JournalState::COMPLETE);
  if (keep_bytes >= 0) {
    std::vector<uint8_t> journal = files.file_bytes("notes.idx-journal");
    journal.resize(static_cast<size_t>(keep_bytes));
    files.put_file("notes.idx-journal", journal);
    ASSERT_EQ(journal_state(files, "notes.idx"), JournalState::TORN);
  }
}
