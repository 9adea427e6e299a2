// Note entry: the serial typed, face value, issue year and issue month
// picked from fixed choices, the result shown for confirmation, then stored.
// Update reuses the second half with the entry of the note it replaces.
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "console/console.h"
#include "notes/calendar/calendar_month.h"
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

// The issue month window, over which Check Data then opens in its place.
constexpr WindowSpec LAST_CHOICE_WINDOW = dialog_window(10, 12, 15, 45, 32);

// How a choice window shows what a choice stores.
std::string shown_face_value(const char* stored) { return std::string("$") + stored; }
std::string shown_issue_year(const char* stored) { return issue_year_text_in_full(stored); }
std::string shown_issue_month(const char* stored) {
  return std::string(MONTH_NAMES[static_cast<size_t>(std::atoi(stored) - 1)]);
}

// A choice window's lines, from the choices it takes: "<key>)  <shown>" on
// every other row from row 2 at column 2, in one column or, with a column
// width, the first half in a left column and the rest beside them.
void write_choices(std::span<const NoteChoice> choices, std::string (*shown)(const char*),
                   size_t column_width = 0) {
  auto text_of = [shown](const NoteChoice& choice) {
    return std::string(1, static_cast<char>(choice.key)) + ")  " + shown(choice.text);
  };
  size_t rows = column_width == 0 ? choices.size() : (choices.size() + 1) / 2;
  for (size_t row = 0; row < rows; ++row) {
    std::string line = text_of(choices[row]);
    if (row + rows < choices.size()) {
      line.resize(column_width, ' ');
      line += text_of(choices[row + rows]);
    }
    write_in_window(2 + 2 * static_cast<int>(row), 2, line.c_str());
  }
}

void ask_face_value(NoteRecord& note) {
  open_dialog(6, 18, 12, 45, 32, "Select Face Value");
  write_choices(face_value_choices(), shown_face_value, 18);
  set_field(note.face_value, chosen_face_value(read_choice()));
}

void ask_issue_year(NoteRecord& note) {
  open_dialog(8, 14, 12, 18, 5, " Select Issue Year ");
  write_choices(issue_year_choices(), shown_issue_year);
  set_field(note.issue_year, chosen_issue_year(read_choice()));
}

void ask_issue_month(NoteRecord& note) {
  open_dialog(LAST_CHOICE_WINDOW, " Select Issue Month");
  write_choices(issue_month_choices(), shown_issue_month, 20);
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

  open_dialog(LAST_CHOICE_WINDOW, " Check Data");
  write_note_fields({"Serial Number= ", "Value = ", "Year = ", "Month = "}, note);
  write_centered_in_window(11, "Is this record O.K.? (Y or N)");
  bool confirmed = to_upper(read_key()) == 'Y';
  bool stored = confirmed && store_note(replaced);
  write_centered_in_window(13, stored ? "Record added to File!" : "Record not added to file!");
  press_any_key();
  for (int i = 0; i < 4; ++i) close_window();
}
