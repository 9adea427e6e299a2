// The texts the entry dialogs store in a note's fields, for readers that
// judge a record from the data file without trusting it (the register
// check). The choice tables themselves live with the dialogs that offer them.
#pragma once

// Each takes a field's text up to its NUL; true when the entry dialogs
// store exactly that text in the field.
bool note_face_value_written(const char* text);
bool note_issue_year_written(const char* text);
bool note_issue_month_written(const char* text);
