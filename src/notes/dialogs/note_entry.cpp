// Note entry: the serial typed, face value, issue year and issue month
// picked from fixed choices, the result shown for confirmation, then stored.
// Update reuses the second half with the entry of the note it replaces.
#include <cstring>

#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/dialogs/note_look.h"
#include "notes/register/note_register.h"
#include "notes/register/note_texts.h"
#include "platform/cp437.h"
#include "window/prompt.h"
#include "window/screen.h"

namespace {

// Copies a choice into a field the way a string copy does: the bytes behind
// its NUL keep what the buffer held.
template <size_t WIDTH>
void set_field(char (&field)[WIDTH], const char* text) {
  std::memcpy(field, text, std::strlen(text) + 1);
}

int read_choice() { return to_upper(read_key()); }

void ask_face_value(NoteRecord& note) {
  open_dialog(6, 18, 12, 45, 32, "Select Face Value");
  const WindowLine lines[] = {{2, 2, "1)  $25           6)  $500"},
                              {4, 2, "2)  $50           7)  $1000"},
                              {6, 2, "3)  $75           8)  $5000"},
                              {8, 2, "4)  $100          9)  $10000"},
                              {10, 2, "5)  $200"}};
  write_lines_in_window(lines);
  set_field(note.face_value, chosen_face_value(read_choice()));
}

void ask_issue_year(NoteRecord& note) {
  open_dialog(8, 14, 12, 18, 5, " Select Issue Year ");
  const WindowLine lines[] = {
      {2, 2, "1)  1967"}, {4, 2, "2)  1968"}, {6, 2, "3)  1969"}, {8, 2, "4)  1970"}};
  write_lines_in_window(lines);
  set_field(note.issue_year, chosen_issue_year(read_choice()));
}

void ask_issue_month(NoteRecord& note) {
  open_dialog(10, 12, 15, 45, 32, " Select Issue Month");
  const WindowLine lines[] = {
      {2, 2, "1)  January         7)  July"},      {4, 2, "2)  February        8)  August"},
      {6, 2, "3)  March           9)  September"}, {8, 2, "4)  April           A)  October"},
      {10, 2, "5)  May             B)  November"}, {12, 2, "6)  June            C)  December"}};
  write_lines_in_window(lines);
  set_field(note.issue_month, chosen_issue_month(read_choice()));
}

// Stores the note in the buffer, replacing `replaced` when given (the
// register commits either), and shows why when the data file could not be
// sought. false when nothing changed.
bool store_note(const IndexEntry* replaced) {
  const NoteRecord& note = note_register().note_buffer;
  NoteChange change =
      replaced != nullptr ? register_replace(*replaced, note) : register_append(note);
  if (change == NoteChange::SEEK_ERROR)
    write_text_centered(15, 1, video_state().screen_cols, ATTR_KEEP_WORD, "Seek Error - data file");
  return change == NoteChange::MADE;
}

}  // namespace

void read_limited_line(char* destination, size_t limit) {
  // The line is read with room for the limit only, so that the echo stops
  // where the stored serial ends instead of running over the window's frame;
  // what lies behind the NUL in the destination stays as it was.
  read_line(destination, limit + 1);
}

void enter_notes() {
  NoteRecord& note = note_register().note_buffer;
  for (;;) {
    set_window_options(WO_HIDE_CURSOR);
    open_dialog(5, 19, 11, 45, 4, " Savings Note Entry ");
    write_in_window(2, 2, "Enter Note Serial Number: ");
    place_cursor_at_output();
    write_centered_in_window(6, "    ENTER key to exit ");
    read_limited_line(note.serial, SERIAL_MAX);
    cp437_to_upper_in_place(note.serial);
    if (note.serial[0] == '\0') {
      close_window();
      return;
    }
    select_and_confirm_note(nullptr);
    close_window();
  }
}

void select_and_confirm_note(const IndexEntry* replaced) {
  NoteRecord& note = note_register().note_buffer;
  ask_face_value(note);
  ask_issue_year(note);
  ask_issue_month(note);

  open_dialog(10, 12, 15, 45, 32, " Check Data");
  write_note_fields({"Serial Number= ", "Value = ", "Year = ", "Month = "}, note);
  write_centered_in_window(11, "Is this record O.K.? (Y or N)");
  bool confirmed = to_upper(read_key()) == 'Y';
  bool stored = confirmed && store_note(replaced);
  write_centered_in_window(13, stored ? "Record added to File!" : "Record not added to file!");
  press_any_key();
  for (int i = 0; i < 4; ++i) close_window();
}
