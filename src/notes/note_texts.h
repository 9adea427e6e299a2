// The texts the entry dialogs store in a note's fields: the text each
// choice window stores for a key, and, for readers that judge a record from
// the data file without trusting it (the register check), whether a text is
// one the dialogs store.
#pragma once

// The choice for the key pressed in its window; any key not listed gives
// the last choice.
const char* chosen_face_value(int key);
const char* chosen_issue_year(int key);
const char* chosen_issue_month(int key);

// Each takes a field's text up to its NUL; true when the entry dialogs
// store exactly that text in the field.
bool note_face_value_written(const char* text);
bool note_issue_year_written(const char* text);
bool note_issue_month_written(const char* text);
