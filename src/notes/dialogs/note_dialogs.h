// The register's dialogs: the Savings Note Entry menu, note entry, deletion
// and update. Each works in the register's one note buffer and commits the
// change it makes before it tells the user the change is saved.
#pragma once

#include <cstddef>

#include "index/index.h"

// Reads one typed line into `destination` (room for `limit` + 1 bytes), at
// most `limit` characters, NUL-terminated; a longer line is cut.
void read_limited_line(char* destination, size_t limit);

// Serial after serial until Enter alone.
void enter_notes();
// The three choice windows and Check Data on the serial in the note buffer;
// on confirmation stores the note, replacing `replaced` when given.
void select_and_confirm_note(const IndexEntry* replaced);

void delete_note();
void update_note();
void show_note_for_update(const IndexEntry& found);

// Returns on ESC.
void run_note_entry_menu();
