// The shared, read-only opening of the register for the check and the
// export.
#include "app/register_reading.h"

#include "notes/note_register.h"
#include "platform/file_io.h"

int register_open_shared(std::string& refusal) {
  FileIo& io = file_io();
  if (!io.file_exists(NOTE_DATA_FILE)) {
    refusal = io.file_exists(NOTE_INDEX_FILE)
                  ? "savnotes: notes.idx is here but notes.dat is missing"
                  : "savnotes: there is no register here (no notes.dat)";
    return 0;
  }
  int handle = io.open_read_only(NOTE_DATA_FILE);
  if (handle <= 0) {
    refusal = "savnotes: notes.dat cannot be opened for reading";
    return 0;
  }
  if (!io.lock_file(handle, false)) {
    io.close_file(handle);
    refusal = "savnotes: the register in this directory is in use by another copy of savnotes";
    return 0;
  }
  return handle;
}
