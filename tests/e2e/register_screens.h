// Screens of the Savings Note Entry dialogs as the register's end-to-end
// tests wait for them, and the walk from a fresh start to the entry menu and
// from the entry menu to the program's end. Rows are screen rows (1-based).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e_checks.h"
#include "tmux_session.h"

inline bool row_contains(const PaneCapture& pane, int row, const std::string& text) {
  return pane.row_text(row).find(text) != std::string::npos;
}

inline bool entry_menu_shown(const PaneCapture& pane) {
  return pane.has_text(5, 25, " Savings Note Entry ") &&
         row_contains(pane, 7, "E  (Enter Note Information)") &&
         row_contains(pane, 13, "ESC  (Quit)");
}

// The serial entry window with nothing typed yet.
inline bool serial_prompt_empty(const PaneCapture& pane) {
  std::string row = pane.row_text(7);
  std::string prompt = "Enter Note Serial Number: ";
  size_t at = row.find(prompt);
  return at != std::string::npos && row_contains(pane, 11, "ENTER key to exit") &&
         row.find_first_not_of(' ', at + prompt.size()) == row.size() - 3;  // then " ║"
}

// The Check Data window with its serial and the question, or its message.
inline bool check_data_shown(const PaneCapture& pane, const std::string& serial) {
  return row_contains(pane, 10, " Check Data") &&
         row_contains(pane, 12, "Serial Number= " + serial + " ") &&
         row_contains(pane, 21, "Is this record O.K.? (Y or N)");
}
inline bool record_added_shown(const PaneCapture& pane, const std::string& serial) {
  return check_data_shown(pane, serial) && row_contains(pane, 23, "Record added to File!");
}

// The Delete a Note window with the typed serial and "Note Deleted!".
inline bool note_deleted_shown(const PaneCapture& pane, const std::string& typed_serial) {
  return row_contains(pane, 8, "Enter Note Serial Number: " + typed_serial) &&
         pane.has_text(15, 30, "Note Deleted!");
}

// From the title screen to the Savings Note Entry menu.
inline void walk_to_entry_menu(TmuxSession& session) {
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, title_screen_shown(pane),
                "the title screen; standard error: " + session.stderr_text());
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"S"});
  ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the Savings Note Entry menu");
}

// From the entry menu to the end of the program, which must be a clean one.
inline void leave_from_entry_menu(TmuxSession& session) {
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the Savings Note Entry menu");
  session.send_keys({"Escape"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0") << session.stderr_text();
}
