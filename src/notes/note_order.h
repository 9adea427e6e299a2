// The order of the all-notes report, for every reader that lists notes as
// it does (the report's work index and the export).
//
// SortKey: the issue year text followed by one month code, '1' to '9' for
// January to September and 'A', 'B', 'C' for October to December, so that
// byte order is calendar order ("67A" < "67B" < "67C" < "681"). A month text
// other than "10", "11" or "12" is filed by its first character.
#pragma once

#include <vector>

#include "notes/note_record.h"

// Room make_sort_key needs: the year's width, the month code, the NUL.
constexpr int SORT_KEY_CAPACITY = sizeof(NoteRecord::issue_year) + 2;

// The SortKey of a record into `key` (room for SORT_KEY_CAPACITY bytes).
void make_sort_key(const NoteRecord& record, char* key);

// Puts `notes`, given in the register's walk order, in the report's order:
// by SortKey, and among notes of one key the later in the walk first. The
// report gets this order from its work index, filled in the register's walk
// order, which walks equal keys newest first.
void put_in_report_order(std::vector<NoteRecord>& notes);
