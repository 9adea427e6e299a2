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
  // The seam opens only regular files; asking why is left to a failure, so
  // that a register is looked at only once on the way in.
  int handle = io.open_read_only(NOTE_DATA_FILE);
  if (handle <= 0) {
    refusal = io.regular_file(NOTE_DATA_FILE) ? "savnotes: notes.dat cannot be opened for reading"
                                              : "savnotes: notes.dat is not a regular file";
    return 0;
  }
  if (!io.lock_file(handle, false)) {
    io.close_file(handle);
    refusal = "savnotes: the register in this directory is in use by another copy of savnotes";
    return 0;
  }
  return handle;
}
