// The choices of the entry dialogs' windows, kept apart from the dialogs so
// that the register check judges a record by the same tables.
#include "notes/register/note_texts.h"

#include <cstddef>
#include <cstring>

#include "notes/register/note_record.h"

namespace {

// What each key of a choice window gives; any key not listed gives the last
// choice.
constexpr NoteChoice FACE_VALUES[] = {{'1', "25"},   {'2', "50"},   {'3', "75"},
                                      {'4', "100"},  {'5', "200"},  {'6', "500"},
                                      {'7', "1000"}, {'8', "5000"}, {'9', "10000"}};
constexpr NoteChoice ISSUE_YEARS[] = {{'1', "67"}, {'2', "68"}, {'3', "69"}, {'4', "70"}};
// Only capital letters are listed: 'a' matches no row, so choose gives "12" for it unless the
// caller has upper-cased the key.
constexpr NoteChoice ISSUE_MONTHS[] = {{'1', "1"}, {'2', "2"},  {'3', "3"},  {'4', "4"},
                                       {'5', "5"}, {'6', "6"},  {'7', "7"},  {'8', "8"},
                                       {'9', "9"}, {'A', "10"}, {'B', "11"}, {'C', "12"}};

// N is taken from the table itself, so a row added at the end also becomes the fallback: key '9'
// in ISSUE_YEARS gives "70".
template <size_t N>
const char* choose(const NoteChoice (&choices)[N], int key) {
  for (const NoteChoice& c : choices)
    if (c.key == key) return c.text;
  return choices[N - 1].text;
}

// The whole text must match, so "025" is refused though "25" is offered.
template <size_t N>
bool offered(const NoteChoice (&choices)[N], const char* text) {
  for (const NoteChoice& c : choices)
    if (std::strcmp(c.text, text) == 0) return true;
  return false;
}

}  // namespace

// The spans view constant tables that last the whole run, so callers may keep them.
std::span<const NoteChoice> face_value_choices() { return FACE_VALUES; }
std::span<const NoteChoice> issue_year_choices() { return ISSUE_YEARS; }
std::span<const NoteChoice> issue_month_choices() { return ISSUE_MONTHS; }

// The key leads back to the same text through chosen_issue_month: "10" gives 'A', and 'A' gives
// "10". No row uses key 0.
int issue_month_key(const char* issue_month) {
  for (const NoteChoice& c : ISSUE_MONTHS)
    if (std::strcmp(c.text, issue_month) == 0) return c.key;
  return 0;
}

const char* chosen_face_value(int key) { return choose(FACE_VALUES, key); }
const char* chosen_issue_year(int key) { return choose(ISSUE_YEARS, key); }
const char* chosen_issue_month(int key) { return choose(ISSUE_MONTHS, key); }

bool note_face_value_written(const char* text) { return offered(FACE_VALUES, text); }
bool note_issue_year_written(const char* text) { return offered(ISSUE_YEARS, text); }
bool note_issue_month_written(const char* text) { return offered(ISSUE_MONTHS, text); }

bool note_serial_written(const char* text) {
  size_t length = 0;
  for (; text[length] != '\0'; ++length) {
    // Reached only for a character before the NUL, so a serial of exactly SERIAL_MAX passes and
    // nothing past text[SERIAL_MAX] is read.
    if (length == SERIAL_MAX) return false;
    // Where char is signed, bytes from 0x80 up would be negative and fail the test against 0x20.
    unsigned char c = static_cast<unsigned char>(text[length]);
    if (c < 0x20 || c == 0x7F || (c >= 'a' && c <= 'z')) return false;
  }
  return length > 0;
}
