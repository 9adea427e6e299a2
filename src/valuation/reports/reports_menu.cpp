// The Reports menu: one note, all notes, or the list of all notes.
// "THINKING" goes up as soon as the choice is made, because the all-notes
// report first copies and sorts the whole register.
#include "valuation/reports/reports_menu.h"

#include "console/console.h"
#include "valuation/reports/all_notes_report.h"
#include "valuation/reports/notes_list.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/single_note_report.h"
#include "valuation/reports/sort_files.h"
#include "window/menu.h"
#include "window/screen.h"
#include "window/window_text.h"

namespace {

void run_single_note_report() {
  clear_window();
  single_note_report();
  clear_window();
}

void run_all_notes_report() {
  build_sort_data_file();
  build_sort_index();
  all_notes_report();
  close_sort_index();
  clear_window();
}

void run_notes_list() {
  clear_window();
  notes_list();
  clear_window();
}

constexpr MenuChoice REPORTS_MENU[] = {
    {'A', "Calculate interest on single note", run_single_note_report},
    {'B', "Calculate interest on all notes", run_all_notes_report},
    {'C', "List of all notes", run_notes_list},
    {KEY_CODE_ESCAPE, "Quit", nullptr}};

const MenuChoice* ask_report_choice() {
  set_window_options(WO_HIDE_CURSOR | WO_SHADOW_RIGHT);
  open_dialog(5, 14, 12, 47, 32, " Reports ");
  write_menu_column(REPORTS_MENU, 2, 4, 2);
  const MenuChoice* choice = find_menu_choice(REPORTS_MENU, to_upper(read_key_echo()));
  close_window();
  return choice;
}

}  // namespace

void reports_menu() {
  const MenuChoice* choice = ask_report_choice();
  write_text_at(12, 34, ATTR_BLINKING_RED_ON_GREY, "THINKING");
  if (choice != nullptr && choice->action != nullptr)
    choice->action();
  else
    clear_window();
}
