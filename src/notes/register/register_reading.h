// Reading the register from outside the full-screen program, for the check
// and the export: notes.dat is opened read-only and locked shared, so that
// readers run side by side but never beside a full-screen copy, which locks
// it exclusively. Nothing is opened for writing and no journal is replayed
// onto a file: while the register is open for reading, notes.idx is seen
// through a view of it as the next full open will leave it (a whole journal
// replayed in memory), so that what a crash left and the next start mends
// is judged mended. Every call goes through the file seam.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "index/index_check.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"

// The register as a reader has it open.
struct RegisterReading {
  int data_file = 0;  // notes.dat, read-only under the shared lock; 0 when closed
  // Whether notes.idx is one the next full open makes afresh (the register
  // then holds no notes) or is to be read as it stands.
  FreshIndex fresh_index = FreshIndex::AS_IT_STANDS;
  // The journal beside notes.idx, judged against the file as it stands.
  JournalState journal = JournalState::NONE;
  // The seam notes.idx is read through while the register is open, and the
  // one it was installed over.
  std::unique_ptr<ReplayedJournalView> view;
  FileIo* below = nullptr;
};

// Opens notes.dat for reading under a shared lock and learns how notes.idx
// stands beside it; false, with the one line to print in `refusal`, when
// there is no register, notes.dat is missing beside an index that may hold
// notes, it cannot be read, or a full-screen copy holds it.
bool register_open_for_reading(RegisterReading& reading, std::string& refusal);
// Closes notes.dat, which gives the lock back, and puts the seam back;
// safe when it is not open.
void register_close_reading(RegisterReading& reading);
// Every broken invariant of notes.idx as the index checker finds it; its
// walk hands `each_entry` (when given) every entry it reaches, in walk
// order, so that a reader that learns from the entries reads the file once.
std::vector<std::string> register_index_problems(const CheckedEntrySink& each_entry = {});
// Hands `each_entry` every entry the index checker's walk of notes.idx
// reaches, in walk order (ascending keys in a sound file); it may be walked
// as often as a reader needs. `index_sound` says that the checker found no
// problem in the file: its entries then pass one by one, none of them held,
// whatever the size of the register. A broken file's entries are gathered
// first, as far as its nodes can be followed, and then handed on.
void register_walk_entries(bool index_sound, const CheckedEntrySink& each_entry);
// What judging notes.idx for reading its entries found.
enum class IndexReading {
  READ,         // a sound index, or one made afresh, which holds no entries
  MISSING,      // missing beside a notes.dat that holds notes
  NOT_OPENED,   // there, but cannot be opened for reading
  NOT_REGULAR,  // not a regular file
  NOT_READ,     // opened, but its bytes cannot be read
  DAMAGED,      // fails its checks
};
// Whether the entries of notes.idx can be read: only those of a sound index
// are, since a damaged one is refused rather than read in part; one that
// cannot be opened or read says nothing of its bytes, so it is not called
// damaged. The judging walk hands `each_entry` (when given) the entries it
// reaches, as register_index_problems does; an index made afresh has none.
IndexReading register_judge_index(const RegisterReading& reading,
                                  const CheckedEntrySink& each_entry = {});
// The entries of an index register_judge_index found READ, in walk order;
// none when the index is one made afresh.
void register_walk_sound_entries(const RegisterReading& reading,
                                 const CheckedEntrySink& each_entry);
// The length of notes.idx through a read-only open; -1 when it cannot be
// opened or measured.
int64_t register_index_length();
// The length of the reader's notes.dat; -1 when it cannot be learnt.
int64_t register_data_length(const RegisterReading& reading);
// Up to `n` bytes of the reader's notes.dat from `position`, as read_at
// gives them: the count read, -1 on failure.
long register_read_data(const RegisterReading& reading, int64_t position, void* buffer, size_t n);
// read_note_record from the reader's notes.dat.
bool register_read_record(const RegisterReading& reading, int32_t position, NoteRecord& record);
// The records at `positions` into `records`, in the same order, each as
// register_read_record reads it: `read[i]` says whether the i-th could be
// (a record that could not is all zeros). They are read in file order in
// large pieces, so that many records named in any order cost a few calls.
// A batch is meant to be some tens of thousands: each one reads about as
// much of the file as its records are spread over.
void register_read_records(const RegisterReading& reading, const std::vector<int32_t>& positions,
                           std::vector<NoteRecord>& records, std::vector<bool>& read);
