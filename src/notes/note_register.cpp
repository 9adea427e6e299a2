// The register's files: opening or creating them at start, appending a note,
// loading one back, committing and closing. Every byte of notes.dat and
// notes.idx goes through the file seam.
#include "notes/note_register.h"

#include <cstring>
#include <memory>

#include "console/console.h"
#include "index/index_check.h"
#include "platform/file_io.h"
#include "window/screen.h"

namespace {

NoteRegister the_register;

[[noreturn]] void cannot_open_note_file() { fatal_report("Unable to open notefile\n", {}); }

// One program per register: the lock is held on notes.dat for the whole run
// and goes with the process, however it ends.
void lock_register(int handle) {
  if (!file_io().lock_file(handle, true)) {
    fatal_report(nullptr, {"savnotes: the register in this directory is in use by another "
                           "copy of savnotes"});
  }
}

// A register whose data file is empty holds no notes, so an index that is
// missing or empty beside it (a first start cut short before its index was
// committed) loses nothing by being made afresh.
bool index_may_be_made_afresh(int data_handle) {
  if (file_io().file_length(data_handle) != 0) return false;
  if (!file_io().file_exists(NOTE_INDEX_FILE)) return true;
  int handle = file_io().open_file(NOTE_INDEX_FILE);
  if (handle <= 0) return false;
  int64_t length = file_io().file_length(handle);
  file_io().close_file(handle);
  return length == 0;
}

void create_index_committed(KeyIndex& index) {
  index_create(NOTE_INDEX_FILE, index, 1);
  index_flush(index);
}

// The register as a whole, before anything is shown or changed: the index's
// nodes must make one tree (the index read report ends the run otherwise),
// and every entry must name a record that notes.dat wholly holds. An entry
// past the end (a notes.dat from an older backup beside a newer index)
// would have the next note written where it points, so the run ends instead,
// with nothing written, and the check says what is wrong.
void check_register_whole(NoteRegister& reg) {
  int64_t data_length = file_io().file_length(reg.note_file);
  bool outside = false;
  index_check_whole(reg.note_index, [&](const char*, int32_t rec_pos) {
    outside = outside || rec_pos < 0 || rec_pos > data_length - NOTE_RECORD_SIZE;
  });
  if (outside)
    fatal_report(nullptr, {"savnotes: the register is damaged: notes.idx names records that "
                           "notes.dat does not hold; run savnotes --check to see what is wrong"});
}

}  // namespace

NoteRegister& note_register() { return the_register; }

void note_register_reset() {
  std::destroy_at(&the_register);
  std::construct_at(&the_register);
}

bool note_files_can_be_saved() { return file_io().can_create_beside(NOTE_INDEX_FILE); }

void open_note_files() {
  NoteRegister& reg = the_register;
  FileIo& io = file_io();
  if (io.file_exists(NOTE_DATA_FILE)) {
    // An existing data file is never emptied: one that cannot be opened for
    // reading and writing ends the run instead.
    int handle = io.open_file(NOTE_DATA_FILE);
    if (handle <= 0) cannot_open_note_file();
    reg.note_file = handle;
    lock_register(handle);
    if (index_may_be_made_afresh(handle)) {
      create_index_committed(reg.note_index);
    } else {
      index_open(NOTE_INDEX_FILE, reg.note_index, 1);
      check_register_whole(reg);
    }
    return;
  }
  // Made only where no file of the name exists, so that nothing (another
  // copy starting at the same moment, a name that appeared meanwhile) is
  // ever emptied; the lock then decides which copy goes on.
  int handle = io.create_new_file(NOTE_DATA_FILE);
  if (handle <= 0) {
    if (!io.file_exists(NOTE_DATA_FILE)) cannot_open_note_file();
    open_note_files();
    return;
  }
  reg.note_file = handle;
  lock_register(handle);
  io.sync_directory_of(NOTE_DATA_FILE);
  create_index_committed(reg.note_index);
}

int16_t append_note() {
  NoteRegister& reg = the_register;
  int64_t length = file_io().file_length(reg.note_file);
  // Records go at whole-record positions: a record torn by a crash at the
  // end of the file is left where it is and the next one goes after it.
  int64_t position = (length + NOTE_RECORD_SIZE - 1) / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE;
  if (length < 0 || position > INT32_MAX - NOTE_RECORD_SIZE) {
    VideoState& v = video_state();
    write_text_centered(15, 1, v.screen_cols, ATTR_KEEP_WORD, "Seek Error - data file");
    return 0;
  }
  IndexEntry entry;
  std::memcpy(entry.key, reg.note_buffer.serial, sizeof reg.note_buffer.serial);
  entry.key[SERIAL_MAX] = '\0';
  to_upper_in_place(entry.key);
  entry.rec_pos = static_cast<int32_t>(position);
  if (index_insert(entry, reg.note_index) != 1) return 0;
  reg.data_written = true;
  long written = file_io().write_at(reg.note_file, position, &reg.note_buffer, NOTE_RECORD_SIZE);
  if (written != NOTE_RECORD_SIZE) {
    // No entry may name a record that is not there.
    index_delete(entry, reg.note_index);
    return 0;
  }
  return 1;
}

void commit_note_files() {
  NoteRegister& reg = the_register;
  if (reg.note_file <= 0) return;
  // The data first: the index must never name a record that is not on disk.
  if (reg.data_written) {
    if (!file_io().sync_file(reg.note_file)) fatal_report("Unable to write notefile\n", {});
    reg.data_written = false;
  }
  index_flush(reg.note_index);
}

void close_note_files() {
  NoteRegister& reg = the_register;
  if (reg.note_file <= 0) return;
  commit_note_files();
  index_close(reg.note_index);
  file_io().close_file(reg.note_file);
  reg.note_file = 0;
}

bool read_note_record(int handle, int32_t position, NoteRecord& record) {
  if (handle > 0 && position >= 0 &&
      file_io().read_at(handle, position, &record, NOTE_RECORD_SIZE) == NOTE_RECORD_SIZE) {
    return true;
  }
  std::memset(&record, 0, sizeof record);
  return false;
}

bool load_note(int32_t position) {
  return read_note_record(the_register.note_file, position, the_register.note_buffer);
}
