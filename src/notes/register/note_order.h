// The order of the all-notes report, for every reader that lists notes as
// it does (the report's work index and the export): by SortKey, and among
// notes of one key the one later in the register's walk first, which is
// where the work index puts an equal key inserted later.
//
// SortKey: the issue year text followed by one month code, the key of the
// issue month window that picks the month ('1' to '9' for January to
// September and 'A', 'B', 'C' for October to December), so that byte order
// is calendar order ("67A" < "67B" < "67C" < "681"). A month text the
// window does not store is filed by its first character.
#pragma once

#include "notes/register/note_record.h"

// Room make_sort_key needs: the year's width, the month code, the NUL.
constexpr int SORT_KEY_CAPACITY = sizeof(NoteRecord::issue_year) + 2;

// The SortKey of a record into `key` (room for SORT_KEY_CAPACITY bytes).
void make_sort_key(const NoteRecord& record, char* key);
