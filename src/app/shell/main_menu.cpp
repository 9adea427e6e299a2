// The main menu and the exit path. The menu window is opened afresh on
// every pass and closed before the chosen action runs, so each working
// dialog starts from the bare background.
#include "app/shell/app.h"
#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/register/note_register.h"
#include "valuation/reports/reports_menu.h"
#include "valuation/reports/sort_files.h"
#include "window/attributes.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

int ask_main_menu() {
  open_main_menu();
  int key = to_upper(read_key_echo());
  close_window();
  return key;
}

}  // namespace

void open_main_menu() {
  set_window_options(WO_SHADOW_RIGHT);
  open_window(MAIN_MENU_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, ATTR_YELLOW_ON_BLUE, " Main ");
  write_centered_in_window(2, "NOTE ANALYSIS AND VALUATION");
  write_centered_in_window(5, "I (Introduction)   S (Savings Note Entry)");
  write_centered_in_window(8, "R (Reports)       ESC (Quit)");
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
    switch (ask_main_menu()) {
      case KEY_CODE_ESCAPE:
        run_command("cls");
        shut_down();
      case 'I':
        show_introduction();
        break;
      case 'S':
        run_note_entry_menu();
        break;
      case 'R':
        reports_menu();
        break;
      default:
        break;
    }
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
