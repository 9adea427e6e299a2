// The work files of the all-notes report: nsort.dat, a copy of every note
// of the register in serial order, and nsort.idx, an index over that copy
// keyed by issue year and month (the SortKey of notes/note_order.h). Both
// are made afresh for every run.
#pragma once

#include "index/index.h"
#include "notes/register/note_record.h"

constexpr const char* SORT_DATA_FILE = "nsort.dat";
constexpr const char* SORT_INDEX_FILE = "nsort.idx";

struct SortFiles {
  // Handle of nsort.dat through the file seam; 0 when there is no usable
  // copy of the register (it could not be made or reopened).
  int sort_file = 0;
  KeyIndex sort_index;
  bool sort_index_open = false;
  NoteRecord record_buffer{};  // used by build_sort_index alone
};
SortFiles& sort_files();
// Forgets the sort files without touching any file (tests).
void sort_files_reset();

// In the order the Reports menu runs them: the copy of the register, the
// index over it, and closing the index after the report (when one was made).
void build_sort_data_file();
void build_sort_index();
void close_sort_index();
// Closes both sort files if open; the exit calls it.
void close_sort_files();
