// The texts the entry dialogs store in a note's fields: the text each
// choice window stores for a key, and, for readers that judge a record from
// the data file without trusting it (the register check), whether a text is
// one the dialogs store.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Every issue year is stored as its last two digits ("67"); the century is
// the same for every note, and whatever shows or reads a year in full puts
// it before them or takes it off.
constexpr std::string_view ISSUE_CENTURY = "19";

// 1967 for the stored year's number 67.
constexpr int issue_year_in_full(int stored_year) {
  return ((ISSUE_CENTURY[0] - '0') * 10 + (ISSUE_CENTURY[1] - '0')) * 100 + stored_year;
}
// "1967" for the stored "67".
inline std::string issue_year_text_in_full(std::string_view stored) {
  return std::string(ISSUE_CENTURY).append(stored);
}
// The stored form of a year written in full ("67" for "1967"); any text
// that is not four characters from the century on, as it is.
constexpr std::string_view issue_year_without_century(std::string_view text) {
  return text.size() == 4 && text.substr(0, 2) == ISSUE_CENTURY ? text.substr(2) : text;
}

// One choice of an entry window: the key that picks it and the text it
// stores. A window's lines are made from its choices, in their order.
struct NoteChoice {
  int key;
  const char* text;
};
std::span<const NoteChoice> face_value_choices();
std::span<const NoteChoice> issue_year_choices();
// The months "1" to "12", picked by '1' to '9', then 'A', 'B' and 'C'.
std::span<const NoteChoice> issue_month_choices();

// The key of the issue month window that stores `issue_month` (its text up
// to the NUL); 0 for a text the window does not store.
int issue_month_key(const char* issue_month);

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
