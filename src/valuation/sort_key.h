// The order of issue date the all-notes report and the export list notes in.
//
// SortKey: the issue year text followed by one month code, '1' to '9' for
// January to September and 'A', 'B', 'C' for October to December, so that
// byte order is calendar order ("67A" < "67B" < "67C" < "681").
#pragma once

#include "notes/note_record.h"

// The SortKey of a record into `key` (room for at least 5 bytes).
void make_sort_key(const NoteRecord& record, char* key);
