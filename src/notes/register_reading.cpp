// The shared, read-only opening of the register for the check and the
// export, and what both read through it: the journal's state, the index's
// entries and the records.
#include "notes/register_reading.h"

#include "platform/file_io.h"

bool register_open_for_reading(RegisterReading& reading, std::string& refusal) {
  FileIo& io = file_io();
  if (!io.file_exists(NOTE_DATA_FILE)) {
    refusal = io.file_exists(NOTE_INDEX_FILE)
                  ? "savnotes: notes.idx is here but notes.dat is missing"
                  : "savnotes: there is no register here (no notes.dat)";
    return false;
  }
  // The seam opens only regular files; asking why is left to a failure, so
  // that a register is looked at only once on the way in.
  int handle = io.open_read_only(NOTE_DATA_FILE);
  if (handle <= 0) {
    refusal = io.regular_file(NOTE_DATA_FILE) ? "savnotes: notes.dat cannot be opened for reading"
                                              : "savnotes: notes.dat is not a regular file";
    return false;
  }
  if (!io.lock_file(handle, false)) {
    io.close_file(handle);
    refusal = "savnotes: the register in this directory is in use by another copy of savnotes";
    return false;
  }
  reading.data_file = handle;
  reading.fresh_index = index_to_make_afresh(handle, true);
  return true;
}

void register_close_reading(RegisterReading& reading) {
  if (reading.data_file > 0) file_io().close_file(reading.data_file);
  reading.data_file = 0;
}

JournalState register_journal_state() { return journal_state(file_io(), NOTE_INDEX_FILE); }

std::vector<std::string> register_index_problems(std::vector<CheckedEntry>& entries) {
  return index_check(NOTE_INDEX_FILE, entries);
}

IndexReading register_read_entries(const RegisterReading& reading,
                                   std::vector<CheckedEntry>& entries) {
  if (reading.fresh_index != FreshIndex::NONE) return IndexReading::READ;
  FileIo& io = file_io();
  if (!io.file_exists(NOTE_INDEX_FILE)) return IndexReading::MISSING;
  int index = io.open_read_only(NOTE_INDEX_FILE);
  if (index <= 0)
    return io.regular_file(NOTE_INDEX_FILE) ? IndexReading::NOT_OPENED : IndexReading::NOT_REGULAR;
  char first_byte;
  long got = io.read_at(index, 0, &first_byte, 1);
  io.close_file(index);
  if (got < 0) return IndexReading::NOT_READ;
  if (!register_index_problems(entries).empty()) return IndexReading::DAMAGED;
  return IndexReading::READ;
}

int64_t register_index_length() { return note_file_length(NOTE_INDEX_FILE, true); }

bool register_read_record(const RegisterReading& reading, int32_t position, NoteRecord& record) {
  return read_note_record(reading.data_file, position, record);
}
