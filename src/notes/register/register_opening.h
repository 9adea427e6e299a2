// What the full open and the readers of the register judge before they
// open it: how notes.idx stands beside notes.dat, or where notes.dat is
// missing. Inside the register only; the modes learn the outcome from the
// opens themselves.
#pragma once

#include <cstdint>

#include "notes/register/note_register.h"

// How notes.idx stands beside the open notes.dat `data_handle`. The index
// is measured through a read-write open for the full open (which lets the
// journal layer finish a save first) and a read-only one for the readers.
FreshIndex index_to_make_afresh(int data_handle, bool read_only);
// The length of the file `name` through a read-only or a read-write open;
// -1 when it cannot be opened or measured.
int64_t note_file_length(const char* name, bool read_only);

// How notes.idx stands where notes.dat is missing. Only an index that holds
// no note may be made afresh there; any other is the index of notes whose
// data file was moved away or lost, and making a new register over it would
// empty it (through a link, the file elsewhere), so every mode refuses it.
enum class IndexWithoutData {
  NONE,       // no notes.idx either: no register here
  EMPTY,      // 0 bytes, or a sound index without entries, with no journal beside
  NOT_EMPTY,  // entries, a file that cannot be read or fails its checks, or a journal beside
};
// Judged by reading only: a journal beside is found before notes.idx is
// opened at all (the journaled layer refuses a read-only open beside one,
// and only its read-write open finishes a journal); notes.idx itself is
// only checked read-only.
IndexWithoutData index_without_data();
