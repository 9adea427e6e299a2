// The work files of the all-notes report: nsort.dat, a copy of every note
// of the register in serial order, and nsort.idx, an index over that copy
// keyed by issue year and month. Both are made afresh for every run.
//
// SortKey: the issue year text followed by one month code, '1' to '9' for
// January to September and 'A', 'B', 'C' for October to December, so that
// byte order is calendar order ("67A" < "67B" < "67C" < "681").
#pragma once

#include "index/index.h"
#include "notes/note_record.h"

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

// The SortKey of a record into `key` (room for at least 5 bytes).
void make_sort_key(const NoteRecord& record, char* key);
