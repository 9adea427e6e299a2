// The note register: `notes.dat`, the notes as 25-byte records one after
// another (only ever appended), and `notes.idx`, the keyed index from each
// serial to its record's byte position. The program has one register, opened
// at start and closed at exit; its objects live in one struct, reachable for
// tests to reset.
//
// Durability: every change is committed the moment it is done, data file
// first (synced), then the index (`index_flush`, which the file layer turns
// into an atomic commit of notes.idx). A change the user has been told about
// is on disk; a torn record at the end of notes.dat is never named by the
// index, because the index is committed after the data.
#pragma once

#include <cstdint>

#include "index/index.h"
#include "notes/note_record.h"

constexpr const char* NOTE_DATA_FILE = "notes.dat";
constexpr const char* NOTE_INDEX_FILE = "notes.idx";

struct NoteRegister {
  int note_file = 0;       // handle of notes.dat through the file seam; 0 when closed
  KeyIndex note_index;     // notes.idx, duplicates allowed
  NoteRecord note_buffer;  // the one note in memory that dialogs and reports share
  // notes.dat has been written since its last sync; a commit that wrote no
  // record (a delete) has no data to sync.
  bool data_written = false;
};
NoteRegister& note_register();
// Forgets the register without touching any file (tests).
void note_register_reset();

// Whether every save could make the files it needs in the register's
// directory (the journal beside notes.idx, notes.dat on a first start),
// asked before anything is opened so that a directory that refuses new
// files is found before the user types a note rather than at its save.
bool note_files_can_be_saved();
// Opens notes.dat and notes.idx, or creates both when notes.dat is missing;
// takes the register's lock. Ends the process when it cannot, and, changing
// nothing, when the index fails its checks as a whole or an entry names a
// record that notes.dat does not wholly hold.
void open_note_files();
// Adds the note in note_buffer: inserts its upper-cased serial with the data
// file's length as position, then writes the 25 bytes there. 1 when both
// happened, 0 when nothing was added (the key is taken back out if the write
// failed). Does not commit.
int16_t append_note();
// Makes every change so far durable: notes.dat synced, then the index.
void commit_note_files();
// Commits and closes both files; safe to call when they are not open.
void close_note_files();

// Reads the whole record at `position` of the data file `handle` into
// `record`. false when no whole record lies there (at or past the end, or a
// short or failed read); `record` is then cleared, never left holding an
// earlier note.
bool read_note_record(int handle, int32_t position, NoteRecord& record);
// read_note_record from notes.dat into note_buffer.
bool load_note(int32_t position);
