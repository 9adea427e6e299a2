// The Savings Note Entry menu: the register's front door from the main menu.
#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/dialogs/note_look.h"
#include "window/menu.h"

namespace {

constexpr MenuChoice ENTRY_MENU[] = {{'E', "Enter Note Information", enter_notes},
                                     {'X', "Delete a Note", delete_note},
                                     {'U', "Update a Note", update_note},
                                     {KEY_CODE_ESCAPE, "Quit", nullptr}};

}  // namespace

void run_note_entry_menu() {
  for (;;) {
    // The options are not set here: the window looks as the last dialog left
    // them (with a shadow after the main menu, without after an entry).
    open_dialog(5, 14, 11, 42, 5, " Savings Note Entry ");
    write_menu_column(ENTRY_MENU, 2, 4, 2);
    const MenuChoice* choice = find_menu_choice(ENTRY_MENU, to_upper(read_key_echo()));
    close_window();
    if (choice == nullptr) continue;
    if (choice->action == nullptr) return;
    choice->action();
  }
}
