// The Savings Note Entry menu: the register's front door from the main menu.
#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/dialogs/note_look.h"

void run_note_entry_menu() {
  for (;;) {
    // The options are not set here: the window looks as the last dialog left
    // them (with a shadow after the main menu, without after an entry).
    open_dialog(5, 14, 11, 42, 5, " Savings Note Entry ");
    write_in_window(2, 4, "E  (Enter Note Information)");
    write_in_window(4, 4, "X  (Delete a Note)");
    write_in_window(6, 4, "U  (Update a Note)");
    write_in_window(8, 4, "ESC  (Quit)");
    int key = to_upper(read_key_echo());
    close_window();
    switch (key) {
      case KEY_CODE_ESCAPE:
        return;
      case 'E':
        enter_notes();
        break;
      case 'X':
        delete_note();
        break;
      case 'U':
        update_note();
        break;
      default:
        break;
    }
  }
}
