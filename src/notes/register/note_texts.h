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
// Whether the entry dialog stores exactly this serial: 1 to 12 bytes as the
// serial prompt takes them (0x20 to 0x7E and the PC's characters 0x80 to
// 0xFF; a serial of blanks is one), none a letter a to z, since a typed
// serial is upper-cased before it is stored and keyed. Any other is never
// found by a typed serial, and a control byte in it is no character at all.
bool note_serial_written(const char* text);
