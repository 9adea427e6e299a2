// The note register: `notes.dat`, the notes as 25-byte records one after
// another (only ever appended), and `notes.idx`, the keyed index from each
// serial to its record's byte position. The program has one register, opened
// at start and closed at exit; its objects live in one struct, reachable for
// tests to reset. The register owns its rules and draws nothing: each change
// says what it did, and the dialogs show it.
//
// Durability: every change is committed the moment it is done, data file
// first (synced), then the index (`index_flush`, which the file layer turns
// into an atomic commit of notes.idx). A change the user has been told about
// is on disk; a torn record at the end of notes.dat is never named by the
// index, because the index is committed after the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"
#include "notes/register/note_record.h"

constexpr const char* NOTE_DATA_FILE = "notes.dat";
constexpr const char* NOTE_INDEX_FILE = "notes.idx";

// The files that hold the register, which nothing else the program writes
// (printer.txt above all) may ever be: the data file, the index and the
// index's journal.
std::vector<std::string> register_file_names();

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

// ---- Opening in full, for the program's changes ---------------------------

// Whether every save could make the files it needs in the register's
// directory (the journal beside notes.idx, notes.dat on a first start),
// asked before anything is opened so that a directory that refuses new
// files is found before the user types a note rather than at its save.
bool note_files_can_be_saved();
// How an opening of the register in full went. Only OPENED leaves it open;
// any other closed what it had opened, lock and all.
enum class NoteFilesOpening {
  OPENED,
  DATA_NOT_OPENED,  // notes.dat can be neither opened for reading and writing nor made
  IN_USE,           // another copy holds the register's lock
  DATA_MISSING,     // notes.dat is missing beside an index that may hold notes
  ENTRIES_OUTSIDE,  // an entry names no record that notes.dat wholly holds
};
// Opens notes.dat and notes.idx, or creates both when notes.dat is missing
// and notes.idx holds no note; takes the register's lock. An index that
// cannot be opened or fails its checks as a whole ends the process through
// the index's fatal handler, changing nothing.
NoteFilesOpening note_files_open();
// note_files_open for the full-screen program: ends the process with the
// report of what went wrong unless the register opened.
void open_note_files();
// The one line each refusal of the opening is told with (the command-line
// modes and the full-screen start alike).
extern const char* const REGISTER_IN_USE_REFUSAL;
extern const std::string ENTRIES_OUTSIDE_REFUSAL;
// Makes every change so far durable: notes.dat synced, then the index.
void commit_note_files();
// The first half of a commit: notes.dat synced where records were written
// since its last sync. false when the sync failed; the index must then not
// be committed.
bool note_data_synced();
// Closes both files without committing, after a change that failed part
// way: the index's changes since its last commit are dropped, so that the
// register holds what it held at that commit (records written meanwhile
// stay in notes.dat, named by no entry). The register and the index module
// are then as at start.
void abandon_note_files();
// Commits and closes both files; safe to call when they are not open.
void close_note_files();

// ---- Changes, each committed before it returns ----------------------------

// What a change did. Only MADE changed the register; after any other the
// register holds what it held before.
enum class NoteChange {
  MADE,
  NOT_FOUND,    // no entry with that key and position
  SEEK_ERROR,   // notes.dat's length cannot be learnt, or it has no room for a record
  REFUSED,      // the index took no new entry (a tree at its deepest)
  NOT_WRITTEN,  // the record could not be written whole
};

// Finds the entry of `entry.key` (as given, no case change); true with its
// position in `entry.rec_pos`.
bool register_find(IndexEntry& entry);
// Adds `note`: its upper-cased serial keyed to the data file's next whole
// record position, the 25 bytes written there. The key is taken back out
// when the write fails.
NoteChange register_append(const NoteRecord& note);
// register_append without its commit, for building a register of many
// notes at once (benchmarks, tests): commit_note_files makes them durable.
NoteChange register_append_uncommitted(const NoteRecord& note);
// Many notes added at once, without the commit: each one's upper-cased
// serial keyed to its record, the keys inserted in the order `key_order`
// gives (indices into `notes`, each once; serial order keeps the index's
// buffers on the nodes being filled), then the records written one after
// another from the data file's next whole-record position, `notes[i]` the
// i-th, in large writes. SEEK_ERROR, before anything is changed, when the
// data file's length cannot be learnt or 32-bit positions cannot name every
// record; after REFUSED or NOT_WRITTEN the changes are to be abandoned
// (abandon_note_files), never committed.
NoteChange register_append_batch(const std::vector<NoteRecord>& notes,
                                 const std::vector<uint32_t>& key_order);
// Puts `note` in the place of the entry `replaced` in one commit: the old
// entry out, `note` appended; a failed append puts the old entry back.
NoteChange register_replace(const IndexEntry& replaced, const NoteRecord& note);
// Removes the entry `entry` (key and position); its record stays in
// notes.dat, named by no entry. NOT_FOUND when there is no such entry or
// the index refused to lose it (a tree at its deepest): the index does not
// tell the two apart.
NoteChange register_delete(const IndexEntry& entry);

// ---- Reading records ------------------------------------------------------

// Reads the whole record at `position` of the data file `handle` into
// `record`. false when no whole record lies there (off the grid of records,
// at or past the end, or a short or failed read); `record` is then cleared,
// never left holding an earlier note.
bool read_note_record(int handle, int32_t position, NoteRecord& record);
// read_note_record from notes.dat into note_buffer.
bool load_note(int32_t position);

// ---- The rule shared by the full open and the readers ---------------------

// A register whose data file is empty holds no notes, so an index that is
// missing or empty beside it (a first start cut short before its index was
// committed) loses nothing by being made afresh: the full open makes it, the
// readers take the register as one of no notes.
enum class FreshIndex {
  AS_IT_STANDS,  // the index is to be opened as it stands, not made afresh
  MISSING,       // missing beside an empty notes.dat
  EMPTY,         // empty beside an empty notes.dat
};

// The one line every mode refuses a missing notes.dat with, where notes.idx
// still holds notes.
extern const std::string DATA_FILE_MISSING_REFUSAL;
