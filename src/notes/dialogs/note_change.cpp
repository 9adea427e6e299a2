// Deleting and updating a stored note, found by its typed serial. Stored
// records are never changed: a deletion removes the index entry, an update
// appends the changed note and moves the entry to it.
#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/dialogs/note_look.h"
#include "notes/register/note_register.h"
#include "platform/cp437.h"
#include "window/attributes.h"
#include "window/prompt.h"
#include "window/screen.h"

namespace {

constexpr char SERIAL_PROMPT[] = "Enter Note Serial Number: ";

void show_not_in_index() {
  write_text_at(13, 17, ATTR_BLINKING_RED_ON_GREY, "This Serial Number not in index file!");
}

// The serial is read whole into the entry's key (not cut to a stored
// serial's length), so a longer one is looked up as typed and not found.
bool ask_and_find(IndexEntry& entry) {
  write_in_window(2, 2, SERIAL_PROMPT);
  place_cursor_at_output();
  read_line(entry.key, sizeof entry.key);
  cp437_to_upper_in_place(entry.key);
  return register_find(entry);
}

// Closes the dialog and blanks what lies below, the messages and the prompt
// written outside the window included.
void close_and_clear() {
  close_window();
  clear_window();
}

}  // namespace

void delete_note() {
  open_dialog(6, 17, 5, 44, 32, " Delete a Note ");
  IndexEntry entry;
  if (ask_and_find(entry)) {
    // The index may refuse to lose an entry found a moment ago (its tree at
    // its deepest); the note is then still there and the user is told so.
    bool deleted = register_delete(entry) == NoteChange::MADE;
    write_text_at(15, 30, ATTR_BLINKING_BLACK_ON_GREY,
                  deleted ? "Note Deleted!" : "Note not deleted!");
  } else {
    show_not_in_index();
  }
  press_any_key();
  close_and_clear();
}

void update_note() {
  set_window_options(WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
  open_dialog(5, 14, 5, 44, 32, " Update a Note ");
  IndexEntry entry;
  if (ask_and_find(entry)) {
    close_window();
    show_note_for_update(entry);
    return;
  }
  show_not_in_index();
  press_any_key();
  close_and_clear();
}

void show_note_for_update(const IndexEntry& found) {
  // A record that cannot be read whole shows empty fields, never the note
  // an earlier dialog left in the buffer.
  bool loaded = load_note(found.rec_pos);
  NoteRecord& note = note_register().note_buffer;
  set_window_options(WO_HIDE_CURSOR);
  open_dialog(5, 14, 15, 45, 32, " Update Note");
  // Numbered as labels only (1, 2, 3, 5): no field is chosen by its number.
  write_note_fields({"1. Serial Number= ", "2. Value = ", "3. Year = ", "5. Month = "}, note);
  write_centered_in_window(11, "Is this the record? (Y or N)");
  // Nothing can be adjusted in a note that could not be read: a yes would
  // store a note without its serial in place of the registered one.
  bool confirmed = to_upper(read_key()) == 'Y';
  if (confirmed && loaded) {
    close_window();
    select_and_confirm_note(&found);
    return;
  }
  write_centered_in_window(13, "Record not adjusted");
  press_any_key();
  close_window();
}
