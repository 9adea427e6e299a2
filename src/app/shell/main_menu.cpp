// The main menu and the exit path. The menu window is opened afresh on
// every pass and closed before the chosen action runs, so each working
// dialog starts from the bare background.
#include <iterator>
#include <string>

#include "app/shell/app.h"
#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/register/note_register.h"
#include "valuation/reports/reports_menu.h"
#include "valuation/reports/sort_files.h"
#include "window/attributes.h"
#include "window/menu.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

[[noreturn]] void quit_program() {
  run_command("cls");
  shut_down();
}

// Two choices a row, each row centred; the second of each row stands after
// the blanks given, as the menu has always been laid out.
constexpr MenuChoice MAIN_MENU[] = {{'I', "Introduction", show_introduction},
                                    {'S', "Savings Note Entry", run_note_entry_menu},
                                    {'R', "Reports", reports_menu},
                                    {KEY_CODE_ESCAPE, "Quit", quit_program}};
struct MenuRow {
  int row;
  const char* between;
};
constexpr MenuRow MAIN_MENU_ROWS[] = {{5, "   "}, {8, "       "}};
static_assert(std::size(MAIN_MENU) == 2 * std::size(MAIN_MENU_ROWS));

const MenuChoice* ask_main_menu() {
  open_main_menu();
  const MenuChoice* choice = find_menu_choice(MAIN_MENU, to_upper(read_key_echo()));
  close_window();
  return choice;
}

}  // namespace

void open_main_menu() {
  set_window_options(WO_SHADOW_RIGHT);
  open_window(MAIN_MENU_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, ATTR_YELLOW_ON_BLUE, " Main ");
  write_centered_in_window(2, "NOTE ANALYSIS AND VALUATION");
  const MenuChoice* choice = MAIN_MENU;
  for (const MenuRow& row : MAIN_MENU_ROWS) {
    std::string line =
        menu_choice_text(choice[0], 1) + row.between + menu_choice_text(choice[1], 1);
    write_centered_in_window(row.row, line.c_str());
    choice += 2;
  }
  place_cursor_at_output();
}

void run_program() {
  open_note_files();
  detect_video();
  show_title_screen();
  run_main_menu();
}

void run_main_menu() {
  for (;;) {
    const MenuChoice* choice = ask_main_menu();
    if (choice != nullptr) choice->action();
  }
}

void close_program_files() {
  close_sort_files();
  close_note_files();
}

void shut_down() {
  close_program_files();
  terminate(0);
}
