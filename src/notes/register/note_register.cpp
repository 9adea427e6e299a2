// The register's files: opening or creating them at start, the changes
// (append, replace, delete), each committed before it returns, loading a
// record back, committing and closing. Every byte of notes.dat and notes.idx
// goes through the file seam; nothing here draws.
#include "notes/register/note_register.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "index/index_check.h"
#include "notes/register/full_disk.h"
#include "notes/register/register_opening.h"
#include "platform/cp437.h"
#include "platform/fatal_report.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/text_format.h"

namespace {

NoteRegister the_register;

// The new index's name is made stable too, before any note can be
// confirmed: where notes.idx is a link the user made to a place where no
// file was yet, the file is made in the link's target directory, which no
// commit of the journal beside notes.idx syncs.
void create_index_committed(KeyIndex& index) {
  index_create(NOTE_INDEX_FILE, index, 1);
  index_flush(index);
  file_io().sync_directory_of(NOTE_INDEX_FILE);
}

// The register as a whole, before anything is shown or changed: the index's
// nodes must make one tree (the index read report ends the run otherwise),
// and every entry must name a record that notes.dat wholly holds, at a
// record's start. An entry past the end (a notes.dat from an older backup
// beside a newer index) would have the next note written where it points,
// and one off the grid names bytes of two records, no note; the run ends
// instead, with nothing written, and the check says what is wrong. false
// when an entry names no such record.
bool register_whole(NoteRegister& reg) {
  int64_t whole_records = whole_records_of(file_io().file_length(reg.note_file));
  bool outside = false;
  index_check_whole(reg.note_index, [&](const char*, int32_t rec_pos) {
    outside = outside || !names_whole_record(rec_pos, whole_records);
  });
  return !outside;
}

// Closes what a refused opening had opened, so that its lock goes with it.
NoteFilesOpening refuse_opening(NoteFilesOpening why) {
  NoteRegister& reg = the_register;
  if (reg.note_file > 0) file_io().close_file(reg.note_file);
  reg.note_file = 0;
  return why;
}

}  // namespace

NoteRegister& note_register() { return the_register; }

void note_register_reset() {
  std::destroy_at(&the_register);
  std::construct_at(&the_register);
}

std::vector<std::string> register_file_names() {
  return {NOTE_DATA_FILE, NOTE_INDEX_FILE, journal_name_of(NOTE_INDEX_FILE)};
}

bool note_files_can_be_saved() { return file_io().can_create_beside(NOTE_INDEX_FILE); }

NoteFilesOpening note_files_open() {
  NoteRegister& reg = the_register;
  FileIo& io = file_io();
  if (io.file_exists(NOTE_DATA_FILE)) {
    // An existing data file is never emptied: one that cannot be opened for
    // reading and writing is refused instead.
    int handle = io.open_file(NOTE_DATA_FILE);
    if (handle <= 0) return NoteFilesOpening::DATA_NOT_OPENED;
    reg.note_file = handle;
    // One program per register: the lock is held on notes.dat for the
    // whole run and goes with the process, however it ends.
    if (!io.lock_file(handle, true)) return refuse_opening(NoteFilesOpening::IN_USE);
    if (index_to_make_afresh(handle, false) != FreshIndex::AS_IT_STANDS) {
      create_index_committed(reg.note_index);
    } else {
      index_open(NOTE_INDEX_FILE, reg.note_index, 1);
      if (!register_whole(reg)) {
        index_close(reg.note_index);
        return refuse_opening(NoteFilesOpening::ENTRIES_OUTSIDE);
      }
    }
    return NoteFilesOpening::OPENED;
  }
  // Decided before anything is made: an index that may hold notes stays
  // as it is, and so does the directory.
  if (index_without_data() == IndexWithoutData::NOT_EMPTY) return NoteFilesOpening::DATA_MISSING;
  // Made only where no file of the name exists, so that nothing (another
  // copy starting at the same moment, a name that appeared meanwhile) is
  // ever emptied; the lock then decides which copy goes on.
  int handle = io.create_new_file(NOTE_DATA_FILE);
  if (handle <= 0) {
    if (!io.file_exists(NOTE_DATA_FILE)) return NoteFilesOpening::DATA_NOT_OPENED;
    return note_files_open();
  }
  reg.note_file = handle;
  if (!io.lock_file(handle, true)) return refuse_opening(NoteFilesOpening::IN_USE);
  io.sync_directory_of(NOTE_DATA_FILE);
  create_index_committed(reg.note_index);
  return NoteFilesOpening::OPENED;
}

void open_note_files() {
  switch (note_files_open()) {
    case NoteFilesOpening::OPENED:
      return;
    case NoteFilesOpening::DATA_NOT_OPENED:
      fatal_report_of_file("Unable to open notefile\n", NOTE_DATA_FILE);
    case NoteFilesOpening::IN_USE:
      fatal_report(nullptr, {REGISTER_IN_USE_REFUSAL});
    case NoteFilesOpening::DATA_MISSING:
      fatal_report(nullptr, {DATA_FILE_MISSING_REFUSAL.c_str()});
    case NoteFilesOpening::ENTRIES_OUTSIDE:
      fatal_report(nullptr, {ENTRIES_OUTSIDE_REFUSAL.c_str()});
  }
}

// The key first, then the record; no entry may name a record that is not
// there, so a failed write takes the key back out.
NoteChange register_append_uncommitted(const NoteRecord& note) {
  NoteRegister& reg = the_register;
  int64_t length = file_io().file_length(reg.note_file);
  // Records go at whole-record positions: a record torn by a crash at the
  // end of the file is left where it is and the next one goes after it.
  int64_t position = (length + NOTE_RECORD_SIZE - 1) / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE;
  if (length < 0 || position > INT32_MAX - NOTE_RECORD_SIZE) return NoteChange::SEEK_ERROR;
  IndexEntry entry;
  std::memcpy(entry.key, note.serial, sizeof note.serial);
  entry.key[SERIAL_MAX] = '\0';
  cp437_to_upper_in_place(entry.key);
  entry.rec_pos = static_cast<int32_t>(position);
  if (index_insert(entry, reg.note_index) != 1) return NoteChange::REFUSED;
  reg.data_written = true;
  long written = file_io().write_at(reg.note_file, position, &note, NOTE_RECORD_SIZE);
  if (written != NOTE_RECORD_SIZE) {
    index_delete(entry, reg.note_index);
    return NoteChange::NOT_WRITTEN;
  }
  return NoteChange::MADE;
}

NoteChange register_append_batch(const std::vector<NoteRecord>& notes,
                                 const std::vector<uint32_t>& key_order) {
  NoteRegister& reg = the_register;
  FileIo& io = file_io();
  int64_t length = io.file_length(reg.note_file);
  int64_t first = (length + NOTE_RECORD_SIZE - 1) / NOTE_RECORD_SIZE * NOTE_RECORD_SIZE;
  int64_t count = static_cast<int64_t>(notes.size());
  // Every record must lie where a 32-bit position can name it.
  if (length < 0) return NoteChange::SEEK_ERROR;
  if (count == 0) return NoteChange::MADE;
  if (first > INT32_MAX - NOTE_RECORD_SIZE ||
      count - 1 > (INT32_MAX - NOTE_RECORD_SIZE - first) / NOTE_RECORD_SIZE)
    return NoteChange::SEEK_ERROR;
  for (uint32_t i : key_order) {
    IndexEntry entry;
    std::memcpy(entry.key, notes[i].serial, sizeof notes[i].serial);
    entry.key[SERIAL_MAX] = '\0';
    cp437_to_upper_in_place(entry.key);
    entry.rec_pos = static_cast<int32_t>(first + static_cast<int64_t>(i) * NOTE_RECORD_SIZE);
    if (index_insert(entry, reg.note_index) != 1) return NoteChange::REFUSED;
  }
  // The records in pieces of a few thousand, in one call each.
  constexpr size_t PIECE_RECORDS = 16384;
  reg.data_written = true;
  for (size_t from = 0; from < notes.size(); from += PIECE_RECORDS) {
    size_t records = std::min(PIECE_RECORDS, notes.size() - from);
    size_t bytes = records * NOTE_RECORD_SIZE;
    int64_t position = first + static_cast<int64_t>(from) * NOTE_RECORD_SIZE;
    for (size_t done = 0; done < bytes;) {
      long written = io.write_at(reg.note_file, position + static_cast<int64_t>(done),
                                 reinterpret_cast<const char*>(&notes[from]) + done, bytes - done);
      if (written <= 0) return NoteChange::NOT_WRITTEN;
      done += static_cast<size_t>(written);
    }
  }
  return NoteChange::MADE;
}

NoteChange register_append(const NoteRecord& note) {
  NoteChange change = register_append_uncommitted(note);
  commit_note_files();
  return change;
}

NoteChange register_replace(const IndexEntry& replaced, const NoteRecord& note) {
  NoteRegister& reg = the_register;
  IndexEntry old_entry = replaced;
  bool removed = index_delete(old_entry, reg.note_index) == 1;
  NoteChange change = register_append_uncommitted(note);
  // A failed update leaves the note as it was.
  if (change != NoteChange::MADE && removed) {
    IndexEntry restore = replaced;
    index_insert(restore, reg.note_index);
  }
  commit_note_files();
  return change;
}

NoteChange register_delete(const IndexEntry& entry) {
  IndexEntry removed = entry;
  NoteChange change = index_delete(removed, the_register.note_index) == 1 ? NoteChange::MADE
                                                                          : NoteChange::NOT_FOUND;
  commit_note_files();
  return change;
}

bool register_find(IndexEntry& entry) { return index_find(entry, the_register.note_index) == 1; }

bool note_data_synced() {
  NoteRegister& reg = the_register;
  if (reg.note_file <= 0 || !reg.data_written) return true;
  if (!file_io().sync_file(reg.note_file)) return false;
  reg.data_written = false;
  return true;
}

void commit_note_files() {
  NoteRegister& reg = the_register;
  if (reg.note_file <= 0) return;
  // The data first: the index must never name a record that is not on disk.
  if (!note_data_synced()) fatal_report_of_file("Unable to write notefile\n", NOTE_DATA_FILE);
  index_flush(reg.note_index);
}

void abandon_note_files() {
  NoteRegister& reg = the_register;
  FileIo& io = file_io();
  // The index's changes since its last commit are held in its buffers and
  // in the journaled layer's handle; both go without being written.
  if (reg.note_index.handle > 0) io.close_file(reg.note_index.handle);
  if (reg.note_file > 0) io.close_file(reg.note_file);
  index_reset_module();
  note_register_reset();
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
  if (handle > 0 && record_position_on_grid(position)) {
    // Seen in place where the seam can show the bytes: no system call for
    // one record of a report that reads them all.
    FileIo& io = file_io();
    if (const void* view = io.view_at(handle, position, NOTE_RECORD_SIZE)) {
      std::memcpy(&record, view, NOTE_RECORD_SIZE);
      return true;
    }
    if (io.read_at(handle, position, &record, NOTE_RECORD_SIZE) == NOTE_RECORD_SIZE) return true;
  }
  std::memset(&record, 0, sizeof record);
  return false;
}

bool load_note(int32_t position) {
  return read_note_record(the_register.note_file, position, the_register.note_buffer);
}

FreshIndex index_to_make_afresh(int data_handle, bool read_only) {
  FileIo& io = file_io();
  if (io.file_length(data_handle) != 0) return FreshIndex::AS_IT_STANDS;
  if (!io.file_exists(NOTE_INDEX_FILE)) return FreshIndex::MISSING;
  return note_file_length(NOTE_INDEX_FILE, read_only) == 0 ? FreshIndex::EMPTY
                                                           : FreshIndex::AS_IT_STANDS;
}

int64_t note_file_length(const char* name, bool read_only) {
  FileIo& io = file_io();
  int handle = read_only ? io.open_read_only(name) : io.open_file(name);
  if (handle <= 0) return -1;
  int64_t length = io.file_length(handle);
  io.close_file(handle);
  return length;
}

const char* const REGISTER_IN_USE_REFUSAL =
    "savnotes: the register in this directory is in use by another copy of savnotes";

const std::string ENTRIES_OUTSIDE_REFUSAL = format_text(
    "savnotes: the register is damaged: %s names records that %s does not hold; run savnotes "
    "--check to see what is wrong",
    NOTE_INDEX_FILE, NOTE_DATA_FILE);

const std::string DATA_FILE_MISSING_REFUSAL = format_text(
    "savnotes: %s is missing but %s is not an empty index; put %s back, or remove %s to start a "
    "new register",
    NOTE_DATA_FILE, NOTE_INDEX_FILE, NOTE_DATA_FILE, NOTE_INDEX_FILE);

IndexWithoutData index_without_data() {
  FileIo& io = file_io();
  if (!io.file_exists(NOTE_INDEX_FILE)) return IndexWithoutData::NONE;
  if (io.file_exists(journal_name_of(NOTE_INDEX_FILE).c_str())) return IndexWithoutData::NOT_EMPTY;
  int64_t length = note_file_length(NOTE_INDEX_FILE, true);
  if (length == 0) return IndexWithoutData::EMPTY;
  if (length < 0) return IndexWithoutData::NOT_EMPTY;
  // A sound index may still hold no entry (every note deleted); only the
  // checker's walk of the whole file can tell.
  bool has_entry = false;
  std::vector<std::string> problems = index_check(
      NOTE_INDEX_FILE, [&](const char*, int32_t) { has_entry = true; }, CheckReading::NODE_BY_NODE);
  return problems.empty() && !has_entry ? IndexWithoutData::EMPTY : IndexWithoutData::NOT_EMPTY;
}
